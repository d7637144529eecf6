/*
 * Maps each bus frame to the layouts of the DBC or LDF messages it carries. Each CAN (channel,
 * extended flag, identifier) and each LIN (channel, 6-bit identifier) is resolved against the
 * channel's databases once and cached, unknown ones as null. Layouts are built on first use and
 * kept in a deque, so their addresses stay fixed for the decoder's life. Extended frames of the
 * J1939 transport protocol are also passed to a reassembler created on demand, and a completed
 * transfer adds a second entry. The listing and key helpers at the end are shared by the CSV and
 * MF4 exporters.
 */
#include "core/export/SignalExportDecoder.h"

#include "core/databases/J1939Id.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace Core::Services {

namespace {

// This bit marks a LIN channel in a channel code. LIN channel index 1 gives code 0x101, which
// names "LIN2"; code 0 names "CAN1".
constexpr uint32_t kLinCode = 0x100;

// TP.CM and TP.DT: the only frames the reassembler acts on.
bool isTransportFrame(uint32_t id)
{
    // PF is bits 16 to 23 of the 29-bit identifier. For 0x1CEBFF00 it is 0xEB (TP.DT), and 0xEC is
    // TP.CM.
    const uint32_t pf = (id >> 16) & 0xFF;
    return pf == 0xEC || pf == 0xEB;
}

} // namespace

uint32_t frameChannelCode(const Drivers::BaseMessage& frame)
{
    const bool lin = dynamic_cast<const Drivers::LINMessage*>(&frame) != nullptr;
    return (lin ? kLinCode : 0) | frame.channel;
}

std::string channelNameOfCode(uint32_t code)
{
    // Only the low 8 bits give the number, and 1 is added to them.
    return ((code & kLinCode) ? "LIN" : "CAN") + std::to_string((code & 0xFF) + 1);
}

std::string frameChannelName(const Drivers::BaseMessage& frame)
{
    return channelNameOfCode(frameChannelCode(frame));
}

bool channelAllowed(const std::vector<std::string>& channels, const std::string& channel)
{
    return channels.empty() || std::find(channels.begin(), channels.end(), channel) != channels.end();
}

SignalExportDecoder::SignalExportDecoder(std::vector<DbcDatabaseChannels> dbc, std::vector<LdfDatabaseChannels> ldf)
    : m_dbc(std::move(dbc)), m_ldf(std::move(ldf))
{
    // Every byte is set to -1, which an int8_t reads as -1, meaning "not looked up yet" for all
    // 256 channels.
    std::memset(m_j1939Channels, -1, sizeof m_j1939Channels);
}

const MessageLayout* SignalExportDecoder::storeLayout(const void* record, MessageLayout layout)
{
    // push_back on a std::deque keeps existing elements in place. The pointers handed out earlier
    // stay valid.
    m_layouts.push_back(std::move(layout));
    const MessageLayout* stored = &m_layouts.back();
    // The index is keyed by the address of the database record the layout was built from.
    m_layoutIndex.emplace(record, stored);
    return stored;
}

const MessageLayout* SignalExportDecoder::layoutFor(const DbcMessage* message)
{
    if (!message)
        return nullptr;
    const auto found = m_layoutIndex.find(message);
    if (found != m_layoutIndex.end())
        return found->second;
    return storeLayout(message, MessageLayout::fromDbcMessage(*message));
}

const MessageLayout* SignalExportDecoder::layoutFor(const LdfFrame* frame)
{
    if (!frame)
        return nullptr;
    const auto found = m_layoutIndex.find(frame);
    if (found != m_layoutIndex.end())
        return found->second;
    // The frame's signals are looked up in the database the frame belongs to.
    for (const LdfDatabaseChannels& entry : m_ldf) {
        if (entry.database && entry.database->frameByName(frame->name) == frame)
            return storeLayout(frame, MessageLayout::fromLdfFrame(*entry.database, *frame));
    }
    // A frame in none of the databases is cached as null, so the databases are scanned for it only
    // once.
    m_layoutIndex.emplace(frame, nullptr);
    return nullptr;
}

const MessageLayout* SignalExportDecoder::resolveLinFrame(const std::string& channel, uint8_t id,
                                                          const std::vector<uint8_t>& data)
{
    // Unconditional frames are searched in every allowed database before any event-triggered one.
    // Within each search, the first database in list order wins.
    for (const LdfDatabaseChannels& entry : m_ldf) {
        if (entry.database && channelAllowed(entry.channels, channel)) {
            if (const LdfFrame* frame = entry.database->frameById(id))
                return layoutFor(frame);
        }
    }
    for (const LdfDatabaseChannels& entry : m_ldf) {
        if (!entry.database || !channelAllowed(entry.channels, channel))
            continue;
        if (const LdfEventTriggeredFrame* event = entry.database->findEventTriggeredFrame(id))
            return layoutFor(entry.database->resolveEventTriggeredFrame(*event, data));
    }
    return nullptr;
}

