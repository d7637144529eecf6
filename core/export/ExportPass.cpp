/*
 * Small helpers that the CSV and MF4 export loops call for throttled progress and cancel checks
 * and for ending a failed export.
 */
#include "core/export/ExportPass.h"

#include <algorithm>
#include <climits>

namespace Core::Services {

int exportProgressValue(std::size_t frames)
{
    return static_cast<int>(std::min<std::size_t>(frames, INT_MAX));
}

bool exportCancelledAt(std::size_t count, std::atomic<int>* progress, const std::atomic<bool>* cancel)
{
    // Only counts that are multiples of 1024 go on, so frames 1 to 1023 cost one test each.
    if ((count & 1023) != 0)
        return false;
    if (progress)
        progress->store(exportProgressValue(count));
    return cancel && cancel->load();
}

bool failExport(Core::LogFiles::LogFileSink& file, const std::string& text, std::string* error)
{
    // abandon runs before `error` is filled, so the partial file is gone by the time the caller
    // sees the reason.
    file.abandon();
    if (error)
        *error = text;
    return false;
}

} // namespace Core::Services
