#pragma once

#include "infrastructure/cloud/CrashReportStore.h"

#include <QList>

#include <functional>
#include <memory>

namespace Infrastructure::Cloud {

class CloudSession;

// Uploads the queued crash reports one after another in queue order: each payload is built when
// its turn comes and the report is removed only when the service answered "OK"; a failed upload
// keeps its files for a later start. Only reports the user agreed to send go: those with a send
// marker on disk when their turn comes, or all with `autoSend`. Stops when the queue is empty or
// the session is gone; `finished` (may be empty) gets the number of reports sent.
void uploadCrashReports(CloudSession* session, std::shared_ptr<CrashReportStore> store,
                        QList<PendingCrashReport> queue, bool autoSend, std::function<void(int sent)> finished = {});

// Sends the usage report when one is due (consent given, not yet sent today): flushes today's
// counters, builds the report and marks its days uploaded when the service answered "OK". Any
// other outcome changes nothing. `finished` (may be empty) tells whether a report was accepted.
void uploadUsageStats(CloudSession* session, std::function<void(bool accepted)> finished = {});

} // namespace Infrastructure::Cloud
