#pragma once

#include "core/export/SignalExportDecoder.h"
#include "core/replay/ReplayLog.h"

#include <atomic>
#include <string>
#include <vector>

namespace Core::Services {

enum class SignalExportFormat { Csv, Mf4 };

// One export as the export dialog's worker runs it: a fresh decoder over the database lists, the
// exporter of the format over the loaded log, and an MF4 header that states the log's own start
// time (none when the file states none). Memory exhaustion becomes the error "out of memory" and
// any other exception its text; the partial file is gone in every failure. `countOut` gets the
// rows (CSV) or records (MF4) written.
bool runSignalExport(SignalExportFormat format, const std::string& path, const ReplayLog& log,
                     const std::vector<ExportableSignal>& chosen, const std::vector<DbcDatabaseChannels>& dbc,
                     const std::vector<LdfDatabaseChannels>& ldf, std::atomic<int>* progress,
                     const std::atomic<bool>* cancel, int* countOut, std::string* error);

} // namespace Core::Services
