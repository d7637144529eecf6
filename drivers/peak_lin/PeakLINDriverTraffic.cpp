// The receive thread and sending: master frames, headers and slave responses.

#include "drivers/peak_lin/PeakLINDriver.h"

#include "drivers/interface/DecimalText.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <chrono>
#include <exception>

using namespace Drivers;

namespace {

// The LIN payload limit: received data is cut to it, and longer frames are refused on send.
constexpr size_t kLinMaxBytes = 8;

} // namespace

bool PeakLINDriver::startReceiving()
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    // Calling this while already receiving counts as success, so repeated calls start no second
    // thread.
    if (receiving.load())
        return true;
    try {
        // Resetting the device clock before the thread starts means the first frame the new thread
        // converts uses fresh clock state.
        deviceClock.reset();
        receiveThread.start(receiving, [this] { receiveLoop(); });
        LogManager::getInstance().info("PEAK LIN receive thread started");
        return true;
    } catch (const std::exception& e) {
        fail(std::string("Failed to start receiving: ") + e.what());
        return false;
    }
}

bool PeakLINDriver::stopReceiving()
{
    try {
        // Returns true even when no thread was running, and logs only when stop reports that it
        // stopped one.
        if (receiveThread.stop(receiving))
            LogManager::getInstance().info("PEAK LIN receive thread stopped");
        return true;
    } catch (const std::exception& e) {
        fail(std::string("Failed to stop receiving: ") + e.what());
        return false;
    }
}

bool PeakLINDriver::isReceiving()
{
    return receiving.load();
}

// Example: FrameId 0xC1 gives identifier 0x01. Data is cut to 8 bytes. A slave-not-responding or
// timeout flag sets noResponse and empties the data, and isError is set for that or for a checksum
// error.
std::shared_ptr<LINMessage> PeakLINDriver::makeLinMessage(const PlinRcvMsg& message, uint32_t baud)
{
    const size_t length = std::min<size_t>(message.Length, kLinMaxBytes);
    // The received identifier is the protected one: its two parity bits go.
    auto frame = std::make_shared<LINMessage>(message.FrameId & 0x3F, 0,
                                              std::vector<uint8_t>(message.Data, message.Data + length));
    frame->checksum = message.Checksum;
    frame->isTx = message.Direction == PlinDirection::Publisher;
    frame->enhancedChecksum = message.ChecksumType == PlinChecksumType::Enhanced;
    frame->baudRate = baud;
    frame->noResponse = message.ErrorFlags & (PlinErrorFlag::SlaveNotResponding | PlinErrorFlag::Timeout);
    frame->checksumValid = !(message.ErrorFlags & PlinErrorFlag::Checksum);
    frame->isError = frame->noResponse || !frame->checksumValid;
    if (frame->noResponse)
        frame->data.clear();
    return frame;
}

void PeakLINDriver::receiveOne(const PlinRcvMsg& message)
{
    // Only standard messages become frames and count as received; the error-flag warning below is
    // logged for messages of every type.
    if (message.Type == kPlinMessageStandard) {
        auto frame = makeLinMessage(message, baudRate.load());
        frame->timestamp = deviceClock.toSteadyNs(message.TimeStamp);
        countFrame(false, true, message.Length);
        // A slave that shows only answered headers keeps the unanswered ones to itself.
        const bool suppressed = frame->noResponse && !master.load() && !showNoResponse.load();
        // A master forwards every frame; a slave forwards unanswered headers only when
        // showNoResponse is set.
        if (!suppressed) {
            std::lock_guard<std::mutex> lock(callbackMutex);
            if (messageCallback) {
                try {
                    messageCallback(frame);
                } catch (...) {
                    // A throwing callback does not stop the thread; subscriberFailures decides
                    // through failure.due when the throw is logged.
                    const SubscriberFailureLog::Failure failure = subscriberFailures.report();
                    if (failure.due)
                        LogManager::getInstance().error("messageCallback throw: " + SubscriberFailureLog::describe(failure));
                }
            }
        }
    }
    if (message.ErrorFlags != 0) {
        LogManager::getInstance().warning("LIN frame ErrorFlags=0x" + lowerHex(static_cast<uint32_t>(message.ErrorFlags)) +
                                          " on FrameId=0x" + lowerHex(message.FrameId & 0x3Fu));
    }
}

