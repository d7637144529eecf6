#include "core/databases/DatabaseSnapshot.h"

#include <algorithm>
#include <utility>

namespace Core::Services {

namespace {

// The zero-based channel named by "CAN<n>" or "LIN<n>" (n from 1 to 256, written without leading
// zeros, as frame channels are named); false for any other name, which then names no channel.
bool parseChannelName(const std::string& name, bool& isLin, unsigned& channel) {
    if (name.size() < 4 || name.size() > 6) return false;
    const std::string bus = name.substr(0, 3);
    if (bus != "CAN" && bus != "LIN") return false;
    if (name[3] == '0') return false;
    unsigned n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (n < 1 || n > 256) return false;
    isLin = bus == "LIN";
    channel = n - 1;
    return true;
}

}  // namespace

// DBC databases describe CAN frames only: a LIN frame is decoded with the LDF databases, so a
// DBC never applies to a LIN channel, not even when one is named in its list.
DatabaseSnapshot::ChannelSet DatabaseSnapshot::channelSet(const std::vector<std::string>& names) {
    ChannelSet set;
    if (names.empty()) {
        for (unsigned channel = 0; channel < 256; ++channel) set.set(channelKey(false, static_cast<uint8_t>(channel)));
        return set;
    }
    for (const std::string& name : names) {
        bool isLin = false;
        unsigned channel = 0;
        if (parseChannelName(name, isLin, channel) && !isLin) set.set(channelKey(false, static_cast<uint8_t>(channel)));
    }
    return set;
}

DatabaseSnapshot::DatabaseSnapshot(std::vector<AssignedDbcDatabase> dbcDatabases) {
    m_dbc.reserve(dbcDatabases.size());
    for (AssignedDbcDatabase& entry : dbcDatabases) {
        if (!entry.database) continue;
        const ChannelSet channels = channelSet(entry.channels);
        if (entry.database->hasJ1939()) m_j1939 |= channels;
        m_channels.push_back(channels);
        m_dbc.push_back(std::move(entry));
    }
}

DatabaseSnapshotStore::DatabaseSnapshotStore() : m_current(std::make_shared<const DatabaseSnapshot>()) {}

void DatabaseSnapshotStore::publish(std::shared_ptr<const DatabaseSnapshot> snapshot) {
    if (!snapshot) snapshot = std::make_shared<const DatabaseSnapshot>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old snapshot is released after the lock, so a last reference never frees a database
    // while readers wait.
    std::swap(m_current, snapshot);
}

std::shared_ptr<const DatabaseSnapshot> DatabaseSnapshotStore::current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

}  // namespace Core::Services