const MessageLayout* SignalExportDecoder::resolveCanFrame(const std::string& channel, uint32_t id, bool extended)
{
    // The first allowed database with a matching message wins; later ones are not consulted.
    for (const DbcDatabaseChannels& entry : m_dbc) {
        if (!entry.database || !channelAllowed(entry.channels, channel))
            continue;
        if (const DbcMessage* message = entry.database->findMessageForFrame(id, extended))
            return layoutFor(message);
    }
    return nullptr;
}

bool SignalExportDecoder::isJ1939Channel(uint8_t channel)
{
    // The byte index covers every channel. The answer is computed on the first query and reused
    // afterwards.
    int8_t& known = m_j1939Channels[channel];
    if (known < 0) {
        // A plain channel number has no LIN bit, so this gives "CAN<n+1>".
        const std::string name = channelNameOfCode(channel);
        known = 0;
        for (const DbcDatabaseChannels& entry : m_dbc) {
            if (entry.database && channelAllowed(entry.channels, name) && entry.database->hasJ1939())
                known = 1;
        }
    }
    return known == 1;
}

void SignalExportDecoder::decodeFrame(const Drivers::BaseMessage& frame, double timeS, std::vector<DecodedMessage>& out)
{
    out.clear();
    // The output is cleared before this check, so error and remote frames give an empty list.
    if (frame.isError || frame.isRemote)
        return;
    if (const auto* lin = dynamic_cast<const Drivers::LINMessage*>(&frame)) {
        if (lin->noResponse)
            return;
        const uint8_t id = static_cast<uint8_t>(lin->id & 0x3F);
        // Channel 1, identifier 0x3C gives key 256 + 60 = 316.
        const uint32_t key = static_cast<uint32_t>(lin->channel) * 256 + id;
        auto found = m_linCache.find(key);
        if (found == m_linCache.end()) {
            const std::string channel = frameChannelName(frame);
            LinEntry entry;
            entry.layout = resolveLinFrame(channel, id, lin->data);
            // A slot that is unconditional in any allowed database is fixed, even if another
            // allowed database lists it as event-triggered.
            bool unconditional = false;
            bool eventTriggered = false;
            for (const LdfDatabaseChannels& db : m_ldf) {
                if (!db.database || !channelAllowed(db.channels, channel))
                    continue;
                unconditional = unconditional || db.database->frameById(id) != nullptr;
                eventTriggered = eventTriggered || db.database->findEventTriggeredFrame(id) != nullptr;
            }
            // An event-triggered slot is resolved for every frame by the frame's own first byte, also
            // when the first frame seen (a collision, say) carried no frame that could be resolved.
            entry.kind = unconditional ? LinFixed : (eventTriggered ? LinPerFrame : LinNone);
            found = m_linCache.emplace(key, entry).first;
        } else if (found->second.kind == LinPerFrame) {
            // A per-frame slot is resolved again from this frame's bytes. Only the first
            // occurrence reuses the layout resolved when the entry was created.
            found->second.layout = resolveLinFrame(frameChannelName(frame), id, lin->data);
        }
        // A fixed slot whose frame had no layout outputs nothing; so does a per-frame occurrence
        // that resolved to none.
        if (found->second.kind != LinNone && found->second.layout)
            out.push_back(DecodedMessage {found->second.layout, &frame.data});
        return;
    }

    if (const auto* can = dynamic_cast<const Drivers::CANMessage*>(&frame); can && can->isErrorFrame)
        return;
    // The upper 32 bits hold channel times 2 plus the extended flag, the lower 32 the identifier.
    // Channel 1 with extended 0x18FEF100 gives (3 << 32) | 0x18FEF100, and the standard frame with
    // the same number gets a different key.
    const uint64_t key = ((static_cast<uint64_t>(frame.channel) * 2 + (frame.isExtended ? 1 : 0)) << 32) | frame.id;
    auto found = m_canCache.find(key);
    if (found == m_canCache.end())
        found = m_canCache.emplace(key, resolveCanFrame(frameChannelName(frame), frame.id, frame.isExtended)).first;
    if (found->second)
        out.push_back(DecodedMessage {found->second, &frame.data});
    // A transport frame still produces its own message first, when a database defines one for its
    // identifier.
    if (frame.isExtended && isTransportFrame(frame.id) && isJ1939Channel(frame.channel))
        decodeJ1939(frame, timeS, out);
}

