/*
 * Lists the UDS services whose second byte is a sub-function that can carry the
 * suppress-positive-response bit.
 */
#include "core/diagnostics/DiagBackend.h"

namespace Drivers {

bool udsServiceHasSubFunction(uint8_t service)
{
    switch (service) {
    case 0x10:
    case 0x11:
    case 0x19:
    case 0x27:
    case 0x28:
    case 0x31:
    case 0x3E:
    case 0x85: return true;
    default: return false;
    }
}

} // namespace Drivers
