/*
 * Converts frames between the hardware drivers and the bus monitor's messages. Inbound,
 * messageFromHardwareFrame names the frame, copies its payload and flags, and stamps it through
 * steadyToMessageTime; on the way it feeds CAN error reports and received CAN frames into the
 * caller's CanBusHealth. Outbound, driverFrameFromMessage builds a LIN or CAN driver frame from a
 * message, asking the project which LIN checksum to use.
 */
#include "gui/mainwindow/ReceivedFrames.h"

#include "core/hardware/CanErrorInfo.h"
#include "core/projects/Project.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <QString>

#include <charconv>
#include <string>

namespace GUI::MainWindow {

namespace {

// The prefix and the identifier in lower-case hexadecimal without padding (CAN_1a3).
std::string frameName(const char* prefix, uint32_t id)
{
    // A 32-bit identifier takes at most eight hexadecimal digits, so to_chars cannot run out of
    // room here; 0x1a3 gives "1a3" and, with the prefix, "CAN_1a3".
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, id, 16).ptr;
    return std::string(prefix).append(digits, end);
}

} // namespace

int64_t steadyToMessageTime(int64_t steadyNs)
{
    // A function-local static is set up only once, even when threads race to make the first call.
    // Dividing by 100 turns nanoseconds into 100 ns ticks, truncating: 1,000,000,550 ns becomes
    // 10,000,005 ticks plus the offset.
    static const int64_t offset = Core::Bus::Message::currentTimestamp() - Drivers::steadyNowNs() / 100;
    return steadyNs / 100 + offset;
}

std::optional<Core::Bus::Message> messageFromHardwareFrame(const Drivers::BaseMessage& frame,
                                                           Core::Hardware::CanBusHealth& health)
{
    using Core::Bus::Message;
    using Core::Bus::Protocol;
    const Core::Bus::FrameId identifier(frame.id, frame.isExtended);
    const bool isLin = frame.type == Drivers::FrameType::Lin;
    const int64_t time = steadyToMessageTime(frame.timestamp);
    // Health times use the driver's steady clock in whole milliseconds, not wall-clock time:
    // 2,500,000 ns gives 2.
    const int64_t timeMs = frame.timestamp / 1000000;

    // The payload is copied so that it can be cut to 255 bytes before it is moved into the
    // message.
    std::vector<uint8_t> bytes = frame.data;
    if (bytes.size() > 0xFF)
        bytes.resize(0xFF); // the length field of a received frame is one byte wide
    Message message(identifier, frameName(isLin ? "LIN_" : "CAN_", frame.id), isLin ? Protocol::LIN : Protocol::CAN,
                    std::move(bytes), time);
    message.direction = frame.isTx ? Message::kDirectionTx : Message::kDirectionRx;
    message.remote = frame.isRemote;

    if (!isLin) {
        // The cast is null for a frame that is not a CANMessage. The FD flags then keep their
        // defaults, and only frame.isError can send the frame down the error path.
        const auto* can = dynamic_cast<const Drivers::CANMessage*>(&frame);
        const bool errorFrame = can != nullptr && can->isErrorFrame;
        if (can != nullptr) {
            message.fd = can->isFD;
            // Bit-rate switch and error-state indicator only exist on CAN FD frames, so they stay
            // false on classic frames even if the driver set them.
            message.brs = can->isFD && can->isBRS;
            message.esi = can->isFD && can->isESI;
        }
        if (frame.isError || errorFrame) {
            const auto info = Core::Hardware::CanErrorInfo::fromDeviceStatus(frame.id, frame.data);
            // The health is updated before the count is checked, so pure state reports still move
            // the channel's bus state.
            health.applyErrorInfo(frame.channel, info, timeMs);
            if (info.errorFrameCount == 0)
                return std::nullopt; // a state report only
            // The error message has identifier 0 and carries the encoded error info as its
            // payload. It takes its channel here because it returns before the shared assignment
            // below.
            Message error(Core::Bus::FrameId(0, false), "ErrorFrame", Protocol::CAN, info.encode(), time);
            error.frameKind = Message::kFrameCanError;
            error.channel = frame.channel;
            return error;
        }
        // Only frames from the bus count as activity; transmitted echoes do not.
        if (!frame.isTx)
            health.noteFrame(frame.channel, timeMs);
    } else if (const auto* lin = dynamic_cast<const Drivers::LINMessage*>(&frame)) {
        if (frame.isError)
            message.frameKind = lin->noResponse ? Message::kFrameLinNoResponse : Message::kFrameLinChecksumError;
        message.enhancedChecksum = lin->enhancedChecksum;
        message.linBaudRate = lin->baudRate;
    } else if (frame.isError) {
        message.frameKind = Message::kFrameLinChecksumError;
    }
    message.channel = frame.channel;
    return message;
}

std::shared_ptr<Drivers::BaseMessage> driverFrameFromMessage(const Core::Bus::Message& message,
                                                             const Core::Models::Project* project)
{
    if (message.protocol() == Core::Bus::Protocol::LIN) {
        auto lin = std::make_shared<Drivers::LINMessage>(message.id(), message.channel, message.data());
        lin->isPublisher = !message.remote;
        // LIN identifiers have six bits, so any higher bits are masked off: 0x7C becomes 0x3C.
        const uint8_t linId = static_cast<uint8_t>(message.id() & 0x3F);
        // Enhanced is the default; classic is used only when a project is open and it lists this
        // identifier on this channel.
        lin->enhancedChecksum =
            project == nullptr || !project->usesClassicChecksum(linId, Core::Models::channelName(true, message.channel));
        return lin;
    }
    auto can = std::make_shared<Drivers::CANMessage>(message.id(), message.channel, message.data(), message.fd);
    can->isExtended = message.extended();
    can->isRemote = message.remote;
    can->isFD = message.fd;
    can->isBRS = message.brs;
    can->type = message.fd ? Drivers::FrameType::CanFd : Drivers::FrameType::Can20A;
    return can;
}

} // namespace GUI::MainWindow
