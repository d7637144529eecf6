#include "infrastructure/events/RelayCall.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using Infrastructure::Events::RelayCall;

namespace {

// What a call captures lives exactly as long as the call: moved along a queue as it grows, run,
// and let go once, whether it is held in place (a frame's shape) or on the heap (a large capture).
TEST(RelayCall, CapturesLiveAsLongAsTheCallWhereverItIsHeld)
{
    struct Case {
        const char* what;
        std::function<RelayCall(std::shared_ptr<int>, std::vector<int>*)> make;
    };
    const Case cases[] = {
        {"in place",
         [](std::shared_ptr<int> held, std::vector<int>* ran) {
             void* self = nullptr;
             return RelayCall([self, held, other = std::shared_ptr<int>(), ran] { ran->push_back(*held + (self ? 1 : 0)); });
         }},
        {"on the heap",
         [](std::shared_ptr<int> held, std::vector<int>* ran) {
             std::array<char, 200> big {};
             return RelayCall([big, held, ran] { ran->push_back(*held + big[0]); });
         }},
    };
    for (const Case& c : cases) {
        auto held = std::make_shared<int>(7);
        std::vector<int> ran;
        {
            std::vector<RelayCall> queue;
            for (int i = 0; i < 100; ++i)  // growth moves every call already queued
                queue.push_back(c.make(held, &ran));
            EXPECT_EQ(held.use_count(), 101) << c.what;
            RelayCall taken = std::move(queue.front());
            EXPECT_FALSE(queue.front()) << c.what;
            taken();
            RelayCall assigned;
            assigned = std::move(queue.back());
            assigned = std::move(taken);  // lets go of what it held before
            EXPECT_EQ(held.use_count(), 100) << c.what;
            assigned();
        }
        EXPECT_EQ(held.use_count(), 1) << c.what;
        EXPECT_EQ(ran, std::vector<int>({7, 7})) << c.what;
    }
}

} // namespace
