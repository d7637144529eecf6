/*
 * Builds the list of slots the device runs for one named schedule table of an LDF. For each table
 * entry it makes one or more slots with identifier, length, checksum type, slot time in
 * microseconds and, for frames the master publishes, initial response bytes taken from the
 * signals' init values. Event-triggered entries are followed by their resolving frames, and
 * sporadic entries expand into one slot per master-published candidate. Entries whose frames
 * cannot be resolved are counted in skippedNotFound, and dynamic entries the device cannot run are
 * counted in skippedUnsupported.
 */
#include "gui/widgets/LinScheduleSlots.h"

// `signals` here is the LDF frames' member; a source compiled before this one in the same unit
// may have brought in Qt's keyword macro of that name.
#undef signals
#include "core/databases/LdfDatabase.h"

#include <algorithm>

namespace GUI::Widgets {

namespace {

// Per-build facts shared by every slot: classic is the checksum choice for LDF frames, and
// masterName identifies frames whose response the master must supply.
struct Context {
    const Core::Services::LdfDatabase& ldf;
    bool classic = false;
    std::string masterName;
};

// Clamps to 0..65535 ms, truncates to whole milliseconds, raises to at least 1 ms, then converts
// to microseconds. Examples: 10.7 gives 10000, while 0 or a negative delay gives 1000, and 70000
// gives 65535000.
uint32_t slotTime(double delayMs)
{
    const double clamped = std::clamp(delayMs, 0.0, 65535.0);
    return std::max<uint32_t>(static_cast<uint32_t>(static_cast<uint16_t>(clamped)), 1u) * 1000u;
}

// Resets the slot first, so no field from an earlier use survives. Returns false only when the
// frame name is unknown or a master-published frame has length 0; a slave-published frame of
// length 0 still returns true.
bool makeFrameSlot(const Context& context, const std::string& name, double delayMs, LinScheduleSlot& slot)
{
    slot = LinScheduleSlot();
    slot.name = QString::fromStdString(name);
    slot.entry.slotTimeUs = slotTime(delayMs);
    // The two fixed frame names get fixed identifiers, 8 bytes and a classic checksum regardless
    // of the LDF's protocol version; only MasterReq carries master data, initialised to zeros.
    if (name == "MasterReq") {
        slot.entry.id = 0x3C;
        slot.entry.masterPublishes = true;
        slot.entry.classicChecksum = true;
        slot.entry.length = 8;
        slot.data.assign(8, 0);
        return true;
    }
    if (name == "SlaveResp") {
        slot.entry.id = 0x3D;
        slot.entry.classicChecksum = true;
        slot.entry.length = 8;
        return true;
    }
    const Core::Services::LdfFrame* frame = context.ldf.frameByName(name);
    if (frame == nullptr)
        return false;
    slot.entry.id = frame->id;
    slot.entry.length = std::min<uint8_t>(frame->length, 8);
    slot.entry.classicChecksum = context.classic;
    if (context.masterName.empty() || frame->publisher != context.masterName)
        return true;
    slot.entry.masterPublishes = true;
    slot.data.assign(slot.entry.length, 0);
    // Copies each signal's init value bit by bit into the response, LSB first within each byte.
    // For example, a 4-bit signal with init value 0x05 at start bit 10 sets bits 10 and 12, so
    // data[1] becomes 0x14. Bits past the frame length or past the stored init bytes are dropped.
    for (const Core::Services::LdfSignalPlacement& placement : frame->signals) {
        const Core::Services::LdfSignal* signal = context.ldf.signalByName(placement.signalName);
        if (signal == nullptr)
            continue;
        for (int i = 0; i < signal->length && size_t(i / 8) < signal->initValue.size(); ++i) {
            if (!((signal->initValue[size_t(i / 8)] >> (i % 8)) & 1))
                continue;
            const int bit = placement.startBit + i;
            if (bit / 8 < slot.entry.length)
                slot.data[size_t(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
        }
    }
    return slot.entry.length > 0;
}

const Core::Services::LdfScheduleTable* tableByName(const Core::Services::LdfDatabase& ldf, const std::string& name)
{
    for (const Core::Services::LdfScheduleTable& table : ldf.scheduleTables) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

} // namespace

LinScheduleBuild buildLinScheduleSlots(const Core::Services::LdfDatabase& ldf, const QString& tableName,
                                       bool dynamicAllowed)
{
    LinScheduleBuild result;
    Context context{ldf, false, {}};
    // A protocol version beginning with "1." selects the classic checksum for every LDF frame of
    // the table.
    context.classic = ldf.protocolVersion.size() >= 2 && ldf.protocolVersion.compare(0, 2, "1.") == 0;
    // If several nodes are flagged as master, the last one wins.
    for (const Core::Services::LdfNode& node : ldf.nodes) {
        if (node.isMaster)
            context.masterName = node.name;
    }
    const std::string name = tableName.toStdString();
    const Core::Services::LdfScheduleTable* table = tableByName(ldf, name);
    if (table == nullptr)
        return result;

    // Collision is stored on each appended slot so the device can tell resolving frames from
    // ordinary ones.
    const auto appendFrame = [&](const std::string& frameName, double delay, bool collision) {
        LinScheduleSlot slot;
        if (!makeFrameSlot(context, frameName, delay, slot)) {
            ++result.skippedNotFound;
            return;
        }
        slot.entry.collisionResolution = collision;
        result.slotList.append(slot);
    };
    for (const Core::Services::LdfScheduleEntry& entry : table->entries) {
        const auto eventFrame = std::find_if(ldf.eventTriggeredFrames.begin(), ldf.eventTriggeredFrames.end(),
                                             [&](const auto& e) { return e.name == entry.name; });
        if (eventFrame != ldf.eventTriggeredFrames.end()) {
            if (!dynamicAllowed) {
                ++result.skippedUnsupported;
                continue;
            }
            LinScheduleSlot slot;
            slot.name = QString::fromStdString(eventFrame->name);
            slot.entry.id = eventFrame->id;
            slot.entry.eventTriggered = true;
            slot.entry.classicChecksum = context.classic;
            slot.entry.slotTimeUs = slotTime(entry.delayMs);
            // The event slot takes its length from the first associated frame the LDF knows; if
            // none is known, the length stays at its default.
            for (const std::string& associated : eventFrame->frames) {
                if (const Core::Services::LdfFrame* frame = ldf.frameByName(associated)) {
                    slot.entry.length = std::min<uint8_t>(frame->length, 8);
                    break;
                }
            }
            result.slotList.append(slot);
            const Core::Services::LdfScheduleTable* collisionTable =
                eventFrame->collisionScheduleTable.empty() ? nullptr : tableByName(ldf, eventFrame->collisionScheduleTable);
            // A collision table is used only if it exists and is not the table being built;
            // otherwise each associated frame follows the event slot with the event entry's delay.
            if (collisionTable != nullptr && collisionTable != table) {
                for (const Core::Services::LdfScheduleEntry& resolving : collisionTable->entries)
                    appendFrame(resolving.name, resolving.delayMs, true);
            } else {
                for (const std::string& associated : eventFrame->frames)
                    appendFrame(associated, entry.delayMs, true);
            }
            continue;
        }
        const auto sporadicFrame = std::find_if(ldf.sporadicFrames.begin(), ldf.sporadicFrames.end(),
                                                [&](const auto& s) { return s.name == entry.name; });
        if (sporadicFrame != ldf.sporadicFrames.end()) {
            if (!dynamicAllowed) {
                ++result.skippedUnsupported;
                continue;
            }
            // Candidates the master does not publish are counted as not found rather than added.
            // The first slot of the group records how many were appended; for example, three kept
            // candidates give it a sporadicGroupSize of 3.
            const int first = result.slotList.size();
            for (const std::string& candidate : sporadicFrame->items) {
                LinScheduleSlot slot;
                if (makeFrameSlot(context, candidate, entry.delayMs, slot) && slot.entry.masterPublishes) {
                    slot.entry.sporadic = true;
                    result.slotList.append(slot);
                } else {
                    ++result.skippedNotFound;
                }
            }
            const int appended = result.slotList.size() - first;
            if (appended > 0)
                result.slotList[first].entry.sporadicGroupSize = static_cast<uint8_t>(appended);
            continue;
        }
        appendFrame(entry.name, entry.delayMs, false);
    }
    return result;
}

} // namespace GUI::Widgets
