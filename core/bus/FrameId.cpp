/*
 * Builds a checked bus identifier: the constructor stores both values, then check throws
 * invalid_argument naming the exceeded width limit.
 */
#include "core/bus/FrameId.h"

#include <stdexcept>

namespace Core::Bus {

FrameId::FrameId(uint32_t identifier, bool isExtended) : id(identifier), extended(isExtended)
{
    check(identifier, isExtended);
}

void FrameId::check(uint32_t id, bool extended)
{
    if (isValid(id, extended))
        return;
    if (extended)
        throw std::invalid_argument("Extended frame ID exceeds 29-bit limit");
    throw std::invalid_argument("Standard frame ID exceeds 11-bit limit");
}

} // namespace Core::Bus
