#pragma once

#include <fstream>
#include <string>

#include <sys/resource.h>

namespace TestSupport {

// A figure of this process in KiB from /proc/self/status ("VmRSS:", "VmHWM:", "VmSize:"), or -1.
inline long statusKiB(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// Starts the peak resident size ("VmHWM:") afresh; false where the kernel does not allow it.
inline bool resetPeakResidentSize()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Lets the process map at most `extraBytes` more address space while the object lives, so an
// allocation sized by a count a file claims fails as it would on a machine without that much
// memory. Not for sanitizer builds, which map far more than they use.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t extraBytes)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        const long size = statusKiB("VmSize:");
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(size > 0 ? size : 0) * 1024 + extraBytes;
        m_active = size > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    bool m_active = false;
};

} // namespace TestSupport
