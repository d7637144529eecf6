#include "infrastructure/events/Backlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

using Infrastructure::Events::Backlog;
using Infrastructure::Events::WorkSlice;

// What has run leaves only once it is as many as what waits (each item here holds the token,
// so the token's count tells how many are still held); the waiting items keep their order either
// way, and dropping moves them down in place.
TEST(Backlog, DropsWhatHasRunOnceItIsAsManyAsWhatWaits)
{
    struct Case {
        int items;
        int run;
        bool dropped;
    };
    const Case cases[] = {
        {10, 0, false}, {10, 4, false}, {10, 5, true}, {10, 9, true}, {10, 10, true}, {1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.run << " of " << c.items << " run");
        const auto token = std::make_shared<int>(0);
        Backlog<std::pair<int, std::shared_ptr<int>>> backlog;
        for (int i = 0; i < c.items; ++i)
            backlog.emplace_back(i, token);
        backlog.pop(static_cast<std::size_t>(c.run));
        const std::size_t capacity = backlog.capacity();
        backlog.dropConsumed();
        EXPECT_EQ(token.use_count() - 1, c.dropped ? c.items - c.run : c.items);
        EXPECT_EQ(backlog.capacity(), capacity);
        std::vector<int> waiting;
        for (const auto& item : backlog)
            waiting.push_back(item.first);
        std::vector<int> expected;
        for (int i = c.run; i < c.items; ++i)
            expected.push_back(i);
        EXPECT_EQ(waiting, expected);
        EXPECT_EQ(backlog.waiting(), expected.size());
        EXPECT_EQ(backlog.done(), expected.empty());
        if (!expected.empty()) {
            EXPECT_EQ(backlog.front().first, c.run);
        }
    }
}

// A burst of more than the kept room is given back when the backlog empties; the room of an
// ordinary batch stays for the next one.
TEST(Backlog, ReleaseGivesBackOnlyTheRoomOfALongBacklog)
{
    const std::size_t kept = Backlog<int>::kKeptRoom;
    for (std::size_t count : {std::size_t(1000), kept, kept + 1, 4 * kept}) {
        SCOPED_TRACE(count);
        Backlog<int> backlog;
        for (std::size_t i = 0; i < count; ++i)
            backlog.emplace_back(static_cast<int>(i));
        backlog.pop(count / 2); // released whether run or not
        const std::size_t capacity = backlog.capacity();
        backlog.release();
        EXPECT_TRUE(backlog.done());
        EXPECT_EQ(backlog.waiting(), 0u);
        EXPECT_EQ(backlog.capacity(), capacity > kept ? 0u : capacity);
        backlog.emplace_back(7);
        EXPECT_EQ(backlog.front(), 7);
    }
}

// Items appended to an empty backlog bring their vector's room, and the sender gets the
// backlog's back, so that two sides taking turns allocate nothing; behind waiting items they
// queue in order. Items moved out by `take` stay owned by the caller.
TEST(Backlog, AppendKeepsOrderAndHandsTheRoomBack)
{
    Backlog<std::unique_ptr<int>> backlog;
    std::vector<std::unique_ptr<int>> incoming;
    for (int i = 0; i < 3; ++i)
        incoming.push_back(std::make_unique<int>(i));
    const int* first = incoming.front().get();
    backlog.append(incoming);
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(backlog.front().get(), first);

    std::unique_ptr<int> taken = backlog.take();
    EXPECT_EQ(*taken, 0);
    incoming.push_back(std::make_unique<int>(3));
    backlog.append(incoming);
    EXPECT_TRUE(incoming.empty());
    std::vector<int> order;
    while (!backlog.done())
        order.push_back(*backlog.take());
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));

    // Run empty and released, the backlog swaps its room with the next batch.
    backlog.release();
    incoming.reserve(64);
    incoming.push_back(std::make_unique<int>(4));
    backlog.append(incoming);
    EXPECT_GE(backlog.capacity(), 64u);
    EXPECT_EQ(*backlog.front(), 4);
}

TEST(WorkSlice, LooksAtTheClockOnlyEveryFewSteps)
{
    // Spent from the start, it says so at the first look, and at every look after.
    WorkSlice spent(std::chrono::steady_clock::duration::zero(), 4);
    std::vector<bool> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(spent.spent());
    EXPECT_EQ(answers, (std::vector<bool> {false, false, false, true, false, false, false, true}));

    WorkSlice everyStep(std::chrono::steady_clock::duration::zero(), 1);
    EXPECT_TRUE(everyStep.spent());

    WorkSlice longOne(std::chrono::hours(1), 2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(longOne.spent());
}
