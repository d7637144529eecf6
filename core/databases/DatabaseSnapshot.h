#pragma once

#include "core/databases/DbcDatabase.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Core::Services {

// A loaded DBC database and the names of the channels it is assigned to ("CAN1" ... "CAN4",
// "LIN1", "LIN2": the bus and the channel number counted from 1). No channel: every CAN channel.
// A DBC never decodes LIN frames.
struct AssignedDbcDatabase {
    std::shared_ptr<const DbcDatabase> database;
    std::vector<std::string> channels;
};

// The open project's databases at one moment, for code on other threads (the receive threads'
// signal decoding). Immutable once built: whoever owns the databases builds a new snapshot after
// every load, removal or channel assignment and publishes it through a DatabaseSnapshotStore;
// a reader takes the current snapshot for one frame, so a database stays alive and unchanged
// while any frame is still being decoded with it.
class DatabaseSnapshot {
public:
    DatabaseSnapshot() = default;
    // In the order searches run (the project's order of file paths). Entries without a database
    // are left out.
    explicit DatabaseSnapshot(std::vector<AssignedDbcDatabase> dbcDatabases);

    const std::vector<AssignedDbcDatabase>& dbcDatabases() const { return m_dbc; }

    // Whether DBC database `index` applies to a frame on this bus and zero-based channel: the
    // channel is a CAN channel, and the database has no channel list or the list names the channel
    // exactly (case-sensitive, as the project compares channel names).
    bool appliesTo(std::size_t index, bool isLin, uint8_t channel) const {
        return m_channels[index].test(channelKey(isLin, channel));
    }

    // Whether some DBC database that applies to the channel has J1939 messages.
    bool hasJ1939(bool isLin, uint8_t channel) const { return m_j1939.test(channelKey(isLin, channel)); }

private:
    static constexpr std::size_t kChannelKeys = 512;  // 256 CAN channels, then 256 LIN channels
    using ChannelSet = std::bitset<kChannelKeys>;

    static std::size_t channelKey(bool isLin, uint8_t channel) { return (isLin ? 256u : 0u) + channel; }
    static ChannelSet channelSet(const std::vector<std::string>& names);

    std::vector<AssignedDbcDatabase> m_dbc;
    std::vector<ChannelSet> m_channels;  // per database: the channels it applies to
    ChannelSet m_j1939;
};

// Hands the current DatabaseSnapshot from its publisher (the owner of the loaded databases, on
// the GUI thread) to readers on any thread. The pointer is swapped and copied under one mutex,
// held only for that; the snapshot itself is never changed.
class DatabaseSnapshotStore {
public:
    DatabaseSnapshotStore();

    // Replaces the current snapshot; null publishes an empty one. Readers already holding the old
    // snapshot finish their frame with it.
    void publish(std::shared_ptr<const DatabaseSnapshot> snapshot);

    // Never null.
    std::shared_ptr<const DatabaseSnapshot> current() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const DatabaseSnapshot> m_current;
};

}  // namespace Core::Services
