/*
 * Implements the shared state of the emulated PCAN channels. One process-wide Bus holds a map of
 * Channel records keyed by handle, guarded by a single mutex, and every method whose name ends in
 * Locked expects the caller to hold that mutex already. A frame reaches a channel through
 * pushLocked, either straight from a test injection or through transmitLocked, which fans a sent
 * frame out over the channel map. pushLocked bounds each queue and then signals the channel's
 * eventfd through notifyLocked. The status-text and length-code helpers are free functions that
 * touch no shared state.
 */
#include "PcanBus.h"

#include "PcanStandinTesting.h"

#include <chrono>

#include <unistd.h>

namespace PcanStandin {

// Only single codes have text: a combined value such as BusLight|BusOff (0x14) falls to the
// default and yields null.
const char* statusText(uint32_t status)
{
    switch (status) {
    case Status::Ok: return "No error";
    case Status::XmtFull: return "The transmit buffer of the CAN controller is full";
    case Status::BusLight: return "Bus error: an error counter reached the warning limit";
    case Status::BusHeavy: return "Bus error: an error counter reached the error-passive limit";
    case Status::BusOff: return "Bus error: the CAN controller is bus-off";
    case Status::QrcvEmpty: return "The receive queue is empty";
    case Status::QOverrun: return "The receive queue overran: frames were lost";
    case Status::HwInUse: return "The channel is in use by another application";
    case Status::IllHw: return "No hardware on this channel";
    case Status::IllParamType: return "Unknown parameter";
    case Status::IllParamVal: return "Invalid parameter value";
    case Status::Initialize: return "The channel is not initialised";
    case Status::IllOperation: return "Invalid operation";
    default: return nullptr;
    }
}

uint8_t dlcToLength(uint8_t dlc)
{
    static const uint8_t lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    // The mask keeps any byte in range of the table; for example dlc 9 gives 12 bytes, 15 gives
    // 64, and 0x1F is treated as 15.
    return lengths[dlc & 0x0F];
}

Bus& Bus::get()
{
    static Bus bus;
    return bus;
}

void Bus::reset(uint32_t usbChannels)
{
    // Takes the lock itself, so callers must not hold it; the private constructor relies on this
    // to build the power-on state.
    std::lock_guard<std::mutex> lock(mutex);
    m_channels.clear();
    refusedParameters.clear();
    // All twelve known handles get a default record, which is absent with no name, so
    // channelLocked finds them even when no hardware is present.
    for (uint16_t n = 1; n <= 8; ++n)
        m_channels[static_cast<uint16_t>(0x50 + n)] = Channel{};
    for (uint16_t n = 1; n <= 4; ++n)
        m_channels[static_cast<uint16_t>(0x40 + n)] = Channel{};
    // Only the first USB channels are marked present, capped at eight; for example, usbChannels 3
    // fills 0x51 to 0x53 and a request for 20 fills all eight.
    for (uint32_t n = 1; n <= usbChannels && n <= 8; ++n) {
        Channel& channel = m_channels[static_cast<uint16_t>(0x50 + n)];
        channel.state = TarvoPcanPresent;
        channel.name = "PCAN-USB FD";
    }
}

Channel* Bus::channelLocked(uint16_t handle)
{
    // Handles outside the twelve created by reset give null. Callers turn that into their own
    // status or simply ignore it.
    auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : &it->second;
}

void Bus::pushLocked(Channel& channel, const Frame& frame)
{
    // At capacity the frame is dropped and only the overrun flag records the loss. No notification
    // is sent, because nothing new became readable.
    if (channel.queue.size() >= kQueueCapacity) {
        channel.overrun = true;
        return;
    }
    channel.queue.push_back(frame);
    notifyLocked(channel);
}

void Bus::notifyLocked(Channel& channel)
{
    if (channel.eventFd < 0)
        return;
    const uint64_t one = 1;
    // An eventfd only refuses when its counter would overflow; the host reads it long before.
    [[maybe_unused]] const ssize_t written = ::write(channel.eventFd, &one, sizeof(one));
}

void Bus::transmitLocked(uint16_t from, const Frame& frame)
{
    // The map is walked in handle order, so receivers get the frame in that order. The sending
    // channel is skipped like any other when it is not initialised.
    for (auto& [handle, channel] : m_channels) {
        if (!channel.initialised)
            continue;
        if (handle == from) {
            if (channel.echo) {
                Frame echo = frame;
                echo.msgType |= MsgType::Echo;
                pushLocked(channel, echo);
            }
        } else if (channel.fd || !(frame.msgType & MsgType::Fd)) {
            pushLocked(channel, frame);
        }
    }
}

uint64_t Bus::nowUs() const
{
    // Uses a monotonic clock measured from its own epoch rather than wall-clock time, so values
    // are only comparable with each other.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace PcanStandin
