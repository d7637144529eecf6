/*
 * cloneMessage copies a frame into a new shared frame of its own dynamic type, trying CANMessage
 * first, then LINMessage, and otherwise copying only the BaseMessage fields.
 */
#include "drivers/interface/BaseMessage.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

namespace Drivers {

std::shared_ptr<BaseMessage> cloneMessage(const BaseMessage& frame)
{
    if (const auto* can = dynamic_cast<const CANMessage*>(&frame))
        return std::make_shared<CANMessage>(*can);
    if (const auto* lin = dynamic_cast<const LINMessage*>(&frame))
        return std::make_shared<LINMessage>(*lin);
    return std::make_shared<BaseMessage>(frame);
}

} // namespace Drivers
