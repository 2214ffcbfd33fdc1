// The engine's ordered map over the engine allocator.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "NuvMem.h"

// A std::map whose allocator records a heap index by the container heap rule
// (given heap, else the heap holding the map object, else the current heap).
template <typename K, typename V, typename Less = std::less<K>>
class NuvMap : public std::map<K, V, Less, NuvMemSTLAllocator<std::pair<const K, V>>> {
public:
    using Allocator = NuvMemSTLAllocator<std::pair<const K, V>>;
    using Base = std::map<K, V, Less, Allocator>;

    explicit NuvMap(int heap = -1)
        : Base(Allocator(NuvMemGetContainerHeapAt(heap, reinterpret_cast<uintptr_t>(this)))) {}
    NuvMap(const NuvMap& other)
        : Base(other, Allocator(NuvMemGetContainerHeapAt(-1, reinterpret_cast<uintptr_t>(this)))) {}
    NuvMap(NuvMap&& other) noexcept
        : Base(std::move(other), Allocator(NuvMemGetContainerHeapAt(-1, reinterpret_cast<uintptr_t>(this)))) {
    }
    NuvMap& operator=(const NuvMap& other) {
        Base::operator=(other);
        return *this;
    }
    NuvMap& operator=(NuvMap&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }

    int GetHeap() const { return this->get_allocator().GetHeap(); }
};
