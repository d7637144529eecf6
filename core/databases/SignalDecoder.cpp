/*
 * Handles each received frame in one pass. Remote and error frames are dropped, one database
 * snapshot is taken, and every database that applies to the frame's bus and channel is asked for
 * the message describing the frame. Each matching message's signals go out through one reused
 * RxSignalEvent. The message that names the frame also fills a DecodedFrame, which is attached to
 * the event for later subscribers. Extended TP.CM/TP.DT frames then feed the shared reassembler
 * under the mutex, and a finished transfer is decoded by a rebuilt identifier for its parameter
 * group.
 */
#include "core/databases/SignalDecoder.h"

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/DecodedFrame.h"
#include "core/databases/J1939Id.h"
#include "core/databases/SignalCodec.h"
#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"

#include <optional>

namespace Core::Scripting {

using Core::Services::DatabaseSnapshot;
using Core::Services::DbcMessage;
using Core::Services::DecodedFrame;
using Core::Services::J1939Transfer;

namespace {

bool isErrorFrame(const Drivers::BaseMessage& frame) {
    if (frame.isError) return true;
    // Only a CAN message carries its own error-frame flag; other message kinds are judged by
    // isError alone.
    const auto* can = dynamic_cast<const Drivers::CANMessage*>(&frame);
    return can && can->isErrorFrame;
}

// TP.CM and TP.DT: the only frames the reassembler acts on.
bool isTransportFrame(uint32_t id) {
    // The PF field is bits 16 to 23 of the 29-bit identifier: 0x18EB00F9 >> 16 is 0x18EB, and
    // masked that gives 0xEB (TP.DT).
    const uint32_t pf = (id >> 16) & 0xFF;
    return pf == 0xEC || pf == 0xEB;
}

}  // namespace

SignalDecoder::SignalDecoder(std::shared_ptr<Infrastructure::Events::EventBus> bus, DatabaseProvider provider)
    : eventBus(std::move(bus)), databaseProvider(std::move(provider)) {}

SignalDecoder::~SignalDecoder() {
    // handlerId is empty when start never ran, so there is nothing to unsubscribe.
    if (eventBus && !handlerId.empty()) {
        eventBus->unsubscribe(handlerId);
        handlerId.clear();
    }
}

void SignalDecoder::start() {
    // A non-empty handlerId marks a live subscription, which keeps a second start from subscribing
    // twice.
    if (!eventBus || !handlerId.empty()) return;
    handlerId = eventBus->generateHandlerId();
    eventBus->subscribe<Core::Hardware::RxFrameEvent>(
        handlerId, [this](const Core::Hardware::RxFrameEvent& event) { onFrame(event); });
}

void SignalDecoder::onFrame(const Core::Hardware::RxFrameEvent& event) {
    const Drivers::BaseMessage* frame = event.message.get();
    if (!frame || !databaseProvider || !eventBus) return;
    if (frame->isRemote || isErrorFrame(*frame)) return;

    // Held for the whole frame: the databases stay alive while their signals are published.
    const std::shared_ptr<const DatabaseSnapshot> snapshot = databaseProvider();
    if (!snapshot) return;
    const auto& databases = snapshot->dbcDatabases();
    const bool isLin = event.bus == "LIN";
    const auto channel = static_cast<uint8_t>(event.channel);
    const uint32_t id = frame->id;
    const bool extended = frame->isExtended;
    const std::vector<uint8_t>& data = frame->data;

    // One event carries every signal of the frame; only its names and value change between them.
    std::optional<Core::Hardware::RxSignalEvent> signalEvent;
    // Built lazily, so a frame that no message describes builds no event; bus and channel are set
    // only once.
    const auto eventFor = [&]() -> Core::Hardware::RxSignalEvent& {
        if (!signalEvent) {
            signalEvent.emplace();
            signalEvent->bus = event.bus;
            signalEvent->channel = event.channel;
        }
        return *signalEvent;
    };

    // The frame's other subscribers (the message monitor) take the values of the message that
    // names the frame: the first exact identifier match, else the first parameter-group match.
    std::shared_ptr<DecodedFrame> record;
    bool recordExact = false;
    if (!databases.empty()) {
        record = Core::Services::makeDecodedFrame();
        record->snapshot = snapshot;
    }
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (!snapshot->appliesTo(i, isLin, channel)) continue;
        if (const DbcMessage* message = databases[i].database->findMessageForFrame(id, extended)) {
            const bool exact = message->id == id && message->isExtended == extended;
            // record is non-null here because databases is non-empty. The first match names the
            // frame, and a later exact match replaces only a parameter-group match. Example: db0
            // matches by PGN and db1 exactly, so db1 names it; an exact match in db2 then changes
            // nothing.
            const bool names = !record->message || (exact && !recordExact);
            if (names) {
                record->message = message;
                recordExact = exact;
            }
            publishSignals(eventFor(), *databases[i].database, *message, data.data(), data.size(), id,
                           names ? record.get() : nullptr);
        }
    }
    if (record) event.decoded = std::move(record);

