/*
 * Finds textures by resource name and moves a holder's counted reference from one texture to
 * another.
 */
#include "NuvUITextureReference.h"

#include "NuvResourceSet.h"
#include "NuvTextureResource.h"

NuvTextureResource* NuvUIFindTextureResource(const NuvString& name) {
    if (name.empty()) return nullptr;
    return NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal(name.c_str()));
}

bool NuvUISwapTextureResource(NuvTextureResource*& slot, NuvTextureResource* next) {
    // Releasing and re-adding the same texture could drop its last reference in between.
    if (slot == next) return false;
    if (slot) slot->RemoveReference();
    slot = next;
    if (next) next->AddReference();
    return true;
}
