// The receive thread, sending with the local echo, the self test and the error records of
// PCAN-Basic status codes.

#include "drivers/interface/CanPayload.h"
#include "drivers/peak_can/PeakCANDriver.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <poll.h>
#include <unistd.h>

using namespace Drivers;

namespace {

// Upper bound on one wait for the receive event; after it the loop checks `receiving` again, so a
// stop takes effect within about this long even when the bus is silent.
constexpr int kEventWaitMs = 10;

} // namespace

// Needs an open channel, and a second call while the thread runs returns true without starting
// another.
bool PeakCANDriver::startReceiving()
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    if (receiving.load())
        return true;
    try {
        // The device clock is reset before the thread exists, so the reset never races with the
        // thread converting time stamps.
        deviceClock.reset();
        receiveThread.start(receiving, [this] { receiveLoop(); });
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to start receiving: ") + e.what());
        return false;
    }
}

// Callable whether or not the channel is connected; reception stops through the same `receiving`
// flag the loop polls.
bool PeakCANDriver::stopReceiving()
{
    try {
        receiveThread.stop(receiving);
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to stop receiving: ") + e.what());
        return false;
    }
}

bool PeakCANDriver::isReceiving()
{
    return receiving.load();
}

// Each outer pass reads the handle and the library again, so a channel opened or closed while the
// thread runs is picked up on the next pass. The inner loop drains the library's queue one record
// at a time and leaves on the first non-Ok result.
void PeakCANDriver::receiveLoop()
{
    try {
        while (receiving.load()) {
            const uint16_t handle = channelHandle.load();
            const PcanApi* pcan = deviceOpen.load() && handle != 0 ? library() : nullptr;
            if (pcan) {
                while (receiving.load()) {
                    uint32_t result = PcanStatus::Ok;
                    // The channel mode is read for every record, because a reconfiguration can
                    // switch between classic and CAN FD reads.
                    if (canFD.load()) {
                        PcanMsgFd message;
                        PcanTimestampFd time = 0;
                        result = pcan->CAN_ReadFD(handle, &message, &time);
                        if (result == PcanStatus::Ok)
                            processFdMessage(message, time);
                    } else {
                        PcanMsg message;
                        PcanTimestamp time;
                        result = pcan->CAN_Read(handle, &message, &time);
                        if (result == PcanStatus::Ok)
                            processMessage(message, time);
                    }
                    if (result == PcanStatus::Ok)
                        continue;
                    // Results are bit masks: a result carrying the QueueEmpty bit only means the
                    // queue is drained, while any other code is kept as an error before the thread
                    // waits.
                    if (!(result & PcanStatus::QueueEmpty))
                        recordPeakError(result);
                    break;
                }
            }
            waitForFrames();
        }
    } catch (...) {
        setLastError("Receive thread error: " + SubscriberFailureLog::currentExceptionText());
    }
    // Cleared on every exit, including after an exception, so isReceiving stops reporting a thread
    // that has ended.
    receiving = false;
}

