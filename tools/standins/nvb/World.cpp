/*
 * Holds the emulated world: one process-wide World with the device list, the channels and
 * per-channel state such as periodic slots, schedules, auto responses and UDS settings, all
 * guarded by its mutex. Methods ending in Locked expect the caller to hold that mutex, while
 * canStatus and linStatus take it themselves. A CAN frame sent on a channel reaches every other
 * open CAN channel of the same device through transmitCanLocked and receiveCanLocked, which
 * filters it and may schedule auto responses on the clock. A LIN header goes through
 * linFrameLocked to every open LIN channel of the device. closeChannel and reset remove state
 * under the lock, then cancel clock jobs and stop channels after releasing it.
 */
#include "World.h"

#include "Journal.h"
#include "Status.h"

#include <algorithm>
#include <cstring>

namespace NvbStandin {

namespace {
// An updated interface stays on USB for half a second, then is away for three.
constexpr int64_t kDefaultRestartDropMs = 500;
constexpr int64_t kDefaultRestartAwayMs = 3000;
} // namespace

World& World::get()
{
    // A function-local static, built on first use and shared by every API call.
    static World world;
    return world;
}

World::World()
{
    // Each channel learns its own index before reset(1) creates one default interface.
    for (size_t ch = 0; ch < channels.size(); ++ch)
        channels[ch].number = static_cast<uint8_t>(ch);
    reset(1);
}

World::~World()
{
    // Clock jobs are cancelled before the channels are stopped.
    clock.cancelAll();
    for (Channel& channel : channels)
        channel.stop();
}

// Index validity is checked before the open state, so a bad index reports InvalidChannel even
// though nothing is open.
uint32_t World::canStatusLocked(uint8_t ch) const
{
    if (!validCan(ch))
        return Status::InvalidChannel;
    return channels[ch].open ? Status::Ok : Status::NotInitialized;
}

uint32_t World::linStatusLocked(uint8_t ch) const
{
    if (!validLin(ch))
        return Status::InvalidChannel;
    return channels[ch].open ? Status::Ok : Status::NotInitialized;
}

uint32_t World::canStatus(uint8_t ch)
{
    std::lock_guard<std::mutex> lock(mutex);
    return canStatusLocked(ch);
}

uint32_t World::linStatus(uint8_t ch)
{
    std::lock_guard<std::mutex> lock(mutex);
    return linStatusLocked(ch);
}

// A null, empty or "0" id selects the first device. Any other id must match exactly. With no
// devices even "0" finds nothing.
std::optional<int> World::findDevice(const char* id) const
{
    if (devices.empty())
        return std::nullopt;
    if (!id || std::strcmp(id, "0") == 0 || id[0] == '\0')
        return 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].id == id)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// device must be a valid index into devices; it is not range-checked here.
bool World::deviceInUse(int device) const
{
    if (devices[static_cast<size_t>(device)].forcedUnavailable)
        return true;
    for (const Channel& channel : channels) {
        if (channel.open && channel.device == device)
            return true;
    }
    return false;
}

uint32_t World::openCanChannel(int device, uint8_t ch, uint32_t bitrate, bool fd, uint32_t dataBitrate)
{
    // The channel's offset from kFirstCan must be below the device's CAN channel count. For
    // example, a device with 2 CAN channels accepts only the first two CAN numbers.
    if (!validCan(ch) || ch - kFirstCan >= devices[static_cast<size_t>(device)].canChannels)
        return Status::InvalidChannel;
    if (channels[ch].open)
        return Status::AlreadyInitialized;
    // The nominal rate must be 1 to 1000000. With FD, the data rate must be 1 to 8000000, and the
    // device must support FD.
    if (bitrate == 0 || bitrate > 1000000 || (fd && (dataBitrate == 0 || dataBitrate > 8000000)))
        return Status::InvalidBitrate;
    if (fd && !devices[static_cast<size_t>(device)].canFd)
        return Status::NotSupportedByFirmware;
    Channel& channel = channels[ch];
    channel.open = true;
    channel.device = device;
    channel.bitrate = bitrate;
    channel.fd = fd;
    channel.dataBitrate = fd ? dataBitrate : 0;
    // Each open starts from default termination, filter, echo and error-report settings, so
    // nothing carries over from an earlier session.
    channel.terminator = false;
    channel.filterMode = 0;
    channel.filter.clear();
    channel.txEcho = false;
    channel.errorReport = false;
    channel.start();
    return Status::Ok;
}

