#pragma once

#include "core/databases/DbcMessage.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Core::Services {

// The messages of a DBC database: a std::vector of DbcMessage that notices every access through
// which a message could change. The database indexes its messages by identifier and J1939 flag;
// it stamps the list when it builds the index, and any later access that could change a message
// (an identifier or flag edited in place included) clears the stamp, so the index is not trusted
// again until it is rebuilt.
//
// Reading through a const list clears nothing. Element access, iterators and every modifier on a
// non-const list clear it: a reference taken before the index was rebuilt and written through
// afterwards is the one change that goes unseen. A copy carries the stamp with the content it
// describes.
class DbcMessageList : private std::vector<DbcMessage> {
    using Base = std::vector<DbcMessage>;

public:
    using Base::const_iterator;
    using Base::const_reference;
    using Base::const_reverse_iterator;
    using Base::iterator;
    using Base::reference;
    using Base::reverse_iterator;
    using Base::size_type;
    using Base::value_type;

    DbcMessageList() = default;
    DbcMessageList(std::initializer_list<DbcMessage> messages) : Base(messages) {}
    DbcMessageList& operator=(std::initializer_list<DbcMessage> messages) {
        touch();
        Base::operator=(messages);
        return *this;
    }
    // Takes over a plain vector of messages.
    DbcMessageList& operator=(std::vector<DbcMessage> messages) {
        touch();
        Base::operator=(std::move(messages));
        return *this;
    }
    DbcMessageList(const DbcMessageList&) = default;
    DbcMessageList(DbcMessageList&& other) noexcept : Base(std::move(other)), m_stamp(other.m_stamp) {
        other.m_stamp = 0;
    }
    DbcMessageList& operator=(const DbcMessageList& other) {
        Base::operator=(other);
        m_stamp = other.m_stamp;
        return *this;
    }
    DbcMessageList& operator=(DbcMessageList&& other) noexcept {
        Base::operator=(std::move(other));
        m_stamp = other.m_stamp;
        other.m_stamp = 0;
        return *this;
    }

    using Base::capacity;
    using Base::empty;
    using Base::reserve;
    using Base::size;

    // Reading: the const overloads of the vector.
    using Base::at;
    using Base::back;
    using Base::begin;
    using Base::cbegin;
    using Base::cend;
    using Base::data;
    using Base::end;
    using Base::front;
    using Base::rbegin;
    using Base::rend;
    using Base::operator[];

    // Everything that hands out a message for writing, or changes the list, clears the stamp.
    reference operator[](size_type i) {
        touch();
        return Base::operator[](i);
    }
    reference at(size_type i) {
        touch();
        return Base::at(i);
    }
    reference front() {
        touch();
        return Base::front();
    }
    reference back() {
        touch();
        return Base::back();
    }
    DbcMessage* data() {
        touch();
        return Base::data();
    }
    iterator begin() {
        touch();
        return Base::begin();
    }
    iterator end() {
        touch();
        return Base::end();
    }
    reverse_iterator rbegin() {
        touch();
        return Base::rbegin();
    }
    reverse_iterator rend() {
        touch();
        return Base::rend();
    }

    void push_back(const DbcMessage& message) {
        touch();
        Base::push_back(message);
    }
    void push_back(DbcMessage&& message) {
        touch();
        Base::push_back(std::move(message));
    }
    template <typename... Args>
    reference emplace_back(Args&&... args) {
        touch();
        return Base::emplace_back(std::forward<Args>(args)...);
    }
    template <typename... Args>
    iterator insert(const_iterator position, Args&&... args) {
        touch();
        return Base::insert(position, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator position) {
        touch();
        return Base::erase(position);
    }
    iterator erase(const_iterator first, const_iterator last) {
        touch();
        return Base::erase(first, last);
    }
    void pop_back() {
        touch();
        Base::pop_back();
    }
    void clear() {
        touch();
        Base::clear();
    }
    void resize(size_type count) {
        touch();
        Base::resize(count);
    }
    void swap(DbcMessageList& other) {
        Base::swap(other);
        std::swap(m_stamp, other.m_stamp);
    }

    // The stamp of the content as it is now: unique in the process, 0 once anything may have
    // changed since it was given.
    uint64_t stamp() const { return m_stamp; }
    // Gives the present content a new stamp and returns it.
    uint64_t restamp() {
        static std::atomic<uint64_t> next{0};
        m_stamp = next.fetch_add(1, std::memory_order_relaxed) + 1;
        return m_stamp;
    }

private:
    void touch() { m_stamp = 0; }

    uint64_t m_stamp = 0;
};

}  // namespace Core::Services