// Without an event, the loop sleeps 1 ms between reads. With one, it blocks until the library
// signals or `kEventWaitMs` passes, whichever comes first.
void PeakCANDriver::waitForFrames()
{
    const int event = receiveEvent.load();
    if (event < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    pollfd wait{};
    wait.fd = event;
    wait.events = POLLIN;
    if (::poll(&wait, 1, kEventWaitMs) > 0) {
        // Reading the counter resets it, as the Windows event resets itself on a wake-up.
        uint64_t count = 0;
        // The read result is ignored: if the counter is not reset, the next poll returns at once
        // and the loop simply reads the queue again.
        [[maybe_unused]] const ssize_t got = ::read(event, &count, sizeof(count));
    }
}

// The Echo bit marks frames the interface sent and returned as `isTx`. An error frame sets both
// error flags.
std::shared_ptr<CANMessage> PeakCANDriver::makeCanMessage(uint32_t id, uint8_t msgType, const uint8_t* data,
                                                          size_t length, bool fd)
{
    auto frame = std::make_shared<CANMessage>(id, 0, std::vector<uint8_t>(data, data + length), fd);
    frame->isRemote = msgType & PcanMessageType::Rtr;
    frame->isExtended = msgType & PcanMessageType::Extended;
    frame->isBRS = fd && (msgType & PcanMessageType::Brs);
    frame->isESI = fd && (msgType & PcanMessageType::Esi);
    frame->isTx = msgType & PcanMessageType::Echo;
    const bool errorFrame = msgType & PcanMessageType::ErrorFrame;
    frame->isError = errorFrame;
    frame->isErrorFrame = errorFrame;
    return frame;
}

uint64_t PeakCANDriver::timestampMicros(const PcanTimestamp& time)
{
    // The millisecond counter is 32 bits and `millis_overflow` counts its wraps. For example,
    // micros 500, millis 2 and overflow 1 give 500 + 2000 + 4294967296000 = 4294967298500 µs.
    return time.micros + 1000ULL * time.millis + 1000ULL * 0x100000000ULL * time.millis_overflow;
}

void PeakCANDriver::processMessage(const PcanMsg& message, const PcanTimestamp& time)
{
    // Status records are neither counted nor delivered.
    if (message.MSGTYPE & PcanMessageType::Status)
        return;
    try {
        auto frame = makeCanMessage(message.ID, message.MSGTYPE, message.DATA,
                                    std::min<size_t>(message.LEN, kClassicCanMaxBytes), false);
        frame->timestamp = deviceClock.toSteadyNs(timestampMicros(time));
        // Echoed frames were already counted as sent by writeFrame, so only frames from other
        // nodes count as received.
        if (!frame->isTx)
            countFrame(false, true, message.LEN);
        deliverFrame(frame);
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to process received message: ") + e.what());
    }
}

void PeakCANDriver::processFdMessage(const PcanMsgFd& message, PcanTimestampFd time)
{
    if (message.MSGTYPE & PcanMessageType::Status)
        return;
    try {
        // The DLC is mapped to a byte count; DLC 13, for example, becomes 32 bytes.
        const size_t length = canFdLengthOfDlc(message.DLC);
        // Whether the frame is FD comes from the record's own Fd bit. A classic frame read on an
        // FD channel therefore stays classic, with no BRS or ESI.
        auto frame = makeCanMessage(message.ID, message.MSGTYPE, message.DATA, length,
                                    message.MSGTYPE & PcanMessageType::Fd);
        // The FD time stamp is already a single microsecond count, so it needs no timestampMicros.
        frame->timestamp = deviceClock.toSteadyNs(time);
        if (!frame->isTx)
            countFrame(false, true, static_cast<uint32_t>(frame->data.size()));
        deliverFrame(frame);
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to process received FD message: ") + e.what());
    }
}

// Frames are dropped when no callback is set. A throwing subscriber never ends the receive thread
// or fails a send: the error text is always kept, but it is logged only when the failure log says
// it is due.
void PeakCANDriver::deliverFrame(const std::shared_ptr<BaseMessage>& frame)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (!messageCallback)
        return;
    try {
        messageCallback(frame);
    } catch (...) {
        const SubscriberFailureLog::Failure failure = subscriberFailures.report();
        setLastError("Error in message callback: " + failure.text);
        if (failure.due)
            LogManager::getInstance().error("PeakCANDriver: Error in message callback: " + SubscriberFailureLog::describe(failure));
    }
}

bool PeakCANDriver::sendMessage(const std::shared_ptr<BaseMessage>& frame)
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    // Only CAN frames are accepted; other message types fail with an error text.
    const auto* can = dynamic_cast<const CANMessage*>(frame.get());
    if (!can) {
        setLastError("Unsupported message type");
        return false;
    }
    return writeFrame(*can);
}

bool PeakCANDriver::buildPcanMsg(const CANMessage& frame, PcanMsg& record, std::string& refusal)
{
    if (frame.data.size() > kClassicCanMaxBytes) {
        refusal = payloadTooLong("Classic CAN", frame.data.size(), kClassicCanMaxBytes);
        return false;
    }
    // Zero the whole record, padding included: it goes to the library as raw bytes.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.ID = frame.id;
    // A 3-byte standard frame, for example, becomes MSGTYPE Standard, LEN 3 and DATA[0..2], with
    // the remaining bytes zero from the memset.
    record.MSGTYPE = frame.isExtended ? PcanMessageType::Extended : PcanMessageType::Standard;
    if (frame.isRemote)
        record.MSGTYPE |= PcanMessageType::Rtr;
    record.LEN = static_cast<uint8_t>(frame.data.size());
    std::copy(frame.data.begin(), frame.data.end(), record.DATA);
    return true;
}

