#include "core/services/ApplicationService.h"
#include "infrastructure/events/Events.h"
#include "infrastructure/logging/LogManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Core::Services::ApplicationService;

// Worker threads keep logging while services come and go on this thread: every line either
// reaches a live service's bus or nothing, and no line reaches a service that is being torn down.
TEST(ApplicationServiceConcurrency, LoggingWhileServicesComeAndGo)
{
    std::atomic<bool> running{true};
    std::atomic<int> lines{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&running, &lines, t] {
            while (running.load()) {
                LogManager::getInstance().debug("worker " + std::to_string(t));
                ++lines;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    std::atomic<int> received{0};
    for (int round = 0; round < 20; ++round) {
        auto service = std::make_shared<ApplicationService>();
        ASSERT_TRUE(service->initialize(""));
        auto bus = service->getEventBus();
        const std::string id = bus->generateHandlerId();
        bus->subscribe<Infrastructure::Events::LogEvent>(id, [&received](const Infrastructure::Events::LogEvent&) {
            ++received;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (round % 2 == 0)
            service->shutdown();
        service.reset(); // odd rounds: destroyed while still initialised
        bus->unsubscribe(id);
    }
    running = false;
    for (auto& writer : writers)
        writer.join();
    EXPECT_GT(lines.load(), 0);
    EXPECT_GT(received.load(), 0);
    EXPECT_FALSE(LogManager::getInstance().publishEvents.load());
}
