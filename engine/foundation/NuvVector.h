// The engine's growable array over the engine allocator.
#pragma once

#include <initializer_list>
#include <vector>

#include "NuvMem.h"

// A std::vector whose allocator records a heap index fixed at construction:
// the given heap, else the heap holding the vector object, else the current
// heap. A copy takes its heap from its own address, never from its source.
template <typename T>
class NuvVector : public std::vector<T, NuvMemSTLAllocator<T>> {
public:
    using Allocator = NuvMemSTLAllocator<T>;
    using Base = std::vector<T, Allocator>;

    explicit NuvVector(int heap = -1)
        : Base(Allocator(NuvMemGetContainerHeapAt(heap, reinterpret_cast<uintptr_t>(this)))) {}
    NuvVector(std::initializer_list<T> items, int heap = -1)
        : Base(items, Allocator(NuvMemGetContainerHeapAt(heap, reinterpret_cast<uintptr_t>(this)))) {}
    NuvVector(const NuvVector& other)
        : Base(other, Allocator(NuvMemGetContainerHeapAt(-1, reinterpret_cast<uintptr_t>(this)))) {}
    NuvVector(NuvVector&& other) noexcept
        : Base(std::move(other), Allocator(NuvMemGetContainerHeapAt(-1, reinterpret_cast<uintptr_t>(this)))) {
    }
    NuvVector& operator=(const NuvVector& other) {
        Base::operator=(other);
        return *this;
    }
    NuvVector& operator=(NuvVector&& other) noexcept {
        Base::operator=(std::move(other));
        return *this;
    }
    NuvVector& operator=(std::initializer_list<T> items) {
        Base::operator=(items);
        return *this;
    }

    int GetHeap() const { return this->get_allocator().GetHeap(); }
};