bool World::closeChannel(uint8_t ch)
{
    if (ch >= channels.size())
        return true;
    Channel& channel = channels[ch];
    // Returns false when called from the channel's own delivery thread, and the channel stays
    // open. An out-of-range index counts as closed.
    if (channel.onDeliveryThread())
        return false;
    std::vector<uint64_t> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!channel.open)
            return true;
        channel.open = false;
        channel.device = -1;
        channel.publishers.clear();
        // Erases every periodic slot of this channel and remembers its clock key.
        for (auto it = periodic.begin(); it != periodic.end();) {
            if (it->first.first == ch) {
                jobs.push_back(periodicKey(ch, it->first.second));
                it = periodic.erase(it);
            } else {
                ++it;
            }
        }
        if (schedules.erase(ch) > 0)
            jobs.push_back(scheduleKey(ch));
        udsConfig.erase(ch);
        udsReplies.erase(ch);
        if (testerPresentMs.erase(ch) > 0)
            jobs.push_back(testerPresentKey(ch));
    }
    // Jobs are cancelled only after the lock is released, because their callbacks (sendPeriodic,
    // serveSlot, sendTesterPresent) lock the same mutex.
    for (uint64_t key : jobs)
        clock.cancel(key);
    channel.stop();
    return true;
}

void World::reset(uint32_t deviceCount)
{
    {
        // The first phase clears per-channel and per-feature state. Devices stay in place until
        // the clock and channels have stopped.
        std::lock_guard<std::mutex> lock(mutex);
        for (Channel& channel : channels) {
            channel.open = false;
            channel.device = -1;
            channel.publishers.clear();
        }
        periodic.clear();
        autoResponses.clear();
        schedules.clear();
        stalls.clear();
        udsConfig.clear();
        udsReplies.clear();
        errorTextOverrides.clear();
        testerPresentMs.clear();
        valueOverrides.clear();
    }
    clock.cancelAll();
    for (Channel& channel : channels)
        channel.stop();

    std::lock_guard<std::mutex> lock(mutex);
    devices.clear();
    // Example: deviceCount 2 gives ids "NVB-1" and "NVB-2" with serials "TNV240001" and
    // "TNV240002". deviceCount 0 leaves no devices.
    for (uint32_t i = 0; i < deviceCount; ++i) {
        Device device;
        device.id = "NVB-" + std::to_string(i + 1);
        device.serial = "TNV" + std::to_string(240001 + i);
        devices.push_back(device);
    }
    libraryVersion = {3, 2, 1, 0};
    restart.reset();
    restartDropMs = kDefaultRestartDropMs;
    restartAwayMs = kDefaultRestartAwayMs;
    firmwareFailure.reset();
    passedMs = 0;
    Journal::get().clearAll();
}

// Advances a pending restart by the restart clock, in up to two steps per call: drop at dropAtMs
// and return at backAtMs. Both can happen in one call if both times have passed.
void World::settleRestartLocked()
{
    if (!restart)
        return;
    const int64_t now = restartNowMs();
    if (!restart->away && now >= restart->dropAtMs) {
        // Off USB: the interfaces after it move up one place, and so do their open channels.
        const auto at = static_cast<size_t>(restart->index);
        // A restart whose index no longer names a device is abandoned.
        if (at >= devices.size()) {
            restart.reset();
            return;
        }
        restart->device = devices[at];
        devices.erase(devices.begin() + restart->index);
        for (Channel& channel : channels) {
            // Example: with devices [A, B, C] and B restarting, a channel open on C (index 2)
            // moves to 1. When B returns at index 1, that channel moves back to 2.
            if (channel.open && channel.device > restart->index)
                --channel.device;
        }
        restart->away = true;
        // With restartAwayMs equal to kNever, backAtMs is kNever as well.
        restart->backAtMs = restartAwayMs == kNever ? kNever : restart->dropAtMs + restartAwayMs;
    }
    if (restart->away && now >= restart->backAtMs) {
        // The device returns at its old index, clamped to the current list size. It carries the
        // firmware stored with the restart and is marked as not probed.
        const int at = std::min(restart->index, static_cast<int>(devices.size()));
        Device device = restart->device;
        device.firmware = restart->firmware;
        device.probed = false;
        devices.insert(devices.begin() + at, device);
        for (Channel& channel : channels) {
            if (channel.open && channel.device >= at)
                ++channel.device;
        }
        restart.reset();
    }
}

