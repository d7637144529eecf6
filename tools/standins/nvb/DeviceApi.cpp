// Interfaces attached, their identity and values, status and texts.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <algorithm>
#include <cstring>

using namespace NvbStandin;

namespace {

// Item 50: feature bits in byte 0 (periodic, auto-response, LIN schedule, device runs the
// schedule, CAN error frames), then the capacities.
std::vector<uint8_t> capabilities()
{
    std::vector<uint8_t> value(8, 0);
    value[0] = 0x01 | 0x02 | 0x20 | 0x40 | 0x80;
    value[4] = kPeriodicSlotsPerChannel;
    value[5] = kAutoResponseSlots;
    value[7] = kLargestSchedule;
    return value;
}

void copyText(char* field, size_t size, const std::string& text)
{
    // Cuts the text to size - 1 bytes and always ends it with a NUL, so size must be at least 1.
    // For example, a 70-character id in the 64-byte field keeps 63 characters and a NUL in byte
    // 63.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_get_device_count(uint32_t* count)
{
    // The call is journaled, and a status forced by the tests is checked before any argument
    // check, so even a null count can get the forced answer without anything being done.
    if (auto forced = Call("get_device_count").out(count).forced())
        return *forced;
    if (!count)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    // A pending firmware restart is brought up to date first, so the count reflects an interface
    // that has dropped off or come back.
    world.settleRestartLocked();
    *count = static_cast<uint32_t>(world.devices.size());
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_get_device_info(uint32_t index, uint8_t* info)
{
    if (auto forced = Call("get_device_info").num(index).out(info).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.settleRestartLocked();
    if (!info)
        return Status::InvalidParameter;
    if (index >= world.devices.size())
        return Status::NoDevice;
    const Device& device = world.devices[index];
    // Record layout: id in bytes 0-63, serial in bytes 64-255, availability in byte 256, CAN and
    // LIN channel counts in bytes 257 and 258. The memset leaves every byte not written as zero.
    std::memset(info, 0, kDeviceInfoSize);
    copyText(reinterpret_cast<char*>(info), 64, device.id);
    copyText(reinterpret_cast<char*>(info + 64), 192, device.serial);
    // An interface that is open (here or in another program) is not available to others.
    info[256] = world.deviceInUse(static_cast<int>(index)) ? 0 : 1;
    info[257] = device.canChannels;
    info[258] = device.linChannels;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_query_device(const char* id, uint8_t* details, uint64_t* features)
{
    if (auto forced = Call("query_device").text(id).out(details).out(features).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.settleRestartLocked();
    if (!details || !features)
        return Status::InvalidParameter;
    const auto index = world.findDevice(id);
    if (!index)
        return Status::NoDevice;
    if (world.deviceInUse(*index))
        return Status::DeviceInUse;
    Device& device = world.devices[static_cast<size_t>(*index)];
    // The probed mark stays until close_device is called with this id or with null.
    device.probed = true;
    // Details are 36 bytes: three firmware bytes at 0, channel counts at 32 and 33, and zeros
    // elsewhere. Features carry only bit 0x08, for CAN FD.
    std::memset(details, 0, 36);
    std::memcpy(details, device.firmware.data(), 3);
    details[32] = device.canChannels;
    details[33] = device.linChannels;
    *features = device.canFd ? 0x08 : 0;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_close_device(const char* id)
{
    if (auto forced = Call("close_device").text(id).forced())
        return *forced;
    World& world = World::get();
    std::vector<uint8_t> toClose;
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        world.settleRestartLocked();
        // A null id clears the probed mark on every interface and closes no channel.
        if (!id) {
            // Releases what queries opened; channels stay as they are.
            for (Device& device : world.devices)
                device.probed = false;
            return Status::Ok;
        }
        const auto index = world.findDevice(id);
        if (!index)
            return Status::NoDevice;
        world.devices[static_cast<size_t>(*index)].probed = false;
        // Closing a named interface closes every channel open on it, whoever opened them.
        for (const Channel& channel : world.channels) {
            if (channel.open && channel.device == *index)
                toClose.push_back(channel.number);
        }
    }
    // Channel numbers are collected under the lock and closed only after it is released, as
    // lin_uninitialize also calls closeChannel without holding the world's lock.
    for (uint8_t ch : toClose)
        world.closeChannel(ch);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_get_value(uint8_t ch, uint32_t item, void* buffer, uint32_t size)
{
    if (auto forced = Call("get_value").num(ch).num(item).out(buffer).num(size).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    world.settleRestartLocked();
    if (!buffer)
        return Status::InvalidParameter;
    if (world.devices.empty())
        return Status::NoDevice;
    // An open channel reads its own interface, and any other channel number reads interface 0. For
    // example, ch 200 with only a few channels falls back to device 0.
    const int device = ch < world.channels.size() && world.channels[ch].open ? world.channels[ch].device : 0;

    std::vector<uint8_t> value;
    // An override set by the tests for (ch, item) wins over every item, so it is answered even for
    // an invalid or closed channel and for an unknown item.
    auto overridden = world.valueOverrides.find({ch, item});
    if (overridden != world.valueOverrides.end()) {
        value = overridden->second;
    } else if (item == 41 || item == 42) {
        const auto& version = item == 41 ? world.devices[static_cast<size_t>(device)].firmware
                                         : world.devices[static_cast<size_t>(device)].hardware;
        value.assign(version.begin(), version.end());
    } else if (item == 50) {
        if (!world.validCan(ch) && !world.validLin(ch))
            return Status::InvalidChannel;
        value = capabilities();
    } else if (item == 51) {
        // Item 51 is 16 bytes: stall recoveries at 0, the last stall's length at 4, and at 8 the
        // frames dropped, summed over every open channel of the same interface. Bytes 12-15 stay
        // zero.
        if (!world.openCan(ch) && !world.openLin(ch))
            return Status::NotInitialized;
        value.assign(16, 0);
        const auto stall = world.stalls.find(device);
        if (stall != world.stalls.end()) {
            putU32(value.data(), stall->second[0]);
            putU32(value.data() + 4, stall->second[1]);
        }
        uint32_t dropped = 0;
        for (const Channel& channel : world.channels) {
            if (channel.open && channel.device == device)
                dropped += channel.dropped();
        }
        putU32(value.data() + 8, dropped);
    } else {
        return Status::InvalidParameter;
    }
    // Copies min(size, value size) bytes. A smaller buffer gets the first bytes only, for example
    // 4 of item 50's 8, and a larger one keeps its tail untouched.
    std::memcpy(buffer, value.data(), std::min<size_t>(size, value.size()));
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_get_status(uint8_t ch)
{
    if (auto forced = Call("get_status").num(ch).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (!world.validCan(ch) && !world.validLin(ch))
        return Status::InvalidChannel;
    // Unlike the other queries, get_status does not settle a pending restart and does not look at
    // the interface.
    return world.channels[ch].open ? Status::Ok : Status::NotInitialized;
}

NVB_EXPORT uint32_t tarvo_device_nvb_get_version(uint8_t* version)
{
    if (auto forced = Call("get_version").out(version).forced())
        return *forced;
    if (!version)
        return Status::InvalidParameter;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    std::memcpy(version, world.libraryVersion.data(), 4);
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_get_error_text(uint32_t status, uint32_t language, char* text)
{
    if (auto forced = Call("get_error_text").num(status).num(language).out(text).forced())
        return *forced;
    if (!text)
        return Status::InvalidParameter;
    {
        World& world = World::get();
        std::lock_guard<std::mutex> lock(world.mutex);
        auto it = world.errorTextOverrides.find(status);
        if (it != world.errorTextOverrides.end()) {
            // An override is copied as at most 256 raw bytes with no NUL added, so the host sees
            // exactly what the test set.
            std::memcpy(text, it->second.data(), std::min<size_t>(it->second.size(), 256));
            return Status::Ok;
        }
    }
    // One language only: every language number gets the English text.
    const char* known = statusText(status);
    // An unknown status gives an empty string as well as InvalidParameter.
    if (!known) {
        text[0] = '\0';
        return Status::InvalidParameter;
    }
    // With the NUL forced at index 255, text needs 256 bytes and holds at most 255 characters.
    std::strncpy(text, known, 255);
    text[255] = '\0';
    return Status::Ok;
}
