/*
 * Keeps a single lazily created factory behind a file-local pointer, which is null before Create
 * and after Destroy.
 */
#include "NuvResourceFactory.h"

namespace {
NuvResourceFactory* s_factory = nullptr;
}

NuvResourceFactory* NuvResourceFactory::Create(int /*heap*/) {
    if (!s_factory) s_factory = new NuvResourceFactory();
    return s_factory;
}

NuvResourceFactory* NuvResourceFactory::Get() {
    return s_factory;
}

void NuvResourceFactory::Destroy() {
    delete s_factory;
    s_factory = nullptr;
}
