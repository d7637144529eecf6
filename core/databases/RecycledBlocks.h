#pragma once

#include <cstddef>
#include <new>

namespace Core::Services {

// Memory for records made on one thread and let go on another tens of thousands of times a
// second: what the signal decoder makes of each received frame on a driver's thread, which the
// message monitor lets go on the GUI thread once the frame's row is built.
//
// The C library hands a block freed on another thread back to the arena of the thread that made
// it, under that arena's lock, while the maker keeps allocating there: at full bus load the two
// threads wait on each other frame after frame. Here a block goes back to a cache of the freeing
// thread and blocks travel between threads in batches, one lock per batch, so blocks the GUI
// thread lets go are soon used again by the decoder's thread.
//
// Blocks come in size classes of 64, 128, ... 4096 bytes; a request above 4096 bytes goes to the
// ordinary heap. The batches waiting between threads hold at most 16 MiB per class (the records
// of over half a second of frames at full load, so a GUI thread catching up after a stall does not
// hand them all back to the heap); the rest goes back to the heap. Threads: any; each thread keeps
// a small cache of its own, which goes to the shared batches when the thread ends. In builds with
// the address sanitizer every block comes from and goes to the ordinary heap, so the sanitizer
// still sees each use after free.
namespace RecycledBlocks {

// The bytes of the block that serves a request of `bytes`; 0 when the ordinary heap serves it.
std::size_t classBytes(std::size_t bytes);
// False in the sanitizer builds that hand every block to the ordinary heap.
bool recycles();

// Throws std::bad_alloc when the heap has no room.
void* allocate(std::size_t bytes);
// `bytes` is the size given to allocate.
void deallocate(void* block, std::size_t bytes) noexcept;

}  // namespace RecycledBlocks

// A standard allocator over RecycledBlocks, for containers and std::allocate_shared.
template <typename T>
struct RecyclingAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks are aligned as operator new aligns");

    RecyclingAllocator() noexcept = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(RecycledBlocks::allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { RecycledBlocks::deallocate(block, n * sizeof(T)); }

    template <typename U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const RecyclingAllocator<U>&) const noexcept { return false; }
};

}  // namespace Core::Services