void World::transmitCanLocked(uint8_t ch, std::array<uint8_t, kCanFrameSize> frame, int64_t nowUs)
{
    const Channel& sender = channels[ch];
    // frame is a by-value copy, so clearing the echo and error bits leaves the caller's frame
    // unchanged.
    frame[4] = static_cast<uint8_t>(frame[4] & ~(CanFlag::Echo | CanFlag::Error));
    for (uint8_t other = kFirstCan; other < kFirstCan + kChannelsPerKind; ++other) {
        // Only open CAN channels of the sender's device receive the frame; the sender itself never
        // receives it as a normal frame.
        if (other != ch && channels[other].open && channels[other].device == sender.device)
            receiveCanLocked(other, frame, nowUs);
    }
    // With txEcho set, the sender gets its own frame back flagged as an echo, bypassing the filter
    // and auto responses.
    if (sender.txEcho) {
        RxItem echo;
        echo.frame = frame;
        echo.frame[4] = static_cast<uint8_t>(echo.frame[4] | CanFlag::Echo);
        echo.time = Channel::timestamp(nowUs);
        channels[ch].push(echo);
    }
}

namespace {

bool passesFilter(const Channel& channel, const std::array<uint8_t, kCanFrameSize>& frame)
{
    // Mode 0 passes everything, and error frames pass in any mode. Mode 1 keeps only listed ids,
    // and any other mode drops listed ids.
    if (channel.filterMode == 0 || (frame[4] & CanFlag::Error))
        return true;
    const uint32_t id = getU32(frame.data());
    const bool extended = (frame[4] & CanFlag::Extended) != 0;
    bool listed = false;
    for (const FilterRange& range : channel.filter) {
        // A range matches only frames of the same id kind. For example, a standard range
        // 0x100–0x1FF in mode 1 passes standard id 0x123 but not extended id 0x123.
        if (range.extended == extended && id >= range.first && id <= range.last) {
            listed = true;
            break;
        }
    }
    return channel.filterMode == 1 ? listed : !listed;
}

} // namespace

void World::receiveCanLocked(uint8_t ch, const std::array<uint8_t, kCanFrameSize>& frame, int64_t nowUs,
                             const std::array<uint8_t, kTimestampSize>* time)
{
    Channel& channel = channels[ch];
    if ((frame[4] & CanFlag::Error) && !channel.errorReport)
        return;
    if ((frame[4] & CanFlag::Fd) && !channel.fd)
        return; // a classic controller does not receive CAN FD frames
    if (!passesFilter(channel, frame))
        return;
    // Auto responses see only non-error frames that passed the filter.
    if (!(frame[4] & CanFlag::Error))
        matchAutoResponsesLocked(ch, frame, nowUs);
    RxItem item;
    item.frame = frame;
    item.time = time ? *time : Channel::timestamp(nowUs);
    channel.push(item);
}

void World::matchAutoResponsesLocked(uint8_t ch, const std::array<uint8_t, kCanFrameSize>& frame, int64_t nowUs)
{
    // Record layout as read here: byte 0 is the channel, bit 0x02 of byte 1 marks extended, byte 2
    // is the match length, 4–7 the id, 8–15 the mask, 16–23 the value, 24 the response channel,
    // 28–31 the delay in µs, and from 32 the response frame.
    const int device = channels[ch].device;
    const uint32_t id = getU32(frame.data());
    const bool extended = (frame[4] & CanFlag::Extended) != 0;
    const uint8_t length = frame[5];
    for (auto& [key, slot] : autoResponses) {
        const auto& r = slot.record;
        if (key.first != device || r[0] != ch || getU32(r.data() + 4) != id || ((r[1] & 0x02) != 0) != extended)
            continue;
        const uint8_t matchLength = r[2];
        if (length < matchLength)
            continue;
        bool matches = true;
        for (uint8_t i = 0; i < matchLength && matches; ++i)
            matches = (frame[6 + i] & r[8 + i]) == (r[16 + i] & r[8 + i]);
        if (!matches)
            continue;
        ++slot.matched;

        const uint8_t responseChannel = r[24];
        const uint32_t delayUs = getU32(r.data() + 28);
        std::array<uint8_t, kCanFrameSize> response{};
        std::memcpy(response.data(), r.data() + 32, kCanFrameSize);
        const uint8_t slotIndex = key.second;
        const uint64_t generation = slot.generation;
        const int64_t requestUs = nowUs;
        // Even an answer without delay goes through the clock, so answers never nest in the
        // frame that caused them.
        clock.schedule(clock.uniqueKey(), nowUs + delayUs,
                       [this, device, slotIndex, generation, responseChannel, response, requestUs](int64_t, int64_t now) {
                           // The callback runs later on the clock, so it takes the mutex itself
                           // and rechecks that the slot still has the same generation and that the
                           // response channel is open on the same device.
                           std::lock_guard<std::mutex> lock(mutex);
                           auto it = autoResponses.find({device, slotIndex});
                           if (it == autoResponses.end() || it->second.generation != generation ||
                               !openCan(responseChannel) || channels[responseChannel].device != device)
                               return int64_t{-1};
                           ++it->second.responses;
                           // Latency is measured from the request time. A request at 1000 answered
                           // at 1250 records 250.
                           const uint32_t latency = static_cast<uint32_t>(now - requestUs);
                           if (latency > it->second.maxLatencyUs)
                               it->second.maxLatencyUs = latency;
                           transmitCanLocked(responseChannel, response, now);
                           // -1 makes every answer a one-shot job.
                           return int64_t{-1};
                       });
    }
}

