/*
 * Names a frame type's bus with function-local static strings, so callers get a reference and no
 * string is built.
 */
#include "core/hardware/FrameEvents.h"

namespace Core::Hardware {

const std::string& frameBusName(uint8_t frameType)
{
    static const std::string can = "CAN";
    static const std::string lin = "LIN";
    static const std::string none;
    if (frameType <= 2)
        return can;
    if (frameType <= 5)
        return lin;
    return none;
}

} // namespace Core::Hardware
