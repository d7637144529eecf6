// Reception (library callbacks or the polling thread) and sending.

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/CanPayload.h"
#include "drivers/interface/LINMessage.h"
#include "drivers/nvb/TarvoNvbDriver.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace Drivers {

namespace {

// LIN payloads longer than this are refused in sendMessage before any library call.
constexpr size_t kLinMaxBytes = 8;

} // namespace

bool TarvoNvbDriver::startReceiving()
{
    if (!deviceOpen.load()) {
        spdlog::error("[TarvoNvbDriver] Cannot start receiving: device not connected");
        return false;
    }
    if (receiving.load()) {
        spdlog::warn("[TarvoNvbDriver] Already receiving");
        return true;
    }
    spdlog::info("[TarvoNvbDriver] Starting message reception");
    // Clears the device-to-host time mapping, so the first frame of this reception session fixes
    // it again in frameTimestampNs.
    timeOffsetUs = kOffsetUnset;

    // There are two reception modes: library callbacks on every configured CAN and LIN channel, or
    // a polling thread that reads only the primary CAN channel.
    if (useCallback.load()) {
        std::lock_guard<std::mutex> lock(deviceMutex);
        // A snapshot of the LIN channel settings, read by onLinFrame on library threads. It is
        // copied under deviceMutex before any callback can run.
        receiveLinChannels = linChannels;
        registeredCan.clear();
        registeredLin.clear();
        for (uint8_t index : canChannels) {
            // Driver channel indexes are shifted by kNvbCanChannelBase to give library channel
            // numbers; onCanFrame subtracts the offset again.
            const uint8_t ch = static_cast<uint8_t>(index + kNvbCanChannelBase);
            const uint32_t status = api.can_register_callback(ch, &TarvoNvbDriver::canCallback, this);
            if (status != NvbStatus::Ok) {
                const std::string text = errorText(status);
                setLastError(text);
                spdlog::error("[TarvoNvbDriver] Failed to register callback on channel {}: {}", ch, text);
                // Reception counts as stopped, so nothing may stay registered.
                unregisterCallbacks(api, registeredCan, registeredLin);
                return false;
            }
            // Recorded only after success, so unregisterCallbacks undoes exactly the channels
            // registered so far.
            registeredCan.push_back(ch);
        }
        for (const NvbLinChannelConfig& lin : linChannels) {
            const uint8_t ch = static_cast<uint8_t>(lin.index + kNvbLinChannelBase);
            const uint32_t status = api.lin_register_callback_ex(ch, &TarvoNvbDriver::linCallback, this);
            if (status != NvbStatus::Ok) {
                const std::string text = errorText(status);
                setLastError(text);
                spdlog::error("[TarvoNvbDriver] Failed to register LIN callback on channel {}: {}", ch, text);
                unregisterCallbacks(api, registeredCan, registeredLin);
                return false;
            }
            registeredLin.push_back(ch);
        }
        // Remembered so that stopReceiving undoes the mode that was actually started.
        receivingByCallback = true;
    } else {
        std::lock_guard<std::mutex> lock(deviceMutex);
        receivingByCallback = false;
        // running is set before the thread starts, so receiveLoop does not exit on its first
        // check.
        running = true;
        receiveThread = std::thread(&TarvoNvbDriver::receiveLoop, this);
    }
    // Set only after every registration succeeded or the thread was started. The failure returns
    // above leave receiving false.
    receiving = true;
    spdlog::info("[TarvoNvbDriver] Message reception started");
    return true;
}

// Unregisters the given channels, then empties both member lists. When the member lists themselves
// are passed in, both loops finish before they are cleared.
void TarvoNvbDriver::unregisterCallbacks(const NvbApi& lib, const std::vector<uint8_t>& can,
                                         const std::vector<uint8_t>& lin)
{
    for (uint8_t ch : can)
        lib.can_unregister_callback(ch);
    for (uint8_t ch : lin)
        lib.lin_unregister_callback(ch);
    registeredCan.clear();
    registeredLin.clear();
}

