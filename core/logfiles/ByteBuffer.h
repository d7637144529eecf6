#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace Core::LogFiles {

// Bytes that a read or a writer fills before anything looks at them. Growing keeps the bytes
// held (copied at once) and leaves the new ones as they are: zero-filling them would cost a
// pass over memory that is overwritten at once.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size) { resize(size); }

    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    char& operator[](std::size_t i) { return m_data[i]; }
    char operator[](std::size_t i) const { return m_data[i]; }

    void resize(std::size_t size)
    {
        if (size > m_capacity)
            grow(std::max(size, m_capacity + m_capacity / 2));
        m_size = size;
    }
    // Room for `capacity` bytes without moving the ones held: a buffer that is likely to grow a
    // little soon after its first fill is sized for that once (pages never written cost nothing).
    void reserve(std::size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }
    void assign(std::size_t size, char c)
    {
        resize(size);
        std::memset(m_data.get(), c, size);
    }
    // Gives the memory back.
    void release()
    {
        m_data.reset();
        m_size = m_capacity = 0;
    }

private:
    void grow(std::size_t capacity)
    {
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (m_size > 0)
            std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace Core::LogFiles
