#pragma once

// The emulated interfaces and everything attached to them: one state for the whole process,
// as a device library has. Library channels 1-16 are CAN channels, 17-32 LIN channels; a
// channel number names one channel of one interface at a time. The CAN channels of one
// interface share one bus (a frame written on one arrives on the others), and so do its LIN
// channels.
//
// Lock order: the world's mutex, then a channel's queue lock or the clock's lock. The world's
// mutex is never held while a channel's delivery thread is joined or the host is called.

#include "Channel.h"
#include "DeviceClock.h"

#include <array>
#include <climits>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NvbStandin {

constexpr uint8_t kFirstCan = 1;
constexpr uint8_t kFirstLin = 17;
constexpr uint8_t kChannelsPerKind = 16;
constexpr size_t kChannelSlots = 33; // index = library channel number; 0 unused

// The interface's capacities reported by item 50.
constexpr uint8_t kPeriodicSlotsPerChannel = 16;
constexpr uint8_t kAutoResponseSlots = 16;
constexpr uint8_t kLargestSchedule = 32;

struct Device {
    std::string id;
    std::string serial;
    uint8_t canChannels = 2;
    uint8_t linChannels = 2;
    bool canFd = true;
    bool forcedUnavailable = false; // as if another program had it open
    bool probed = false;            // opened by query_device until close_device
    std::array<uint8_t, 3> firmware{1, 4, 2};
    std::array<uint8_t, 3> hardware{2, 0, 0};
    // Answers of LIN slave nodes on the interface's LIN bus, by frame identifier.
    std::map<uint8_t, std::vector<uint8_t>> slaveResponses;
};

struct PeriodicSlot {
    std::array<uint8_t, kCanFrameSize> frame{};
    uint32_t periodUs = 0;
    uint32_t repeatCount = 0; // 0: until cleared
    uint32_t sent = 0;
    bool active = false;
    uint64_t generation = 0;
};

struct AutoResponseSlot {
    std::array<uint8_t, kAutoResponseSize> record{};
    uint32_t matched = 0;
    uint32_t responses = 0;
    uint32_t maxLatencyUs = 0;
    uint64_t generation = 0;
};

struct ScheduleCounters {
    uint32_t headersSent = 0;
    uint32_t late = 0;
    uint32_t maxLateUs = 0;
    uint32_t noResponse = 0;
    uint32_t inserted = 0;
};

// An answer a test queued for the next UDS request on a channel, in place of the emulated ECU's.
struct UdsReply {
    std::vector<uint8_t> bytes;
    uint32_t status = 0;
    // How long the ECU keeps answering "response pending" (7F service 78) before this answer;
    // the interface waits that long without passing those answers on.
    uint32_t pendingMs = 0;
};

// An interface restarting after a firmware update: it stays on USB for a while, is then gone
// from the enumeration for a while, and comes back running the new firmware.
struct FirmwareRestart {
    int index = 0;                 // its place among the attached interfaces
    std::array<uint8_t, 3> firmware{};
    int64_t dropAtMs = 0;          // kNever: it never drops off
    int64_t backAtMs = 0;          // set when it drops off; kNever: it never comes back
    bool away = false;
    Device device;                 // the interface while it is away
};

// How the next firmware update fails, as set by a test: after `steps` of the four progress
// reports the library answers `status`.
struct FirmwareFailure {
    uint32_t status = 0;
    uint32_t steps = 0;
};

constexpr int64_t kNever = INT64_MAX;

struct Schedule {
    std::vector<std::array<uint8_t, kScheduleEntrySize>> entries;
    bool running = false;
    size_t current = 0;
    uint32_t cycles = 0;
    ScheduleCounters total;
    std::vector<ScheduleCounters> perSlot;
    uint64_t generation = 0;
};

class World {
public:
    static World& get();
    ~World();

    int64_t nowUs() const { return clock.nowUs(); }