bool PeakCANDriver::buildPcanMsgFd(const CANMessage& frame, PcanMsgFd& record, std::string& refusal)
{
    // On an FD channel, frames not marked FD keep the classic 8-byte limit.
    const size_t limit = frame.isFD ? kCanFdMaxBytes : kClassicCanMaxBytes;
    if (frame.data.size() > limit) {
        refusal = payloadTooLong(frame.isFD ? "CAN FD" : "Classic CAN", frame.data.size(), limit);
        return false;
    }
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.ID = frame.id;
    record.MSGTYPE = frame.isExtended ? PcanMessageType::Extended : PcanMessageType::Standard;
    if (frame.isFD) {
        record.MSGTYPE |= PcanMessageType::Fd;
        if (frame.isBRS)
            record.MSGTYPE |= PcanMessageType::Brs;
        // Lengths between the valid ones go out padded with zeros to the next one.
        record.DLC = canFdDlcOfLength(frame.data.size());
    } else {
        // Remote frames exist only in classic CAN, so RTR is set only on the non-FD branch.
        if (frame.isRemote)
            record.MSGTYPE |= PcanMessageType::Rtr;
        record.DLC = static_cast<uint8_t>(frame.data.size());
    }
    std::copy(frame.data.begin(), frame.data.end(), record.DATA);
    return true;
}

bool PeakCANDriver::writeFrame(const CANMessage& frame)
{
    // Handle 0 means no channel is open. This failure, like a missing library, leaves no error
    // text.
    const uint16_t handle = channelHandle.load();
    if (handle == 0)
        return false;
    try {
        const PcanApi* pcan = library();
        if (!pcan)
            return false;
        // The record format follows the channel mode, not the frame's isFD. On a classic channel
        // an FD-marked frame of up to 8 bytes goes out as a classic frame.
        const bool fdChannel = canFD.load();
        std::string refusal;
        if (fdChannel) {
            PcanMsgFd record;
            if (!buildPcanMsgFd(frame, record, refusal)) {
                setLastError(refusal);
                return false;
            }
            const uint32_t r = pcan->CAN_WriteFD(handle, &record);
            if (r != PcanStatus::Ok) {
                setLastError("Failed to send CAN FD message: " + getErrorText(r));
                return false;
            }
        } else {
            PcanMsg record;
            if (!buildPcanMsg(frame, record, refusal)) {
                setLastError(refusal);
                return false;
            }
            const uint32_t r = pcan->CAN_Write(handle, &record);
            if (r != PcanStatus::Ok) {
                setLastError("Failed to send CAN message: " + getErrorText(r));
                return false;
            }
        }
        countFrame(true, false, static_cast<uint32_t>(frame.data.size()));
        // With hardware echo, the interface returns the sent frame and receiveLoop delivers it
        // with isTx set from the Echo bit. Without it, the echo below is delivered on the sending
        // thread.
        if (hardwareEcho.load())
            return true;
        // The interface does not return sent frames: the driver shows the frame as sent itself.
        auto echo = std::make_shared<CANMessage>(frame.id, 0, frame.data, fdChannel && frame.isFD);
        echo->isBRS = echo->isFD && frame.isBRS;
        echo->isExtended = frame.isExtended;
        echo->isRemote = frame.isRemote;
        echo->isTx = true;
        deliverFrame(echo);
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to send CAN message: ") + e.what());
        return false;
    }
}

// Any status other than Ok fails, warnings included, as does a closed channel or a missing
// library.
bool PeakCANDriver::statusOk()
{
    const uint16_t handle = channelHandle.load();
    const PcanApi* pcan = handle != 0 ? library() : nullptr;
    return pcan && pcan->CAN_GetStatus(handle) == PcanStatus::Ok;
}

bool PeakCANDriver::selfTest()
{
    if (!isConnected()) {
        setLastError("Device not connected");
        return false;
    }
    try {
        if (!statusOk())
            return false;
        // The test frame is a real frame on the bus. It is counted and echoed like any other send,
        // and a send failure leaves its reason in the last error.
        return sendMessage(std::make_shared<CANMessage>(0x7FF, 0, std::vector<uint8_t>{1, 2, 3, 4}, false));
    } catch (const std::exception& e) {
        setLastError(std::string("Self test failed: ") + e.what());
        return false;
    }
}

void PeakCANDriver::recordPeakError(uint32_t code)
{
    const std::string text = getErrorText(code);
    setLastError("PEAK error: " + text);
    HardwareError error;
    // The code string carries the raw status value in decimal, e.g. PEAK_ followed by the number.
    error.code = "PEAK_" + std::to_string(code);
    error.message = text;
    error.timestamp = steadyNowNs();
    error.linDriverFlag = isLinDriver();
    error.category = 2;
    reportError(error);
}
