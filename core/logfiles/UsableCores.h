#pragma once

#include <thread>

#include <sched.h>

namespace Core::LogFiles {

// Cores this process may run on: its affinity mask, which a pinned or confined process has
// narrower than the machine. Threads beyond it only take turns on the same cores.
inline unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

} // namespace Core::LogFiles