void SignalExportDecoder::decodeJ1939(const Drivers::BaseMessage& frame, double timeS, std::vector<DecodedMessage>& out)
{
    if (!m_reassembler)
        m_reassembler = std::make_unique<J1939Reassembler>();
    J1939Transfer transfer;
    // 1.2345678 s rounds to 1234568 µs. A time that is not finite, or that lies beyond ±9e18 µs,
    // is passed as 0.
    const double micros = std::round(timeS * 1e6);
    const int64_t timeUs = std::isfinite(micros) && std::fabs(micros) < 9e18 ? static_cast<int64_t>(micros) : 0;
    // The identifier is cut to 29 bits. Only a call that completes a transfer continues past this
    // line.
    if (!m_reassembler->onFrame(frame.channel, frame.id & 0x1FFFFFFF, frame.data, timeUs, transfer))
        return;
    const std::string channel = frameChannelName(frame);
    // The lookup identifier is built with priority 6 from the transfer's PGN, destination address
    // and source address.
    const uint32_t id = encodeJ1939Id(6, transfer.pgn, transfer.destinationAddress, transfer.sourceAddress);
    for (const DbcDatabaseChannels& entry : m_dbc) {
        if (!entry.database || !channelAllowed(entry.channels, channel))
            continue;
        if (const DbcMessage* message = entry.database->findByPgn(id)) {
            // The member owns the reassembled bytes, so the entry's data pointer stays valid after
            // this call. The next matched transfer replaces them.
            m_j1939Payload = std::move(transfer.data);
            if (const MessageLayout* layout = layoutFor(message))
                out.push_back(DecodedMessage {layout, &m_j1939Payload});
            // The first allowed database with the PGN ends the search, even when no layout comes
            // from it.
            return;
        }
    }
}

std::vector<ExportableSignal> listExportableSignals(const std::vector<ReplayFrame>& frames,
                                                    SignalExportDecoder& decoder)
{
    // Counts how often each message was decoded, separately per channel code.
    std::unordered_map<ChannelLayoutKey, int, ChannelLayoutKeyHash> counts;
    std::vector<DecodedMessage> decoded;
    for (const ReplayFrame& frame : frames) {
        if (!frame.message)
            continue;
        // The transfers and LIN slots this pass leaves in the decoder carry over into any later
        // use of the same decoder.
        decoder.decodeFrame(*frame.message, frame.timeS, decoded);
        if (decoded.empty())
            continue;
        const uint32_t code = frameChannelCode(*frame.message);
        for (const DecodedMessage& entry : decoded)
            ++counts[ChannelLayoutKey {code, entry.layout}];
    }

    struct Record {
        std::string channel;
        const MessageLayout* layout;
        int count;
    };
    std::vector<Record> records;
    records.reserve(counts.size());
    for (const auto& [key, count] : counts)
        records.push_back(Record {channelNameOfCode(key.channelCode), key.layout, count});
    // Channel texts compare as strings, so "CAN10" sorts before "CAN2". Two layouts with the same
    // name on one channel keep no set order between them.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.channel, a.layout->name) < std::tie(b.channel, b.layout->name);
    });

    std::vector<ExportableSignal> signals;
    for (const Record& record : records) {
        for (const LayoutSignal& signal : record.layout->signals)
            signals.push_back(ExportableSignal {record.channel, record.layout->name, signal.name, signal.unit, record.count});
    }
    return signals;
}

std::string exportSignalKey(const std::string& channel, const std::string& messageName, const std::string& signalName)
{
    std::string key;
    key.reserve(channel.size() + messageName.size() + signalName.size() + 2);
    // With 0x1F between the parts, "A.B" plus "C" and "A" plus "B.C" give different keys, unless a
    // name itself holds that byte.
    key.append(channel).push_back('\x1F');
    key.append(messageName).push_back('\x1F');
    key.append(signalName);
    return key;
}

std::unordered_map<std::string, int> exportColumnsByKey(const std::vector<ExportableSignal>& chosen)
{
    std::unordered_map<std::string, int> columns;
    // Plain assignment, so the last index with a key stays.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        columns[exportSignalKey(chosen[i].channel, chosen[i].messageName, chosen[i].signalName)] = static_cast<int>(i);
    return columns;
}

} // namespace Core::Services
