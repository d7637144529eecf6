// Firmware transfer to the interface.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

using namespace NvbStandin;

using ProgressCallback = void (*)(uint32_t done, uint32_t total, void* user);

NVB_EXPORT uint32_t tarvo_device_nvb_update_firmware(const char* id, const uint8_t* package, uint32_t size,
                                                     ProgressCallback progress, void* user)
{
    if (auto forced = Call("update_firmware").text(id).num(size).num(progress ? 1 : 0).forced())
        return *forced;
    World& world = World::get();
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        const auto device = world.findDevice(id);
        if (!device)
            return Status::NoDevice;
        if (world.deviceInUse(*device))
            return Status::DeviceInUse;
    }
    // The smallest package holds a header and a trailer.
    if (!package || size < 32)
        return Status::DataMismatch;
    // The transfer is reported in four steps, on the caller's thread.
    for (uint32_t step = 1; step <= 4 && progress; ++step)
        progress(static_cast<uint32_t>(static_cast<uint64_t>(size) * step / 4), size, user);
    return Status::Ok;
}
