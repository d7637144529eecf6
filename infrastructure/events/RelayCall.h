#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Infrastructure::Events {

// A call waiting in an EventRelay: what std::function<void()> holds, without its allocation
// for a capture of up to 48 bytes (a pointer and two shared pointers: a received frame and what
// was decoded from it). At full bus load relays carry a hundred thousand calls a second, each
// made on a driver's thread and let go on the GUI thread; a larger capture goes to the heap.
// Move-only.
class RelayCall {
public:
    static constexpr std::size_t kInPlaceBytes = 48;

    RelayCall() noexcept = default;

    template <typename Call, typename Stored = std::decay_t<Call>,
              typename = std::enable_if_t<!std::is_same_v<Stored, RelayCall>>>
    RelayCall(Call&& call)  // NOLINT: converts from any callable as std::function does
    {
        if constexpr (fitsInPlace<Stored>()) {
            ::new (static_cast<void*>(m_storage)) Stored(std::forward<Call>(call));
            m_ops = &kInPlaceOps<Stored>;
        } else {
            *reinterpret_cast<Stored**>(m_storage) = new Stored(std::forward<Call>(call));
            m_ops = &kHeapOps<Stored>;
        }
    }

    RelayCall(RelayCall&& other) noexcept { takeFrom(other); }
    RelayCall& operator=(RelayCall&& other) noexcept
    {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    RelayCall(const RelayCall&) = delete;
    RelayCall& operator=(const RelayCall&) = delete;
    ~RelayCall() { reset(); }

    explicit operator bool() const noexcept { return m_ops != nullptr; }
    void operator()() { m_ops->call(m_storage); }

private:
    struct Ops {
        void (*call)(void* storage);
        void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
        void (*destroy)(void* storage) noexcept;
    };

    template <typename Stored>
    static constexpr bool fitsInPlace()
    {
        return sizeof(Stored) <= kInPlaceBytes && alignof(Stored) <= alignof(std::max_align_t)
            && std::is_nothrow_move_constructible_v<Stored>;
    }

    template <typename Stored>
    static constexpr Ops kInPlaceOps = {
        [](void* storage) { (*std::launder(static_cast<Stored*>(storage)))(); },
        [](void* from, void* to) noexcept {
            Stored* source = std::launder(static_cast<Stored*>(from));
            ::new (to) Stored(std::move(*source));
            source->~Stored();
        },
        [](void* storage) noexcept { std::launder(static_cast<Stored*>(storage))->~Stored(); },
    };

    template <typename Stored>
    static constexpr Ops kHeapOps = {
        [](void* storage) { (**static_cast<Stored**>(storage))(); },
        [](void* from, void* to) noexcept { *static_cast<Stored**>(to) = *static_cast<Stored**>(from); },
        [](void* storage) noexcept { delete *static_cast<Stored**>(storage); },
    };

    void takeFrom(RelayCall& other) noexcept
    {
        if (other.m_ops == nullptr)
            return;
        other.m_ops->move(other.m_storage, m_storage);
        m_ops = other.m_ops;
        other.m_ops = nullptr;
    }

    void reset() noexcept
    {
        if (m_ops != nullptr) {
            m_ops->destroy(m_storage);
            m_ops = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char m_storage[kInPlaceBytes];
    const Ops* m_ops = nullptr;
};

} // namespace Infrastructure::Events
