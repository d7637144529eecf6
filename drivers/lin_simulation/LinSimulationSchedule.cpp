// The simulated LIN device as schedule master: the schedule operations the LIN schedule
// page reaches through the hub, and the runner thread that serves the table in real time.

#include "drivers/interface/LINMessage.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"

#include <chrono>

namespace Drivers {

namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(10);

} // namespace

int32_t LinSimulationDriver::linScheduleSlotCount()
{
    return isConnected() ? static_cast<int32_t>(LinScheduleState::kMaxSlots) : 0;
}

bool LinSimulationDriver::runsLinSchedule() { return isConnected(); }

bool LinSimulationDriver::setLinSchedule(uint8_t, const std::vector<LinScheduleEntry>& entries)
{
    if (!isConnected())
        return false;
    std::lock_guard<std::mutex> lock(m_scheduleMutex);
    return m_schedule.setTable(entries);
}

bool LinSimulationDriver::startLinSchedule(uint8_t channel)
{
    if (!isConnected())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_scheduleMutex);
        if (!m_schedule.start(channel))
            return false;
    }
    std::lock_guard<std::mutex> lock(m_runnerControlMutex);
    m_runner.start([this] { scheduleLoop(); });
    return true;
}

bool LinSimulationDriver::stopLinSchedule(uint8_t)
{
    std::lock_guard<std::mutex> lock(m_scheduleMutex);
    m_schedule.stop();
    return true;
}

bool LinSimulationDriver::setLinPublisher(uint8_t, uint8_t id, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(m_scheduleMutex);
    return m_schedule.setPublisher(id, data);
}

bool LinSimulationDriver::linScheduleStats(uint8_t, uint8_t slotIndex, LinScheduleStats& out)
{
    std::lock_guard<std::mutex> lock(m_scheduleMutex);
    return m_schedule.stats(slotIndex, out);
}

void LinSimulationDriver::stopRunner()
{
    std::lock_guard<std::mutex> lock(m_runnerControlMutex);
    m_runner.stop();
}

std::optional<std::vector<uint8_t>> LinSimulationDriver::slaveResponse(uint8_t id, uint32_t headersSent)
{
    std::lock_guard<std::mutex> lock(m_demoMutex);
    for (const LinDemoFrame& row : m_demoFrames) {
        if (row.id == id)
            return linDemoPayload(row, headersSent);
    }
    return std::nullopt;
}

void LinSimulationDriver::scheduleLoop()
{
    using namespace std::chrono;
    const LinScheduleState::SlaveResponder respond = [this](uint8_t id, uint32_t headersSent) {
        return slaveResponse(id, headersSent);
    };
    auto nextWake = steady_clock::now();

    while (m_runner.running()) {
        LinScheduleStep step;
        {
            std::lock_guard<std::mutex> lock(m_scheduleMutex);
            step = m_schedule.nextSlot(respond);
            if (step.switched)
                nextWake = steady_clock::now();
        }

        if (step.slotTimeUs == 0) {
            // Nothing to run, or a slot without time: poll again shortly without moving
            // the time line.
            m_runner.pauseUntil(steady_clock::now() + kIdlePause);
            continue;
        }

        if (step.send) {
            auto frame = std::make_shared<LINMessage>(step.id & 0x3F, step.channel, step.payload);
            frame->checksumValid = true;
            frame->isPublisher = step.masterPublishes;
            frame->isTx = step.masterPublishes;
            frame->enhancedChecksum = !step.classicChecksum;
            frame->timestamp = steadyNowNs();
            // Schedule frames are not counted in the driver statistics.
            callMessageCallback(frame);
        }

        // Slot starts lie on an absolute time line, so work per slot causes no drift and a
        // late runner serves the overdue slots back to back until it has caught up.
        nextWake += microseconds(step.slotTimeUs);
        m_runner.pauseUntil(nextWake);
    }
}

} // namespace Drivers
