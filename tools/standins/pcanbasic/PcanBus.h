#pragma once

// The emulated PEAK hardware: up to eight USB and four PCI channels, all on one CAN bus. A frame
// written on one initialised channel arrives in the receive queue of every other initialised
// channel (CAN FD frames only where the channel was opened for CAN FD) and, with echo frames
// allowed, comes back on the sending channel marked as echo. A registered receive notification
// (an eventfd on this platform, where the Windows library takes an event) is signalled whenever
// a channel's queue gets something to read.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace PcanStandin {

// Status codes as PCAN-Basic defines them; 0 is success.
namespace Status {
constexpr uint32_t Ok = 0;
constexpr uint32_t XmtFull = 0x1;
constexpr uint32_t BusLight = 0x4;
constexpr uint32_t BusHeavy = 0x8;
constexpr uint32_t BusOff = 0x10;
constexpr uint32_t QrcvEmpty = 0x20;
constexpr uint32_t QOverrun = 0x40;
constexpr uint32_t HwInUse = 0x400;
constexpr uint32_t IllHw = 0x1400;
constexpr uint32_t IllParamType = 0x4000;
constexpr uint32_t IllParamVal = 0x8000;
constexpr uint32_t Initialize = 0x4000000;
constexpr uint32_t IllOperation = 0x8000000;
} // namespace Status

// English text of a single status code, or null when the library has none.
const char* statusText(uint32_t status);

namespace MsgType {
constexpr uint8_t Rtr = 0x01;
constexpr uint8_t Extended = 0x02;
constexpr uint8_t Fd = 0x04;
constexpr uint8_t Brs = 0x08;
constexpr uint8_t Esi = 0x10;
constexpr uint8_t Echo = 0x20;
constexpr uint8_t ErrFrame = 0x40;
constexpr uint8_t Status = 0x80;
} // namespace MsgType

namespace Parameter {
constexpr uint8_t ApiVersion = 5;
constexpr uint8_t ReceiveEvent = 3;
constexpr uint8_t HardwareName = 0x0E;
constexpr uint8_t AllowErrorFrames = 0x20;
constexpr uint8_t AllowEchoFrames = 0x2C;
} // namespace Parameter

// Bytes of the length code of a CAN FD frame (ISO 11898-1).
uint8_t dlcToLength(uint8_t dlc);

struct Frame {
    uint32_t id = 0;
    uint8_t msgType = 0;
    uint8_t dlc = 0;
    uint8_t data[64] = {};
    uint64_t timestampUs = 0;
    // A queued read status: the read answers it without a frame.
    uint32_t status = 0;
};

struct Channel {
    uint8_t state = 0; // TarvoStandinPcanChannelState
    std::string name;
    bool initialised = false;
    bool fd = false;
    uint32_t busStatus = 0;
    bool echo = false;
    int eventFd = -1;
    bool overrun = false;
    std::deque<Frame> queue;
};

class Bus {
public:
    static Bus& get();

    void reset(uint32_t usbChannels);
    // The channel record for a handle the library knows (USB 0x51-0x58, PCI 0x41-0x44), or null.
    Channel* channelLocked(uint16_t handle);
    // Queues a frame (or status) for the host and signals the channel's notification.
    void pushLocked(Channel& channel, const Frame& frame);
    // Signals the channel's receive notification, when one is registered.
    static void notifyLocked(Channel& channel);
    // A frame written on `from`: to every other initialised channel, and back as echo.
    void transmitLocked(uint16_t from, const Frame& frame);
    // The interface's clock in microseconds.
    uint64_t nowUs() const;

    std::map<uint8_t, uint32_t> refusedParameters;
    std::mutex mutex;

private:
    // Power-on state: one USB channel present.
    Bus() { reset(1); }

    std::map<uint16_t, Channel> m_channels;
};

// Frames a queue holds before it overruns (the overrun is answered by the next read).
constexpr size_t kQueueCapacity = 32768;

} // namespace PcanStandin
