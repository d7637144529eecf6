#include "infrastructure/logging/LogManager.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Infrastructure::Logging::LogLevel;

namespace {

// Sends standard output to /dev/null while it lives: the console copies of thousands of lines
// would only bury the test's own output.
class QuietStandardOutput {
public:
    QuietStandardOutput()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    ~QuietStandardOutput()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

TEST(LogManagerConcurrencyTest, LoggingWhileCallbackLevelAndStartChangeIsSafe)
{
    TestSupport::TemporaryFolder folder;
    LogManager& log = LogManager::getInstance();
    ASSERT_TRUE(log.initialize(folder.path()));

    // Each installed callback owns its state; a call that started with an older callback may
    // still finish after the swap and must find that state alive.
    struct CallbackState {
        std::atomic<int> calls{0};
    };
    std::atomic<int> totalCallbackCalls{0};
    auto makeCallback = [&totalCallbackCalls] {
        auto state = std::make_shared<CallbackState>();
        return [state, &totalCallbackCalls](LogLevel, const std::string& message) {
            state->calls.fetch_add(1);
            if (!message.empty()) {
                totalCallbackCalls.fetch_add(1);
            }
        };
    };

    QuietStandardOutput quiet;
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            int i = 0;
            while (!stop.load()) {
                log.log(static_cast<LogLevel>(i % 5), "writer " + std::to_string(t) + " line " + std::to_string(i));
                ++i;
                written.fetch_add(1);
            }
        });
    }

    for (int round = 0; round < 200; ++round) {
        // Let the writers make progress between changes, so every change meets running writers.
        const long before = written.load();
        while (written.load() < before + 20) {
            std::this_thread::yield();
        }
        log.setLogCallback(makeCallback());
        log.publishEvents = (round % 3) != 0;
        log.setLevel(static_cast<LogLevel>(round % 5));
        if (round % 4 == 0) {
            log.setLogCallback(nullptr);
        }
        if (round % 25 == 0) {
            log.shutdown();
            std::this_thread::yield();
            ASSERT_TRUE(log.initialize(folder.path()));
        }
    }
    stop.store(true);
    for (auto& writer : writers) {
        writer.join();
    }
    log.publishEvents = false;
    log.setLogCallback(nullptr);
    log.setLevel(LogLevel::Info);
    EXPECT_GT(totalCallbackCalls.load(), 0);
}

TEST(LogManagerConcurrencyTest, OwnersInstallAndWithdrawWhileWritersAskAndLog)
{
    // Owners race to install and withdraw their own callbacks while writers ask isEnabled and
    // log. The last owner to install always finds its callback still its own, so when all are
    // done nothing is left listening.
    TestSupport::TemporaryFolder folder;
    LogManager& log = LogManager::getInstance();
    ASSERT_TRUE(log.initialize(folder.path()));
    log.setLevel(LogLevel::Warning);
    QuietStandardOutput quiet;

    std::atomic<bool> stop{false};
    std::atomic<long> enabledAnswers{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([&] {
            while (!stop.load()) {
                if (log.isEnabled(LogLevel::Debug)) {
                    enabledAnswers.fetch_add(1);
                    log.debug("debug while listening");
                }
                log.warning("warning line");
            }
        });
    }

    std::atomic<int> withdrawals{0};
    std::vector<std::thread> owners;
    for (int o = 0; o < 3; ++o) {
        owners.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                auto calls = std::make_shared<std::atomic<int>>(0);
                const std::uint64_t token =
                    log.installLogCallback([calls](LogLevel, const std::string&) { calls->fetch_add(1); });
                log.publishEvents = true;
                std::this_thread::yield();
                if (log.clearLogCallback(token)) {
                    withdrawals.fetch_add(1);
                }
            }
        });
    }
    for (auto& owner : owners) {
        owner.join();
    }
    stop.store(true);
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_GT(withdrawals.load(), 0);
    EXPECT_FALSE(log.isEnabled(LogLevel::Debug)) << "a callback outlived every owner";
    log.publishEvents = false;
    log.setLogCallback(nullptr);
    log.setLevel(LogLevel::Info);
}

TEST(LogManagerConcurrencyTest, ConcurrentFirstMessagesStartTheLogOnce)
{
    // Many threads may find the log not started at the same moment; exactly one start happens
    // and every message lands in the same file.
    TestSupport::TemporaryFolder folder;
    LogManager& log = LogManager::getInstance();
    log.shutdown();
    QuietStandardOutput quiet;
    std::vector<std::thread> starters;
    std::atomic<int> succeeded{0};
    for (int t = 0; t < 8; ++t) {
        starters.emplace_back([&] {
            if (log.initialize(folder.path())) {
                succeeded.fetch_add(1);
            }
            log.info("started");
        });
    }
    for (auto& starter : starters) {
        starter.join();
    }
    EXPECT_EQ(succeeded.load(), 8);
    std::FILE* file = std::fopen((folder.path() + "/tarvo_bus_analyzer.log").c_str(), "r");
    ASSERT_NE(file, nullptr);
    int startLines = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file)) {
        if (std::string(buffer).find("LogManager initialized successfully") != std::string::npos) {
            ++startLines;
        }
    }
    std::fclose(file);
    EXPECT_EQ(startLines, 1);
}

} // namespace