bool World::linFrameLocked(int device, uint8_t masterCh, uint8_t id, Responder who,
                           const std::vector<uint8_t>* masterData, bool classic, int64_t nowUs)
{
    id &= 0x3F;
    const std::vector<uint8_t>* response = who == Responder::Master ? masterData : nullptr;
    // responder stays -1 for a device-level answer or no answer, so no channel gets the SentHere
    // flag.
    int responder = response ? masterCh : -1;
    if (who == Responder::Slave) {
        // The first open, non-master LIN channel of the same device (lowest number) that publishes
        // the id answers. A master with null data never falls through to slaves.
        for (uint8_t ch = kFirstLin; ch < kFirstLin + kChannelsPerKind && !response; ++ch) {
            const Channel& slave = channels[ch];
            if (ch == masterCh || !slave.open || slave.device != device || slave.master)
                continue;
            auto pub = slave.publishers.find(id);
            if (pub != slave.publishers.end()) {
                response = &pub->second.data;
                responder = ch;
            }
        }
    }
    // Device-level answers set by tarvo_standin_nvb_set_lin_slave_response are used only when no
    // slave channel publishes the id.
    if (who == Responder::Slave && !response) {
        const auto& answers = devices[static_cast<size_t>(device)].slaveResponses;
        auto answer = answers.find(id);
        if (answer != answers.end())
            response = &answer->second;
    }

    std::array<uint8_t, kCanFrameSize> frame{};
    frame[0] = id;
    const bool diagnostic = id == 0x3C || id == 0x3D;
    // Diagnostic ids 0x3C and 0x3D always use the classic checksum.
    const bool useClassic = classic || diagnostic;
    if (response) {
        const size_t length = std::min<size_t>(response->size(), 8);
        frame[1] = static_cast<uint8_t>(length);
        std::memcpy(frame.data() + 2, response->data(), length);
        // Frame layout: byte 0 is the id, byte 1 the length (at most 8), bytes 2–9 the data, byte
        // 10 the checksum and byte 11 the flags.
        frame[10] = linChecksum(id, frame.data() + 2, length, useClassic);
        frame[11] = useClassic ? 0 : LinFlag::Enhanced;
    } else {
        frame[11] = LinFlag::NoResponse;
    }
    // Every open LIN channel of the device, the master included, receives the same frame.
    for (uint8_t ch = kFirstLin; ch < kFirstLin + kChannelsPerKind; ++ch) {
        Channel& channel = channels[ch];
        if (!channel.open || channel.device != device)
            continue;
        RxItem item;
        item.lin = true;
        item.frame = frame;
        if (static_cast<int>(ch) == responder)
            item.frame[11] = static_cast<uint8_t>(item.frame[11] | LinFlag::SentHere);
        item.time = Channel::timestamp(nowUs);
        channel.push(item);
    }
    return response != nullptr;
}

uint8_t linProtectedId(uint8_t id)
{
    const auto bit = [id](int n) { return (id >> n) & 1; };
    // Parity bits of the LIN protected id. For example, id 0x01 gives P0 = 1 and P1 = 1, so the
    // protected id is 0xC1, while 0x3C gives both bits 0 and stays 0x3C.
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return static_cast<uint8_t>((id & 0x3F) | (p0 << 6) | (p1 << 7));
}

uint8_t linChecksum(uint8_t id, const uint8_t* data, size_t length, bool classic)
{
    // The enhanced checksum starts from the protected id, and the classic one covers the data
    // only.
    unsigned sum = classic ? 0 : linProtectedId(id);
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
        // Subtracting 255 adds the carry back in. Classic data {0xFF, 0x02} sums to 0x101, which
        // becomes 0x02, and the inverted result is 0xFD.
        if (sum > 0xFF)
            sum -= 0xFF;
    }
    return static_cast<uint8_t>(~sum & 0xFF);
}

} // namespace NvbStandin
