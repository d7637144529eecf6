// CAN error reports: any frame an interface delivers decodes to a report whose own 8-byte
// payload reads back as the same report, and any stored payload reads without harm.

#include "core/hardware/CanErrorInfo.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

using Core::Hardware::CanErrorInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Bytes in(data, size);
    const uint32_t frameId = in.u32();
    const auto rest = in.rest();
    const std::vector<uint8_t> bytes(rest.begin(), rest.end());

    const CanErrorInfo fromDevice = CanErrorInfo::fromDeviceStatus(frameId, bytes);
    if (CanErrorInfo::decode(fromDevice.encode()) != fromDevice)
        Fuzz::fail("a device error report does not survive its own payload");

    const CanErrorInfo stored = CanErrorInfo::decode(bytes);
    const std::vector<uint8_t> again = stored.encode();
    if (again.size() != CanErrorInfo::kPayloadSize || CanErrorInfo::decode(again) != stored)
        Fuzz::fail("a stored error payload does not read back as itself");
    return 0;
}
