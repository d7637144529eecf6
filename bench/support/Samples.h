#pragma once

#include "TarvoPaths.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace BenchSupport {

// The largest file below the shared samples' `kind` folder ("dbc", "ldf", "logs"); empty when the
// samples are not there.
inline std::string largestSample(const std::string& kind)
{
    std::string best;
    std::uintmax_t bestSize = 0;
    const std::filesystem::path root = std::filesystem::path(TARVO_SAMPLES_DIR) / kind;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return best;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.file_size() > bestSize) {
            bestSize = e.file_size();
            best = e.path().string();
        }
    }
    return best;
}

} // namespace BenchSupport
