/*
 * Loads a recorded log through the same import the monitor uses and turns each imported bus
 * message into a driver frame with its time in the log. loadReplayLog reads the file, copies the
 * import's refusal, version and damage position, converts the stated start time from 100 ns ticks
 * to nanoseconds, builds one ReplayFrame per message through driverFrameFromMessage, and sorts the
 * frames by time only when asked and when they are out of order.
 */
#include "core/replay/ReplayLog.h"

#include "core/logfiles/LogImport.h"
#include "core/logfiles/LogRecorder.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Core::Services {

using Core::Bus::Message;

std::shared_ptr<Drivers::BaseMessage> driverFrameFromMessage(const Message& message, int64_t timestampNs)
{
    // Every LIN frame kind other than ordinary, the no-response kind included, counts as an error
    // with an invalid checksum.
    if (message.protocol() == Core::Bus::Protocol::LIN) {
        auto lin = std::make_shared<Drivers::LINMessage>(message.id(), message.channel, message.data());
        lin->isTx = message.direction == Message::kDirectionTx;
        lin->enhancedChecksum = message.enhancedChecksum;
        lin->baudRate = message.linBaudRate;
        lin->noResponse = message.frameKind == Message::kFrameLinNoResponse;
        lin->checksumValid = message.frameKind == Message::kFrameOrdinary;
        lin->isError = message.frameKind != Message::kFrameOrdinary;
        lin->timestamp = timestampNs;
        return lin;
    }
    auto can = std::make_shared<Drivers::CANMessage>(message.id(), message.channel, message.data(), message.fd);
    can->isExtended = message.extended();
    // Only a classic frame with an extended identifier gets the 2.0B type; any other frame keeps
    // the type its constructor gave it.
    if (!message.fd && message.extended())
        can->type = Drivers::FrameType::Can20B;
    can->isRemote = message.remote;
    // Bit rate switch and error state are FD-only bits, so a classic frame never carries them even
    // if the message has them set.
    can->isBRS = message.fd && message.brs;
    can->isESI = message.fd && message.esi;
    can->isTx = message.direction == Message::kDirectionTx;
    if (message.frameKind == Message::kFrameCanError) {
        can->isErrorFrame = true;
        can->isError = true;
    }
    can->timestamp = timestampNs;
    return can;
}

ReplayLog loadReplayLog(const std::string& path, bool sortByTime)
{
    ReplayLog log;
    Core::LogFiles::LogImport imported = LogRecorder::importLog(path);
    log.refusal = imported.refusal;
    log.version = imported.version;
    if (!imported.opened) {
        log.error = "cannot read file " + path;
        return log;
    }
    log.ok = true;
    log.damagedAt = imported.damagedAt;
    // Nanoseconds since 1970 reach only to the year 2262; a later start is as good as none.
    if (imported.hasStartTime && imported.timeBase > 0 && imported.timeBase <= INT64_MAX / 100)
        log.startTimeNs = imported.timeBase * 100;
    log.frames.reserve(imported.messages.size());
    // Imported timestamps count 100 ns ticks: 15,000,000 ticks after the time base give 1.5 s and
    // a driver time stamp of 1,500,000,000 ns. A message before the time base gets a negative
    // time.
    for (const Message& message : imported.messages) {
        // Exact in ticks first: a double of the absolute time would lose the microseconds.
        const double timeS = static_cast<double>(message.timestamp - imported.timeBase) / 1e7;
        log.frames.push_back(ReplayFrame {timeS, driverFrameFromMessage(message, std::llround(timeS * 1e9))});
    }
    // Drops the imported messages, since every frame has been built from them.
    imported.messages = {};
    const auto earlier = [](const ReplayFrame& a, const ReplayFrame& b) { return a.timeS < b.timeS; };
    // The check avoids the sort and the log line for a file already in order; the stable sort
    // keeps frames of equal time in file order.
    if (sortByTime && !std::is_sorted(log.frames.begin(), log.frames.end(), earlier)) {
        std::stable_sort(log.frames.begin(), log.frames.end(), earlier);
        LogManager::getInstance().info("ReplayLog: frames of " + path + " were not in time order and were sorted");
    }
    return log;
}

} // namespace Core::Services