bool TarvoNvbDriver::stopReceiving()
{
    if (!receiving.load())
        return true;
    spdlog::info("[TarvoNvbDriver] Stopping message reception");
    // The polling thread is moved out under the lock and joined after the lock is released.
    std::thread polling;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        if (receivingByCallback) {
            // Returns once a callback already running on a library thread has finished.
            const std::vector<uint8_t> can = registeredCan;
            const std::vector<uint8_t> lin = registeredLin;
            unregisterCallbacks(api, can, lin);
        } else {
            running = false;
            polling = std::move(receiveThread);
        }
    }
    // In callback mode polling stays empty and is not joinable, so only the polling mode waits
    // here.
    if (polling.joinable())
        polling.join();
    // Cleared only once the thread has ended or the callbacks are gone, so isReceiving stays true
    // until reception has fully stopped.
    receiving = false;
    spdlog::info("[TarvoNvbDriver] Message reception stopped");
    return true;
}

bool TarvoNvbDriver::isReceiving()
{
    return receiving.load();
}

// primaryChannel is reloaded on every pass, so a changed channel takes effect on the next read.
void TarvoNvbDriver::receiveLoop()
{
    spdlog::info("[TarvoNvbDriver] Receive thread started");
    NvbCanFrame frame;
    NvbTimestamp time;
    while (running.load()) {
        const uint8_t ch = primaryChannel.load();
        const uint32_t status = api.can_read(ch, &frame, &time);
        if (status == NvbStatus::Ok) {
            try {
                // Exceptions from onCanFrame, including those from subscribers, are caught so the
                // loop keeps reading. failure.due decides whether this failure is logged, which
                // keeps repeated failures from flooding the log.
                onCanFrame(ch, frame, &time);
            } catch (...) {
                const SubscriberFailureLog::Failure failure = subscriberFailures.report();
                if (failure.due)
                    spdlog::error("[TarvoNvbDriver] Received frame dropped on channel {}: {}", ch,
                                  SubscriberFailureLog::describe(failure));
            }
        } else if (status == NvbStatus::NothingToRead) {
            // With an empty queue the loop pauses 1 ms instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            const std::string text = errorText(status);
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] Read error: {}", text);
            // Any other status is stored as the last error and logged, and the loop pauses 10 ms.
            // It keeps running until running is cleared.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    spdlog::info("[TarvoNvbDriver] Receive thread stopped");
}

// A static noexcept entry point called on library threads. user is the driver passed at
// registration, and every exception is caught here so none reaches the library.
void TarvoNvbDriver::canCallback(uint8_t channel, const NvbCanFrame* frame, const NvbTimestamp* time,
                                 void* user) noexcept
{
    if (!frame || !user)
        return;
    auto* driver = static_cast<TarvoNvbDriver*>(user);
    try {
        driver->onCanFrame(channel, *frame, time);
    } catch (...) {
        const SubscriberFailureLog::Failure failure = driver->subscriberFailures.report();
        if (failure.due)
            spdlog::error("[TarvoNvbDriver] Received frame dropped on channel {}: {}", channel,
                          SubscriberFailureLog::describe(failure));
    }
}

// The LIN counterpart of canCallback, with the same null checks and the same failure handling.
void TarvoNvbDriver::linCallback(uint8_t channel, const NvbLinFrame* frame, const NvbTimestamp* time,
                                 void* user) noexcept
{
    if (!frame || !user)
        return;
    auto* driver = static_cast<TarvoNvbDriver*>(user);
    try {
        driver->onLinFrame(channel, *frame, time);
    } catch (...) {
        const SubscriberFailureLog::Failure failure = driver->subscriberFailures.report();
        if (failure.due)
            spdlog::error("[TarvoNvbDriver] Received LIN frame dropped on channel {}: {}", channel,
                          SubscriberFailureLog::describe(failure));
    }
}

// The device time is a 64-bit millisecond count split into two 32-bit halves, plus microseconds.
// Worked example: msHigh 0, msLow 1500 and us 250 give 1500250 µs. If the first frame arrives at a
// steady time of 9000000000 ns, the offset is 9000000 − 1500250 = 7499750 µs, and the result is
// (1500250 + 7499750) × 1000 = 9000000000 ns. Without a time the current steady time is used.
int64_t TarvoNvbDriver::frameTimestampNs(const NvbTimestamp* time)
{
    if (!time)
        return steadyNowNs();
    const int64_t deviceUs =
        ((static_cast<int64_t>(time->msHigh) << 32) + static_cast<int64_t>(time->msLow)) * 1000 + time->us;
    int64_t offset = timeOffsetUs.load();
    if (offset == kOffsetUnset) {
        const int64_t candidate = steadyNowNs() / 1000 - deviceUs;
        // The first frame fixes the mapping; a frame on another thread that stored first wins.
        if (timeOffsetUs.compare_exchange_strong(offset, candidate))
            offset = candidate;
    }
    // Later frames reuse the same offset, so the spacing between their timestamps follows the
    // device clock, not the arrival times.
    return (deviceUs + offset) * 1000;
}

void TarvoNvbDriver::onCanFrame(uint8_t libraryChannel, const NvbCanFrame& frame, const NvbTimestamp* time)
{
    auto message = std::make_shared<CANMessage>();
    message->id = frame.id;
    // Converts the library channel number back to the driver's channel index.
    message->channel = static_cast<uint8_t>(libraryChannel - kNvbCanChannelBase);
    // The record holds 64 data bytes: a larger length from the library is not read past them.
    const size_t length = std::min<size_t>(frame.length, sizeof(frame.data));
    message->data.assign(frame.data, frame.data + length);
    message->isRemote = (frame.flags & 0x01) != 0;
    message->isExtended = (frame.flags & 0x02) != 0;
    message->isFD = (frame.flags & 0x04) != 0;
    message->isBRS = (frame.flags & 0x08) != 0;
    message->isESI = (frame.flags & 0x10) != 0;
    message->isTx = (frame.flags & 0x20) != 0;
    message->isError = message->isErrorFrame = (frame.flags & 0x40) != 0;
    message->timestamp = frameTimestampNs(time);
    // The FD flag takes precedence: an FD frame with an extended id is typed CanFd.
    message->type = message->isFD ? FrameType::CanFd : message->isExtended ? FrameType::Can20B : FrameType::Can20A;
    dispatchMessage(message);
}

void TarvoNvbDriver::onLinFrame(uint8_t libraryChannel, const NvbLinFrame& frame, const NvbTimestamp* time)
{
    // Converts the library channel number to the LIN index used in receiveLinChannels.
    const uint8_t index = static_cast<uint8_t>(libraryChannel - kNvbLinChannelBase);
    const bool noResponse = (frame.flags & 0x10) != 0;
    const auto entry = std::find_if(receiveLinChannels.begin(), receiveLinChannels.end(),
                                    [&](const NvbLinChannelConfig& c) { return c.index == index; });
    const bool hasEntry = entry != receiveLinChannels.end();
    // A no-response frame is dropped only on a configured slave channel whose showNoResponse is
    // off. Master channels and channels missing from the snapshot pass it on as an error frame.
    if (noResponse && std::any_of(receiveLinChannels.begin(), receiveLinChannels.end(), [&](const NvbLinChannelConfig& c) {
            return c.index == index && !c.master && !c.showNoResponse;
        }))
        return;

    auto message = std::make_shared<LINMessage>();
    message->id = frame.id;
    message->channel = index;
    const size_t length = std::min<size_t>(frame.length, sizeof(frame.data));
    message->data.assign(frame.data, frame.data + length);
    message->checksum = frame.checksum;
    // A set 0x04 flag marks a bad checksum, so a clear flag means the checksum is valid.
    message->checksumValid = (frame.flags & 0x04) == 0;
    message->isTx = (frame.flags & 0x08) != 0;
    message->noResponse = noResponse;
    message->enhancedChecksum = (frame.flags & 0x01) != 0;
    message->isError = noResponse || !message->checksumValid;
    // Channels missing from the snapshot report a baud rate of 0.
    message->baudRate = hasEntry ? entry->baud : 0;
    message->type = FrameType::Lin;
    message->timestamp = frameTimestampNs(time);
    dispatchMessage(message);
}

// Fills record from frame, or sets refusal and returns false when the payload is too long. The
// record is reset first so unused flag bits and data bytes are zero.
bool TarvoNvbDriver::buildCanFrame(const CANMessage& frame, NvbCanFrame& record, std::string& refusal)
{
    record = NvbCanFrame();
    // The limit depends on the frame kind: an FD frame is checked against kCanFdMaxBytes and a
    // classic frame against kClassicCanMaxBytes.
    const size_t limit = frame.isFD ? kCanFdMaxBytes : kClassicCanMaxBytes;
    if (frame.data.size() > limit) {
        refusal = payloadTooLong(frame.isFD ? "CAN FD" : "Classic CAN", frame.data.size(), limit);
        return false;
    }
    record.id = frame.id;
    if (frame.isExtended)
        record.flags |= 0x02;
    if (frame.isRemote)
        record.flags |= 0x01;
    if (frame.isFD)
        record.flags |= 0x04;
    // Bit-rate switching is only set on FD frames; isBRS on a classic frame is ignored.
    if (frame.isFD && frame.isBRS)
        record.flags |= 0x08;
    if (!frame.data.empty())
        std::memcpy(record.data, frame.data.data(), frame.data.size());
    // An FD frame carries canFdLength of the payload size, while a classic frame carries the byte
    // count itself.
    record.length = static_cast<uint8_t>(frame.isFD ? canFdLength(frame.data.size()) : frame.data.size());
    return true;
}

// The message is dispatched by its dynamic type, LIN first and then CAN; any other type is
// refused.
bool TarvoNvbDriver::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!deviceOpen.load()) {
        spdlog::error("[TarvoNvbDriver] Cannot send: device not connected");
        return false;
    }
    if (const auto* lin = dynamic_cast<const LINMessage*>(frame.get())) {
        if (lin->data.size() > kLinMaxBytes) {
            const std::string text = payloadTooLong("LIN", lin->data.size(), kLinMaxBytes);
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] Frame not sent: {}", text);
            return false;
        }
        NvbLinFrame record;
        // Only the low six bits of the id are sent: 0x7F becomes 0x3F.
        record.id = static_cast<uint8_t>(lin->id & 0x3F);
        record.length = static_cast<uint8_t>(lin->data.size());
        if (!lin->data.empty())
            std::memcpy(record.data, lin->data.data(), lin->data.size());
        if (!lin->isPublisher)
            record.flags |= 0x02;
        if (!lin->enhancedChecksum)
            record.flags |= 0x20;
        const uint8_t ch = static_cast<uint8_t>(lin->channel + kNvbLinChannelBase);
        uint32_t status = NvbStatus::Ok;
        {
            // Only the library write is done under deviceMutex; error text and logging come after
            // the lock is released.
            std::lock_guard<std::mutex> lock(deviceMutex);
            status = api.lin_write(ch, &record);
        }
        if (status == NvbStatus::Ok) {
            countFrame(true, false, record.length);
            return true;
        }
        const std::string text = errorText(status);
        setLastError(text);
        spdlog::error("[TarvoNvbDriver] LIN write failed on channel {}: {}", ch, text);
        // A failed LIN write goes into the error history through recordError, while a failed CAN
        // write below is counted with countFrame instead.
        recordError(makeError(status));
        return false;
    }
    if (const auto* can = dynamic_cast<const CANMessage*>(frame.get())) {
        NvbCanFrame record;
        std::string refusal;
        if (!buildCanFrame(*can, record, refusal)) {
            setLastError(refusal);
            spdlog::error("[TarvoNvbDriver] Frame not sent: {}", refusal);
            return false;
        }
        uint32_t status = NvbStatus::Ok;
        {
            std::lock_guard<std::mutex> lock(deviceMutex);
            status = api.can_write(static_cast<uint8_t>(can->channel + kNvbCanChannelBase), &record);
        }
        if (status == NvbStatus::Ok) {
            countFrame(true, false, record.length);
            return true;
        }
        const std::string text = errorText(status);
        setLastError(text);
        spdlog::error("[TarvoNvbDriver] Send failed: {}", text);
        countFrame(false, false, 0);
        return false;
    }
    // Reached for a message that is neither LIN nor CAN.
    spdlog::error("[TarvoNvbDriver] Invalid message type");
    return false;
}

} // namespace Drivers
