/*
 * Sends crash reports and the usage report through a CloudSession, driven by its completion
 * callbacks. Crash reports go one at a time: uploadNext sends the first eligible report, and that
 * upload's callback calls uploadNext again with the rest. The queue and the sent count travel by
 * value in the captures, so there is no shared state between steps. The usage report is taken from
 * the UsageStats singleton and marked uploaded only on success.
 */
#include "infrastructure/cloud/TelemetryUpload.h"

#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/logging/LogManager.h"

#include <QPointer>

namespace Infrastructure::Cloud {

namespace {

void uploadNext(QPointer<CloudSession> session, std::shared_ptr<CrashReportStore> store,
                QList<PendingCrashReport> queue, bool autoSend, int sent, std::function<void(int)> finished)
{
    // The marker is checked when each report's turn comes, so a report marked during earlier
    // uploads is still sent.
    while (!autoSend && !queue.isEmpty() && !store->isMarkedForSending(queue.first())) {
        queue.removeFirst();
    }
    // The QPointer is null once the session has been destroyed, ending the chain with the count so
    // far.
    if (queue.isEmpty() || !session) {
        if (finished) {
            finished(sent);
        }
        return;
    }
    const PendingCrashReport report = queue.takeFirst();
    session->uploadCrashReport(
        store->buildUploadPayload(report),
        [session, store, queue, autoSend, sent, finished, report](const CloudError& error) mutable {
            if (error.isOk()) {
                store->removeReport(report);
                LogManager::getInstance().info("崩溃报告已发送 reportId=" + report.id.toStdString());
                ++sent;
            }
            // A failed upload keeps its report and the chain moves on to the next one.
            uploadNext(session, store, queue, autoSend, sent, finished);
        });
}

} // namespace

void uploadCrashReports(CloudSession* session, std::shared_ptr<CrashReportStore> store,
                        QList<PendingCrashReport> queue, bool autoSend, std::function<void(int sent)> finished)
{
    uploadNext(QPointer<CloudSession>(session), std::move(store), std::move(queue), autoSend, 0, std::move(finished));
}

void uploadUsageStats(CloudSession* session, std::function<void(bool accepted)> finished)
{
    UsageStats& stats = UsageStats::instance();
    if (!session || !stats.isUploadDue()) {
        if (finished) {
            finished(false);
        }
        return;
    }
    stats.flush();
    QStringList days;
    const QByteArray report = stats.buildReport(&days);
    if (report.isEmpty()) {
        if (finished) {
            finished(false);
        }
        return;
    }
    // Only the days captured from this report are marked, not days counted meanwhile.
    session->uploadUsageReport(report, [days, finished](const CloudError& error) {
        if (error.isOk()) {
            UsageStats::instance().markUploaded(days);
        }
        if (finished) {
            finished(error.isOk());
        }
    });
}

} // namespace Infrastructure::Cloud
