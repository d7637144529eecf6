/*
 * Checks the container's log lines over its life and how it keys and replaces registered
 * instances. A key is the decimal typeid hash_code, with ":name" appended only when a name is
 * given. A second unnamed registration of a type therefore replaces and releases the first, while
 * differently named ones are kept side by side. clear() drops every held reference and logs how
 * many there were.
 */
#include "infrastructure/di/DIContainer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using Infrastructure::DI::DIContainer;
using Level = Infrastructure::Logging::LogLevel;

namespace {
struct ServiceA {};
struct ServiceB {};
} // namespace

// Destruction logs the cleared count of 0 and then its destroyed line last, so the capture holds
// at least three lines.
TEST(DIContainer, LifecycleLines)
{
    TestSupport::LogCapture log;
    {
        DIContainer container;
        EXPECT_TRUE(log.contains(Level::Info, "DIContainer initialized"));
    }
    const auto lines = log.texts();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "Cleared 0 registered services");
    EXPECT_EQ(lines.back(), "DIContainer destroyed");
}

TEST(DIContainer, KeysAndReplacement)
{
    DIContainer container;
    auto first = std::make_shared<ServiceA>();
    auto second = std::make_shared<ServiceA>();
    std::weak_ptr<ServiceA> firstWeak = first;
    container.registerInstance(first, "");
    container.registerInstance(second, "");
    first.reset();
    EXPECT_TRUE(firstWeak.expired()) << "the replaced instance is released";
    EXPECT_EQ(container.size(), 1u);
    // A use_count of 2 means the container holds one reference beside the local one; after clear()
    // it falls back to 1.
    EXPECT_EQ(second.use_count(), 2);

    container.registerInstance(std::make_shared<ServiceB>(), "left");
    container.registerInstance(std::make_shared<ServiceB>(), "right");
    const std::string hash = std::to_string(static_cast<unsigned long long>(typeid(ServiceB).hash_code()));
    EXPECT_EQ(DIContainer::makeKey(typeid(ServiceB), "left"), hash + ":left");
    EXPECT_EQ(DIContainer::makeKey(typeid(ServiceB), ""), hash);
    EXPECT_TRUE(container.contains(hash + ":left"));
    EXPECT_TRUE(container.contains(hash + ":right"));
    EXPECT_EQ(container.size(), 3u);

    TestSupport::LogCapture log;
    container.clear();
    EXPECT_TRUE(log.contains(Level::Info, "Cleared 3 registered services"));
    EXPECT_EQ(second.use_count(), 1);
}
