#include "core/export/SignalExportJob.h"

#include "core/export/Mf4Writer.h"
#include "core/export/SignalCsvExport.h"

#include <exception>
#include <new>

namespace Core::Services {

bool runSignalExport(SignalExportFormat format, const std::string& path, const ReplayLog& log,
                     const std::vector<ExportableSignal>& chosen, const std::vector<DbcDatabaseChannels>& dbc,
                     const std::vector<LdfDatabaseChannels>& ldf, std::atomic<int>* progress,
                     const std::atomic<bool>* cancel, int* countOut, std::string* error)
{
    if (countOut)
        *countOut = 0;
    std::string reason;
    try {
        // Transfers in progress and event-triggered slots resolve from the first frame on, as in the listing.
        SignalExportDecoder decoder(dbc, ldf);
        const bool written = format == SignalExportFormat::Mf4
            ? exportSignalsMf4(path, log.frames, chosen, decoder, log.startTimeNs, progress, cancel, countOut, &reason)
            : exportSignalsCsv(path, log.frames, chosen, decoder, progress, cancel, countOut, &reason);
        if (written)
            return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // The exporters write beside the target and rename only a finished file; a failure, thrown or
    // returned, has already removed the partial one and leaves an older file of that name alone.
    if (error)
        *error = reason;
    return false;
}

} // namespace Core::Services
