// UDS transport run by the interface: addressing per channel, one request at a time, and the
// keep-alive. The emulated ECU answers the common services positively by echoing the
// request's parameters and anything else with "service not supported"; tests may queue other
// answers (tarvo_standin_nvb_queue_uds_reply). While a keep-alive is set the interface sends
// tester present (3E 80) on the bus by itself.

#include "Export.h"
#include "Journal.h"
#include "Status.h"
#include "World.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

using namespace NvbStandin;

namespace {

bool supportedService(uint8_t service)
{
    static constexpr uint8_t kServices[] = {0x10, 0x11, 0x14, 0x19, 0x22, 0x27, 0x28,
                                            0x2E, 0x31, 0x34, 0x36, 0x37, 0x3E, 0x85};
    return std::find(std::begin(kServices), std::end(kServices), service) != std::end(kServices);
}

// Indexes of the addressing table.
namespace Uds {
constexpr size_t RequestId = 0;
constexpr size_t FunctionalId = 2;
constexpr size_t Extended = 3;
constexpr size_t Padding = 6;
constexpr size_t PadByte = 7;
} // namespace Uds

// Tester present as one single frame, to the functional id when there is one.
std::array<uint8_t, kCanFrameSize> testerPresentFrame(const std::array<uint32_t, 12>& config)
{
    std::array<uint8_t, kCanFrameSize> frame{};
    putU32(frame.data(), config[Uds::FunctionalId] != 0 ? config[Uds::FunctionalId] : config[Uds::RequestId]);
    frame[4] = config[Uds::Extended] ? CanFlag::Extended : 0;
    const uint8_t payload[] = {0x02, 0x3E, 0x80};
    frame[5] = config[Uds::Padding] ? 8 : sizeof(payload);
    std::fill(frame.begin() + 6, frame.begin() + 6 + frame[5], static_cast<uint8_t>(config[Uds::PadByte]));
    std::memcpy(frame.data() + 6, payload, sizeof(payload));
    return frame;
}

// One keep-alive frame at its due time; -1 once the keep-alive was changed or the channel closed.
int64_t sendTesterPresent(uint8_t ch, uint32_t intervalMs, int64_t dueUs, int64_t nowUs)
{
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    auto setting = world.testerPresentMs.find(ch);
    if (setting == world.testerPresentMs.end() || setting->second != intervalMs || !world.openCan(ch))
        return -1;
    auto config = world.udsConfig.find(ch);
    if (config != world.udsConfig.end())
        world.transmitCanLocked(ch, testerPresentFrame(config->second), nowUs);
    const int64_t next = dueUs + int64_t{intervalMs} * 1000;
    return next < nowUs ? nowUs : next;
}

} // namespace

NVB_EXPORT uint32_t tarvo_device_nvb_uds_set_config(uint8_t ch, const uint32_t* parameters)
{
    if (auto forced = Call("uds_set_config").num(ch).bytes(parameters, 12 * sizeof(uint32_t)).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (!world.openCan(ch))
        return Status::NotConnected;
    if (!parameters)
        return Status::InvalidRequest;
    std::array<uint32_t, 12> config{};
    std::memcpy(config.data(), parameters, sizeof(uint32_t) * config.size());
    world.udsConfig[ch] = config;
    return Status::Ok;
}

NVB_EXPORT uint32_t tarvo_device_nvb_uds_request(uint8_t ch, const uint8_t* request, uint32_t length,
                                                 uint8_t functional, uint8_t* response, uint32_t capacity,
                                                 uint32_t* received)
{
    if (auto forced =
            Call("uds_request").num(ch).bytes(request, length).num(length).num(functional).out(response).num(capacity).out(received).forced())
        return *forced;
    if (received)
        *received = 0;
    World& world = World::get();
    std::unique_lock<std::mutex> lock(world.mutex);
    if (!world.openCan(ch))
        return Status::NotConnected;
    if (world.udsConfig.find(ch) == world.udsConfig.end() || !request || length == 0 || !response || !received)
        return Status::InvalidRequest;

    std::vector<uint8_t> answer;
    uint32_t status = Status::Ok;
    uint32_t pendingMs = 0;
    auto queued = world.udsReplies.find(ch);
    if (queued != world.udsReplies.end() && !queued->second.empty()) {
        answer = std::move(queued->second.front().bytes);
        status = queued->second.front().status;
        pendingMs = queued->second.front().pendingMs;
        queued->second.pop_front();
    } else if (supportedService(request[0])) {
        answer.push_back(static_cast<uint8_t>(request[0] + 0x40));
        answer.insert(answer.end(), request + 1, request + length);
    } else {
        answer = {0x7F, request[0], 0x11};
        status = Status::NegativeResponse;
    }
    lock.unlock();
    // The ECU said "response pending": the interface keeps waiting for the final answer.
    if (pendingMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pendingMs));
    // A response longer than the buffer is cut, but its whole length is reported.
    const size_t copied = std::min<size_t>(answer.size(), capacity);
    std::memcpy(response, answer.data(), copied);
    *received = static_cast<uint32_t>(answer.size());
    return status;
}

NVB_EXPORT uint32_t tarvo_device_nvb_uds_tester_present(uint8_t ch, uint32_t intervalMs)
{
    if (auto forced = Call("uds_tester_present").num(ch).num(intervalMs).forced())
        return *forced;
    World& world = World::get();
    std::lock_guard<std::mutex> lock(world.mutex);
    if (!world.openCan(ch))
        return Status::NotConnected;
    if (intervalMs == 0) {
        world.testerPresentMs.erase(ch);
        world.clock.cancel(testerPresentKey(ch));
        return Status::Ok;
    }
    world.testerPresentMs[ch] = intervalMs;
    world.clock.schedule(testerPresentKey(ch), world.nowUs() + int64_t{intervalMs} * 1000,
                         [ch, intervalMs](int64_t dueUs, int64_t nowUs) {
                             return sendTesterPresent(ch, intervalMs, dueUs, nowUs);
                         });
    return Status::Ok;
}
