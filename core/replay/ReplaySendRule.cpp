/*
 * Decides which loaded frames a replay may put on the bus and builds the copy it sends.
 * replayCopyToSend rejects a frame at the first failing test (not CAN, error flags, unsendable
 * length, transmitted while skipping those, identifier filter, unmapped channel) and otherwise
 * returns a new frame, leaving the loaded one unchanged so it can be sent again.
 */
#include "core/replay/ReplaySendRule.h"

#include "drivers/interface/CANMessage.h"

namespace Core::Services {

bool sendableCanLength(std::size_t length, bool fd)
{
    if (length <= 8)
        return true;
    if (!fd)
        return false;
    // Above 8 bytes an FD frame can only carry these sizes; 10 bytes, for example, is refused.
    switch (length) {
    case 12: case 16: case 20: case 24: case 32: case 48: case 64: return true;
    default: return false;
    }
}

std::shared_ptr<Drivers::CANMessage> replayCopyToSend(const Drivers::BaseMessage* message,
                                                      const ReplaySendFilter& filter, int64_t nowNs)
{
    const auto* can = dynamic_cast<const Drivers::CANMessage*>(message);
    if (!can || can->isError || can->isErrorFrame || !sendableCanLength(can->data.size(), can->isFD))
        return nullptr;
    if (filter.skipTx && can->isTx)
        return nullptr;
    const ReplayIdFilter& ids = filter.idFilter;
    // Mode 1 passes only listed identifiers, mode 2 drops listed ones, and any other mode passes
    // every identifier.
    if ((ids.mode == 1 && !ids.contains(can->id)) || (ids.mode == 2 && ids.contains(can->id)))
        return nullptr;
    const auto target = filter.channelMap.find(can->channel);
    // A target a frame's channel byte cannot hold would land on another channel.
    if (target == filter.channelMap.end() || target->second < 0 || target->second > 0xFF)
        return nullptr;

    auto copy = std::make_shared<Drivers::CANMessage>(*can);
    copy->channel = static_cast<uint8_t>(target->second);
    copy->isTx = false;
    copy->isESI = false;
    copy->timestamp = nowNs;
    if (copy->isFD)
        copy->type = Drivers::FrameType::CanFd;
    return copy;
}

} // namespace Core::Services