    // Only extended transport frames on a channel with J1939 reach the reassembler.
    if (!extended || !isTransportFrame(id) || !snapshot->hasJ1939(isLin, channel)) return;
    J1939Transfer transfer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reassembler) reassembler = std::make_unique<Core::Services::J1939Reassembler>();
        // Returning inside the block releases the lock; a transfer that is not complete yet
        // publishes nothing.
        if (!reassembler->onFrame(channel, id, data, frame->timestamp / 1000, transfer)) return;
    }
    const uint32_t rebuiltId = Core::Services::encodeJ1939Id(6, transfer.pgn, transfer.destinationAddress,
                                                             transfer.sourceAddress);
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (!snapshot->appliesTo(i, isLin, channel)) continue;
        // The transfer's values are not put into the record, which describes the received frame
        // itself.
        if (const DbcMessage* message = databases[i].database->findByPgn(rebuiltId)) {
            publishSignals(eventFor(), *databases[i].database, *message, transfer.data.data(), transfer.data.size(),
                           rebuiltId, nullptr);
        }
    }
}

void SignalDecoder::publishSignals(Core::Hardware::RxSignalEvent& out, const Core::Services::DbcDatabase& database,
                                   const DbcMessage& message, const uint8_t* data, std::size_t size, uint32_t frameId,
                                   DecodedFrame* record) {
    const auto& signals = message.signals;
    std::size_t stepCount = 0;
    const Core::Services::SignalDecodeStep* steps = database.decodeSteps(message, stepCount);
    // Steps whose count differs from the signal list cannot be indexed by signal, so every signal
    // falls back to decodeSignal.
    if (stepCount != signals.size()) steps = nullptr;
    // Sized to the signal list, even before the empty check, so values[i] always belongs to
    // signals[i].
    if (record) record->values.assign(signals.size(), Core::Services::DecodedSignalValue{});
    if (signals.empty()) return;
    // Most messages are not multiplexed: they carry every signal and need no list.
    std::vector<uint8_t> active;
    const bool multiplexed = Core::Services::hasMultiplexedSignals(signals);
    // active holds one flag per signal only for a multiplexed message; otherwise it stays empty
    // and is never read.
    if (multiplexed) Core::Services::activeSignals(signals, data, size, active);
    out.messageName = message.name;
    out.frameId = frameId;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        // A signal that is not carried is recorded as not carried with value 0.0 and gets no
        // event.
        const bool carried = !multiplexed || active[i];
        double value = 0.0;
        if (carried) {
            value = steps ? Core::Services::decodeStep(steps[i], signals[i], data, size)
                          : Core::Services::decodeSignal(signals[i], data, size);
        }
        if (record) {
            Core::Services::DecodedSignalValue& kept = record->values[i];
            kept.carried = carried;
            kept.value = value;
            // Value descriptions are keyed by the raw number; only they need it.
            if (carried && !signals[i].valueDescriptions.empty())
                kept.hasRaw = Core::Services::decodeRawInteger(signals[i], data, size, kept.raw);
        }
        if (!carried) continue;
        out.signalName = signals[i].name;
        out.value = value;
        // The same event is published again per signal, with only signalName and value
        // overwritten.
        eventBus->publish(out);
    }
}

}  // namespace Core::Scripting
