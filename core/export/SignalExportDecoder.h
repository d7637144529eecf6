#pragma once

#include "core/databases/DbcDatabase.h"
#include "core/databases/J1939Reassembler.h"
#include "core/databases/LdfDatabase.h"
#include "core/databases/MessageLayout.h"
#include "core/replay/ReplayFrame.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Core::Services {

// One database offered to the export, with the channel texts ("CAN1", "LIN2") it applies to.
template <typename Database>
struct DatabaseChannels {
    const Database* database = nullptr; // not owned
    std::vector<std::string> channels;  // empty: every channel
};
using DbcDatabaseChannels = DatabaseChannels<DbcDatabase>;
using LdfDatabaseChannels = DatabaseChannels<LdfDatabase>;

// "LIN" for a Drivers::LINMessage, else "CAN", then the channel number plus 1 ("CAN1", "LIN2").
std::string frameChannelName(const Drivers::BaseMessage& frame);
// The bus and channel of a frame as one number (LIN channels from 256 on), for keys that would
// otherwise hold the channel text.
uint32_t frameChannelCode(const Drivers::BaseMessage& frame);
std::string channelNameOfCode(uint32_t code);
// True when the list is empty or holds the text exactly.
bool channelAllowed(const std::vector<std::string>& channels, const std::string& channel);

// One message decoded from a frame: its layout (owned by the decoder) and the bytes to decode.
struct DecodedMessage {
    const MessageLayout* layout = nullptr;
    const std::vector<uint8_t>* data = nullptr;
};

// Decodes the frames of one pass over a loaded log with the databases of their channels. Every
// (channel, identifier) is resolved against the databases once and each message's layout built
// once; J1939 transfers in progress live as long as the decoder, so one decoder serves one pass.
// Used by one thread at a time; the databases must not change while it lives.
class SignalExportDecoder {
public:
    SignalExportDecoder(std::vector<DbcDatabaseChannels> dbc, std::vector<LdfDatabaseChannels> ldf);
    SignalExportDecoder(const SignalExportDecoder&) = delete;
    SignalExportDecoder& operator=(const SignalExportDecoder&) = delete;

    // 0, 1 or 2 entries: the frame's own message, then the message of a J1939 transfer it completed.
    // The entries stay valid until the next call.
    void decodeFrame(const Drivers::BaseMessage& frame, double timeS, std::vector<DecodedMessage>& out);

private:
    enum LinKind : uint8_t { LinFixed = 0, LinPerFrame = 1, LinNone = 2 };
    struct LinEntry {
        LinKind kind = LinNone;
        const MessageLayout* layout = nullptr;
    };

    const MessageLayout* layoutFor(const DbcMessage* message);
    const MessageLayout* layoutFor(const LdfFrame* frame);
    const MessageLayout* storeLayout(const void* record, MessageLayout layout);
    const MessageLayout* resolveLinFrame(const std::string& channel, uint8_t id, const std::vector<uint8_t>& data);
    const MessageLayout* resolveCanFrame(const std::string& channel, uint32_t id, bool extended);
    bool isJ1939Channel(uint8_t channel);
    void decodeJ1939(const Drivers::BaseMessage& frame, double timeS, std::vector<DecodedMessage>& out);

    std::vector<DbcDatabaseChannels> m_dbc;
    std::vector<LdfDatabaseChannels> m_ldf;
    std::deque<MessageLayout> m_layouts;
    std::map<const void*, const MessageLayout*> m_layoutIndex;
    std::unordered_map<uint64_t, const MessageLayout*> m_canCache;
    std::unordered_map<uint32_t, LinEntry> m_linCache;
    // Per CAN channel: -1 not looked up yet, else whether a DBC database allowed there has J1939 messages.
    int8_t m_j1939Channels[256];
    std::unique_ptr<J1939Reassembler> m_reassembler;
    std::vector<uint8_t> m_j1939Payload;
};

// One decodable signal that occurs in a log.
struct ExportableSignal {
    std::string channel; // channel text
    std::string messageName;
    std::string signalName;
    std::string unit;
    int frameCount = 0; // how often its message was decoded on that channel
};

// The signals of every message the decoder finds in the frames, ordered by channel text, then
// message name, each message's signals in its layout's order.
std::vector<ExportableSignal> listExportableSignals(const std::vector<ReplayFrame>& frames,
                                                    SignalExportDecoder& decoder);

// The key of a chosen signal: channel, message and signal name joined by the byte 0x1F.
std::string exportSignalKey(const std::string& channel, const std::string& messageName, const std::string& signalName);
// Key to column; of two chosen signals with the same key the later one wins.
std::unordered_map<std::string, int> exportColumnsByKey(const std::vector<ExportableSignal>& chosen);

// Identifies one message on one channel in the exporters' per-message plans.
struct ChannelLayoutKey {
    uint32_t channelCode = 0;
    const MessageLayout* layout = nullptr;
    bool operator==(const ChannelLayoutKey& other) const
    {
        return channelCode == other.channelCode && layout == other.layout;
    }
};
struct ChannelLayoutKeyHash {
    std::size_t operator()(const ChannelLayoutKey& key) const
    {
        return std::hash<const void*>()(key.layout) ^ (static_cast<std::size_t>(key.channelCode) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace Core::Services
