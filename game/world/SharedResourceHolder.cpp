/*
 * Drops two lists of shared references, one after the other, front to back.
 */
#include "SharedResourceHolder.h"

namespace {
void ReleaseInOrder(std::vector<SharedResourceHolder::Reference>& list) {
    // Explicit resets fix the release order, which vector::clear leaves open.
    for (SharedResourceHolder::Reference& reference : list) reference.reset();
    list.clear();
}
}  // namespace

void SharedResourceHolder::Clear() {
    ReleaseInOrder(m_first);
    ReleaseInOrder(m_second);
}
