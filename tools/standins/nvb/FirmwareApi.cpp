// Firmware transfer to the interface, and the interface's restart into the new firmware.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <algorithm>

using namespace NvbStandin;

using ProgressCallback = void (*)(uint32_t done, uint32_t total, void* user);

namespace {

constexpr uint32_t kPackageMagic = 0x96F3B83D;
constexpr uint32_t kSmallestPackage = 32;
constexpr uint32_t kProgressSteps = 4;

uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// What the interface's boot loader checks before it takes a package: the magic, and the
// hardware generation in byte 4 (0: any) against its own.
uint32_t packageStatus(const uint8_t* package, uint32_t size, const Device& device)
{
    if (!package || size < kSmallestPackage || le32(package) != kPackageMagic)
        return Status::DataMismatch;
    if (package[4] != 0 && package[4] != device.hardware[0])
        return Status::WrongHardware;
    return Status::Ok;
}

void reportProgress(ProgressCallback progress, void* user, uint32_t size, uint32_t steps)
{
    for (uint32_t step = 1; step <= steps && progress; ++step)
        progress(static_cast<uint32_t>(uint64_t{size} * step / kProgressSteps), size, user);
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_update_firmware(const char* id, const uint8_t* package, uint32_t size,
                                                     ProgressCallback progress, void* user)
{
    if (auto forced = Call("update_firmware").text(id).num(size).num(progress ? 1 : 0).forced())
        return *forced;
    World& world = World::get();
    std::optional<FirmwareFailure> failure;
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        world.settleRestartLocked();
        const auto device = world.findDevice(id);
        if (!device)
            return Status::NoDevice;
        if (world.deviceInUse(*device) || world.restart)
            return Status::DeviceInUse;
        if (const uint32_t status = packageStatus(package, size, world.devices[static_cast<size_t>(*device)]))
            return status;
        failure = world.firmwareFailure;
        world.firmwareFailure.reset();
    }
    // The transfer is reported in four steps, on the caller's thread and without the lock, as
    // the host may call back into the library.
    if (failure) {
        reportProgress(progress, user, size, std::min(failure->steps, kProgressSteps));
        return failure->status;
    }
    reportProgress(progress, user, size, kProgressSteps);

    std::lock_guard<std::mutex> lock(world.mutex);
    const auto device = world.findDevice(id);
    if (!device)
        return Status::NoDevice;
    // The interface runs the package's version from now on; the patch has one byte on the device.
    const std::array<uint8_t, 3> firmware{package[20], package[21], package[22]};
    if (world.restartDropMs == kNever) {
        // Restarted faster than the host can see it go.
        world.devices[static_cast<size_t>(*device)].firmware = firmware;
        return Status::Ok;
    }
    FirmwareRestart restart;
    restart.index = *device;
    restart.firmware = firmware;
    restart.dropAtMs = world.restartNowMs() + world.restartDropMs;
    world.restart = restart;
    return Status::Ok;
}

NVB_EXPORT void tarvo_standin_nvb_set_firmware_restart(uint32_t stayMs, uint32_t awayMs)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.restartDropMs = stayMs == UINT32_MAX ? kNever : int64_t{stayMs};
    world.restartAwayMs = awayMs == UINT32_MAX ? kNever : int64_t{awayMs};
}

NVB_EXPORT void tarvo_standin_nvb_fail_firmware_update(uint32_t status, uint32_t steps)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.firmwareFailure = FirmwareFailure{status, steps};
}

NVB_EXPORT void tarvo_standin_nvb_pass_time(uint32_t ms)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.passedMs += ms;
    world.settleRestartLocked();
}
