#pragma once

#include "drivers/loader/SharedLibrary.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace Drivers {

// A vendor library and its function table, loaded on first use by the thread that needs it
// and shared read-only from then on. `Api` has a `bool resolve(SharedLibrary&)` that fills
// every function pointer. A library that cannot be loaded or lacks a function is tried again
// on the next call: it may have been installed meanwhile.
template <typename Api>
class LoadedApi {
public:
    explicit LoadedApi(std::string path) : m_path(std::move(path)) {}

    // The table, or null with the reason in `failure`.
    const Api* get(std::string& failure)
    {
        if (m_loaded.load(std::memory_order_acquire))
            return &m_api;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loaded.load(std::memory_order_relaxed))
            return &m_api;
        if (m_library.open(m_path) && m_api.resolve(m_library)) {
            m_loaded.store(true, std::memory_order_release);
            return &m_api;
        }
        failure = m_library.lastError();
        m_library.close();
        m_api = Api();
        return nullptr;
    }

    const std::string& path() const noexcept { return m_path; }

private:
    const std::string m_path;
    std::mutex m_mutex;
    SharedLibrary m_library; // under m_mutex until m_loaded
    Api m_api;               // written once under m_mutex, then read-only
    std::atomic<bool> m_loaded{false};
};

} // namespace Drivers
