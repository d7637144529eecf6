#include "core/databases/RecycledBlocks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace RecycledBlocks = Core::Services::RecycledBlocks;

namespace {

TEST(RecycledBlocks, SizeClasses)
{
    struct Case {
        std::size_t bytes;
        std::size_t block;
    };
    const Case cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {192, 256}, {2049, 4096}, {4096, 4096}, {4097, 0},
                          {1 << 20, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RecycledBlocks::classBytes(c.bytes), c.block) << c.bytes;
}

// The decoder's pattern: one thread makes records and fills them, another reads and lets them go.
// Every block arrives whole (no block handed out twice while in use), also with both threads at it
// at once; blocks of a size above the classes pass through the heap the same way.
TEST(RecycledBlocks, BlocksMadeOnOneThreadAndFreedOnAnotherArriveWhole)
{
    for (const std::size_t size : {std::size_t{24}, std::size_t{200}, std::size_t{3000}, std::size_t{9000}}) {
        constexpr uint32_t kBlocks = 20000;
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<uint32_t, unsigned char*>> queue;
        bool done = false;
        uint32_t damaged = 0;
        std::thread reader([&] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return !queue.empty() || done; });
                if (queue.empty())
                    return;
                const auto [index, block] = queue.front();
                queue.pop_front();
                lock.unlock();
                uint32_t head = 0;
                std::memcpy(&head, block, sizeof head);
                if (head != index || block[size - 1] != static_cast<unsigned char>(index))
                    ++damaged;
                RecycledBlocks::deallocate(block, size);
            }
        });
        for (uint32_t i = 0; i < kBlocks; ++i) {
            auto* block = static_cast<unsigned char*>(RecycledBlocks::allocate(size));
            std::memset(block, 0xEE, size);
            std::memcpy(block, &i, sizeof i);
            block[size - 1] = static_cast<unsigned char>(i);
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.emplace_back(i, block);
            }
            ready.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ready.notify_one();
        reader.join();
        EXPECT_EQ(damaged, 0u) << size;
    }
}

// Blocks let go on a thread that then ends are not lost: the next thread to ask gets them again
// instead of new ones from the heap.
TEST(RecycledBlocks, BlocksFreedOnAnEndedThreadAreUsedAgain)
{
    if (!RecycledBlocks::recycles())
        GTEST_SKIP() << "every block comes from the heap in this build";
    constexpr std::size_t kSize = 1000;  // a class no other test here uses
    constexpr int kBlocks = 2000;
    std::vector<void*> made;
    for (int i = 0; i < kBlocks; ++i)
        made.push_back(RecycledBlocks::allocate(kSize));
    const std::set<void*> before(made.begin(), made.end());
    std::thread([&] {
        for (void* block : made)
            RecycledBlocks::deallocate(block, kSize);
    }).join();

    int reused = 0;
    std::vector<void*> again;
    for (int i = 0; i < kBlocks; ++i) {
        again.push_back(RecycledBlocks::allocate(kSize));
        reused += before.count(again.back()) ? 1 : 0;
    }
    EXPECT_EQ(reused, kBlocks);
    for (void* block : again)
        RecycledBlocks::deallocate(block, kSize);
}

} // namespace
