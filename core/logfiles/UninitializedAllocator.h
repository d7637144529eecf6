#pragma once

#include <memory>
#include <new>
#include <utility>

namespace Core::LogFiles {

// An allocator whose resize() leaves new bytes as they are instead of zero-filling them, for
// buffers that a read or an inflate fills before anything looks at them: zero-filling costs a
// pass over memory that is overwritten at once.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace Core::LogFiles
