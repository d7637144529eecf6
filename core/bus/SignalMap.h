#pragma once

#include "core/bus/Signal.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace Core::Bus {

// The signals of a message by name: an unordered map that costs one pointer until a signal is
// added. Messages read from log files never carry signals, and a long log holds millions of
// messages, so the empty map must be small; the interface is the map's own.
class SignalMap {
public:
    using Map = std::unordered_map<std::string, std::shared_ptr<Signal>>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using value_type = Map::value_type;
    using size_type = Map::size_type;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    SignalMap() = default;
    SignalMap(const SignalMap& other) : m_map(other.m_map ? std::make_unique<Map>(*other.m_map) : nullptr) {}
    SignalMap& operator=(const SignalMap& other)
    {
        if (this != &other)
            m_map = other.m_map ? std::make_unique<Map>(*other.m_map) : nullptr;
        return *this;
    }
    SignalMap(SignalMap&& other) noexcept = default;
    SignalMap& operator=(SignalMap&& other) noexcept = default;
    ~SignalMap() = default;

    bool empty() const noexcept { return !m_map || m_map->empty(); }
    size_type size() const noexcept { return m_map ? m_map->size() : 0; }
    void clear() noexcept { m_map.reset(); }
    void reserve(size_type count) { map().reserve(count); }

    mapped_type& operator[](const key_type& key) { return map()[key]; }
    mapped_type& at(const key_type& key) { return map().at(key); }
    const mapped_type& at(const key_type& key) const { return view().at(key); }
    size_type count(const key_type& key) const { return m_map ? m_map->count(key) : 0; }
    iterator find(const key_type& key) { return m_map ? m_map->find(key) : end(); }
    const_iterator find(const key_type& key) const { return view().find(key); }

    std::pair<iterator, bool> insert(const value_type& value) { return map().insert(value); }
    std::pair<iterator, bool> insert(value_type&& value) { return map().insert(std::move(value)); }
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args)
    {
        return map().emplace(std::forward<Args>(args)...);
    }
    size_type erase(const key_type& key) { return m_map ? m_map->erase(key) : 0; }
    iterator erase(const_iterator position) { return map().erase(position); }

    iterator begin() noexcept { return m_map ? m_map->begin() : emptyMap().begin(); }
    iterator end() noexcept { return m_map ? m_map->end() : emptyMap().end(); }
    const_iterator begin() const noexcept { return view().begin(); }
    const_iterator end() const noexcept { return view().end(); }
    const_iterator cbegin() const noexcept { return view().begin(); }
    const_iterator cend() const noexcept { return view().end(); }

private:
    Map& map()
    {
        if (!m_map)
            m_map = std::make_unique<Map>();
        return *m_map;
    }
    const Map& view() const noexcept { return m_map ? *m_map : emptyMap(); }
    // Stands in for every map that has no signals yet; nothing is ever added to it.
    static Map& emptyMap() noexcept
    {
        static Map empty;
        return empty;
    }

    std::unique_ptr<Map> m_map;
};

} // namespace Core::Bus
