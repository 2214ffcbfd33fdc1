/*
 * Lets go of the shared handles front to back, the first list before the second.
 */
#include "UnicornAnimationCache.h"

namespace {
void ReleaseInOrder(std::vector<UnicornAnimationCache::Reference>& list) {
    // vector::clear promises no order of destruction, hence the explicit resets.
    for (UnicornAnimationCache::Reference& reference : list) reference.reset();
    list.clear();
}
}  // namespace

void UnicornAnimationCache::Clear() {
    ReleaseInOrder(m_first);
    ReleaseInOrder(m_second);
}
