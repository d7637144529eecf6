#pragma once

// Emissions and publications made either on the test's (GUI) thread or on a thread of their own,
// for pages that must take them the same way from both.

#include <functional>
#include <thread>

namespace TestSupport {

// Runs `send` on the calling thread, or on a new thread and waits for it to end.
inline void sendFrom(bool otherThread, const std::function<void()>& send)
{
    if (otherThread)
        std::thread(send).join();
    else
        send();
}

} // namespace TestSupport
