#pragma once

#include <chrono>
#include <thread>

namespace TestSupport {

// Polls `condition` until it holds or `limit` has passed; true when it held. For a state another
// thread reaches at its own pace, which a fixed sleep outruns on a loaded machine. The limit is a
// safety net against a hang, not a timing bound.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace TestSupport
