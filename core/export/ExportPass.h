#pragma once

#include "core/logfiles/LogFileSink.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace Core::Services {

// What the CSV and MF4 exports share around their one pass over the frames.

// A frame count as the progress counter holds it (at most INT_MAX).
int exportProgressValue(std::size_t frames);

// Called with the count of each frame before it is handled: every 1024th frame stores the count
// through `progress` (when given) and reads `cancel`; true when the export must stop for a cancel.
bool exportCancelledAt(std::size_t count, std::atomic<int>* progress, const std::atomic<bool>* cancel);

// Ends a failed export: the partial file is removed (an older file under the name stays) and the
// reason goes to `error` when given. Returns false, the export's result.
bool failExport(Core::LogFiles::LogFileSink& file, const std::string& text, std::string* error);

} // namespace Core::Services