    // Under `mutex`.
    bool validCan(uint8_t ch) const { return ch >= kFirstCan && ch < kFirstCan + kChannelsPerKind; }
    bool validLin(uint8_t ch) const { return ch >= kFirstLin && ch < kFirstLin + kChannelsPerKind; }
    bool openCan(uint8_t ch) const { return validCan(ch) && channels[ch].open; }
    bool openLin(uint8_t ch) const { return validLin(ch) && channels[ch].open; }
    // Ok, or why `ch` is not an open CAN (LIN) channel: without and with the lock held.
    uint32_t canStatus(uint8_t ch);
    uint32_t linStatus(uint8_t ch);
    uint32_t canStatusLocked(uint8_t ch) const;
    uint32_t linStatusLocked(uint8_t ch) const;
    // Index of the interface with this id text; "0" or null: the first one.
    std::optional<int> findDevice(const char* id) const;
    bool deviceInUse(int device) const;
    // Opens a CAN channel on an interface (status code).
    uint32_t openCanChannel(int device, uint8_t ch, uint32_t bitrate, bool fd, uint32_t dataBitrate);
    // A frame the interface sends on `ch`: to the other CAN channels of its bus, and back to
    // `ch` flagged as sent when transmit echo is on.
    void transmitCanLocked(uint8_t ch, std::array<uint8_t, kCanFrameSize> frame, int64_t nowUs);
    // A frame from the bus arrives on `ch`: error-report gate, receive filter, automatic
    // responses, then delivery.
    void receiveCanLocked(uint8_t ch, const std::array<uint8_t, kCanFrameSize>& frame, int64_t nowUs,
                          const std::array<uint8_t, kTimestampSize>* time = nullptr);
    // A LIN header on the bus of `device` with its response: the master's `masterData` (none:
    // no response) or a slave's answer. Every open LIN channel of the interface sees the frame.
    // Returns true when someone responded.
    enum class Responder { Master, Slave };
    bool linFrameLocked(int device, uint8_t masterCh, uint8_t id, Responder responder,
                        const std::vector<uint8_t>* masterData, bool classic, int64_t nowUs);

    // Without `mutex`: closes a channel (waits for its delivery thread); false on that thread.
    bool closeChannel(uint8_t ch);
    // Power-on state with `deviceCount` default interfaces attached.
    void reset(uint32_t deviceCount);

    // Time of the firmware restarts in milliseconds: the device's time plus what tests moved it
    // on by, so a test's waits need not pass in real time.
    int64_t restartNowMs() const { return clock.nowUs() / 1000 + passedMs; }
    // Takes a restarting interface off the enumeration, or back onto it, when its time has come.
    // Under `mutex`; every function that enumerates or addresses interfaces calls it first.
    void settleRestartLocked();

    std::mutex mutex;
    DeviceClock clock{std::chrono::steady_clock::now()};
    std::vector<Device> devices;
    std::array<Channel, kChannelSlots> channels;
    std::array<uint8_t, 4> libraryVersion{3, 2, 1, 0};
    // Values tests put in place of what get_value would answer, by (channel, item).
    std::map<std::pair<uint8_t, uint32_t>, std::vector<uint8_t>> valueOverrides;
    // By (library channel, slot).
    std::map<std::pair<uint8_t, uint8_t>, PeriodicSlot> periodic;
    // By (interface, slot).
    std::map<std::pair<int, uint8_t>, AutoResponseSlot> autoResponses;
    // By LIN master channel.
    std::map<uint8_t, Schedule> schedules;
    // Per interface: stall recoveries and the last stall's length.
    std::map<int, std::array<uint32_t, 2>> stalls;
    // UDS settings by CAN channel.
    std::map<uint8_t, std::array<uint32_t, 12>> udsConfig;
    std::map<uint8_t, uint32_t> testerPresentMs;
    std::map<uint8_t, std::deque<UdsReply>> udsReplies;
    // Error texts tests put in place of the library's, written without a terminating NUL.
    std::map<uint32_t, std::string> errorTextOverrides;
    // Firmware update: the restart under way, how long an updated interface stays on USB and
    // how long it is then away (kNever: forever), the failure a test asked for, and the time
    // tests moved the restart on by.
    std::optional<FirmwareRestart> restart;
    int64_t restartDropMs = 0;
    int64_t restartAwayMs = 0;
    std::optional<FirmwareFailure> firmwareFailure;
    int64_t passedMs = 0;

private:
    World();
    void matchAutoResponsesLocked(uint8_t ch, const std::array<uint8_t, kCanFrameSize>& frame, int64_t nowUs);
};

// Clock keys of the jobs with a fixed identity.
inline uint64_t periodicKey(uint8_t ch, uint8_t slot)
{
    return (uint64_t{1} << 40) | (uint64_t{ch} << 8) | slot;
}

inline uint64_t scheduleKey(uint8_t ch)
{
    return (uint64_t{2} << 40) | ch;
}

inline uint64_t testerPresentKey(uint8_t ch)
{
    return (uint64_t{3} << 40) | ch;
}

// The protected identifier and the checksum of a LIN frame.
uint8_t linProtectedId(uint8_t id);
uint8_t linChecksum(uint8_t id, const uint8_t* data, size_t length, bool classic);

} // namespace NvbStandin