// Polls one message per pass. It waits 5 ms while the device is closed or the library is missing,
// and 1 ms after each read attempt. An exception ends the loop and is recorded. receiving is
// cleared on every exit, so isReceiving reports the stop and startReceiving can start again.
void PeakLINDriver::receiveLoop()
{
    try {
        while (receiving.load()) {
            const uint8_t client = clientHandle.load();
            const PlinApi* plin = deviceOpen.load() && client != 0 ? library() : nullptr;
            if (!plin) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            PlinRcvMsg message;
            // Anything but 0 means there is nothing to read.
            if (plin->LIN_Read(client, &message) == 0)
                receiveOne(message);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (...) {
        fail("Receive thread error: " + SubscriberFailureLog::currentExceptionText());
    }
    receiving = false;
}

bool PeakLINDriver::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    if (!frame) {
        setLastError("Null message");
        return false;
    }
    // Only LINMessage frames are accepted; any other message type fails with an error logged.
    const auto* lin = dynamic_cast<const LINMessage*>(frame.get());
    if (!lin) {
        fail("Unsupported message type (expected LINMessage)");
        return false;
    }
    return writeFrame(*lin);
}

bool PeakLINDriver::writeFrame(const LINMessage& frame)
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    const PlinApi* plin = library();
    if (!plin)
        return false;
    const uint8_t client = clientHandle.load();
    const uint16_t hardware = connectedHardware(*plin);
    if (hardware == 0)
        return false;
    const uint8_t id = static_cast<uint8_t>(frame.id & 0x3F);
    PlinMsg message;
    message.FrameId = id;
    // LIN_GetPID turns the six-bit identifier into its protected form in place before the write.
    plin->LIN_GetPID(&message.FrameId);
    if (frame.data.size() > kLinMaxBytes) {
        setLastError("LIN data length > 8 bytes");
        return false;
    }
    const uint8_t length = static_cast<uint8_t>(frame.data.size());
    // Identifiers 60 to 63 (diagnostic frames) always carry the classic checksum.
    const int32_t checksumType =
        frame.enhancedChecksum && id < 60 ? PlinChecksumType::Enhanced : PlinChecksumType::Classic;
    message.Length = length;
    message.ChecksumType = checksumType;
    std::copy(frame.data.begin(), frame.data.end(), message.Data);

    PlinFrameEntry entry;
    entry.FrameId = id;
    // In master mode, a publisher frame has its checksum computed and is then written with its
    // data. Any other frame first updates the frame entry, and then a header is written using the
    // entry's direction and length.
    if (master.load()) {
        if (frame.isPublisher) {
            message.Direction = PlinDirection::Publisher;
            const uint32_t r = plin->LIN_CalculateChecksum(&message);
            if (r != 0) {
                fail("LIN_CalculateChecksum failed: " + getErrorText(r));
                return false;
            }
        } else {
            // A header only: the slave's response length is found by the hardware when the
            // frame carries no data.
            entry.Length = length == 0 ? 8 : length;
            // Example: an empty frame asks for auto length with entry length 8, while a 4-byte
            // frame asks for exactly 4 bytes.
            entry.Direction = length == 0 ? PlinDirection::SubscriberAutoLength : PlinDirection::Subscriber;
            entry.ChecksumType = checksumType;
            plin->LIN_SetFrameEntry(client, hardware, &entry);
            message.Direction = entry.Direction;
            message.Length = entry.Length;
        }
        const uint32_t r = plin->LIN_Write(client, hardware, &message);
        if (r != 0) {
            fail("LIN_Write failed: " + getErrorText(r));
            return false;
        }
    } else {
        // A slave answers when the master asks: the frame becomes this node's response.
        if (frame.isPublisher && length > 0) {
            // The response data goes into the frame entry; nothing is written to the bus here.
            entry.Length = length;
            entry.Direction = PlinDirection::Publisher;
            entry.ChecksumType = checksumType;
            entry.Flags = kPlinFrameFlagResponseEnabled;
            std::copy(frame.data.begin(), frame.data.end(), entry.InitialData);
        } else {
            // Any other frame returns the identifier to the auto-length subscriber entry that
            // configureHardware sets.
            entry.Length = 8;
            entry.Direction = PlinDirection::SubscriberAutoLength;
            entry.ChecksumType = PlinChecksumType::Automatic;
        }
        const uint32_t r = plin->LIN_SetFrameEntry(client, hardware, &entry);
        if (r != 0) {
            fail("LIN_SetFrameEntry failed: " + getErrorText(r));
            return false;
        }
    }
    // Counted as transmitted with the frame's own length, so a master header with no data adds 0
    // bytes.
    countFrame(true, false, length);
    return true;
}
