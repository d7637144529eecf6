/*
 * Checks the two cloud uploads against the fixture's fake service: crash reports written as
 * id-named JSON and dump pairs into a temporary crashes folder, and the daily usage report kept by
 * the UsageStats singleton. Each test starts an upload with a completion callback and pumps the
 * event loop until the callback has fired. It then compares what stayed on disk with what the
 * service recorded as accepted. The usage test points QSettings at the temporary folder before
 * touching the singleton, and withdraws consent at the end.
 */
#include "CloudSessionFixture.h"

#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/cloud/TelemetryUpload.h"
#include "infrastructure/cloud/UsageStats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using Infrastructure::Cloud::CrashReportStore;
using Infrastructure::Cloud::PendingCrashReport;
using Infrastructure::Cloud::UsageStats;

class TelemetryUploadTest : public CloudTesting::CloudSessionFixture {
protected:
    QString path(const QString& name) const { return m_dir + "/" + name; }

    // The folder is made on every write, so the first file can go into a crashes folder that does
    // not exist yet; a failed ASSERT here only leaves this helper, not the test.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(m_dir);
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A pending report is a metadata file and a dump sharing the id; occurredAt is written as ISO
    // text with milliseconds, and the tests space their reports ten seconds apart.
    void writeReport(const QString& id, const QDateTime& occurredAt)
    {
        const QJsonObject json{{"reportId", id}, {"occurredAt", occurredAt.toString(Qt::ISODateWithMs)}};
        writeFile(id + ".json", QJsonDocument(json).toJson(QJsonDocument::Compact));
        writeFile(id + ".dmp", "dump");
    }

    // Keeps the store's order, so the comparisons check order as well as membership.
    static QStringList ids(const QList<PendingCrashReport>& reports)
    {
        QStringList result;
        for (const PendingCrashReport& report : reports) {
            result << report.id;
        }
        return result;
    }

    QString m_dir = QString::fromStdString(m_folder.file("crashes"));
};

TEST_F(TelemetryUploadTest, UploadChainRemovesOnlyAcceptedReports)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeReport("first", now);
    writeReport("second", now.addSecs(-10));
    writeReport("third", now.addSecs(-20));
    auto store = std::make_shared<CrashReportStore>(m_dir);
    // The single failure meets the first request, which carries the newest report "first"; the
    // chain goes on to the other two, and only reports the service accepted are removed from disk.
    service().fail("POST", "/api/v1/crash-reports", 500, "SYS-5000", 1);  // the first upload fails
    auto session = makeSession();
    std::optional<int> sent;
    // The true argument sends every listed report, marked or not; the callback gets the number
    // accepted.
    Infrastructure::Cloud::uploadCrashReports(session.get(), store, store->listPendingReports(), true,
                                              [&](int count) { sent = count; });
    // Fails the test if the waiting ends before the callback has arrived.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sent.has_value(); }));
    EXPECT_EQ(*sent, 2);
    EXPECT_EQ(ids(store->listPendingReports()), QStringList({"first"}));
    EXPECT_TRUE(QFileInfo::exists(path("first.dmp")));
    EXPECT_FALSE(QFileInfo::exists(path("second.dmp")));
    // The fake service's record of accepted crash uploads in arrival order, which follows the
    // listing: newest first.
    const QJsonArray uploads = service().state().value("uploads").toObject().value("crash").toArray();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].toObject().value("reportId").toString(), "second");
    EXPECT_EQ(uploads[1].toObject().value("reportId").toString(), "third");
}

// Without the automatic setting only reports the user agreed to send go; the others stay.
TEST_F(TelemetryUploadTest, UnmarkedReportsStayUnlessSentAutomatically)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeReport("marked", now);
    writeReport("unmarked", now.addSecs(-10));
    auto store = std::make_shared<CrashReportStore>(m_dir);
    const QList<PendingCrashReport> listed = store->listPendingReports();
    store->markForSending(listed.first());  // after the listing, as the prompt's Send does
    auto session = makeSession();
    std::optional<int> sent;
    // With false, only the report marked after the listing is sent, although both are in the list
    // passed in.
    Infrastructure::Cloud::uploadCrashReports(session.get(), store, listed, false, [&](int count) { sent = count; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sent.has_value(); }));
    EXPECT_EQ(*sent, 1);
    EXPECT_EQ(ids(store->listPendingReports()), QStringList({"unmarked"}));
    const QJsonArray uploads = service().state().value("uploads").toObject().value("crash").toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].toObject().value("reportId").toString(), "marked");
}

TEST_F(TelemetryUploadTest, UsageReportIsSentOncePerDayAndOnlyWhenAccepted)
{
    // Keeps consent and upload dates out of the user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_folder.file("qt")));
    UsageStats& stats = UsageStats::instance();
    stats.setConsent(true);
    stats.initialize("1.7.0", QString::fromStdString(m_folder.file("usage")));
    // A finished day with one counter, so the accepted report holds yesterday and today.
    const QString yesterday = QString::fromStdString(
        m_folder.file("usage/" + QDate::currentDate().addDays(-1).toString(Qt::ISODate).toStdString() + ".json"));
    {
        QDir().mkpath(QFileInfo(yesterday).absolutePath());
        QFile file(yesterday);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"counters":{"page.transmit":4}})");
    }
    auto session = makeSession();
    // Returns false when the callback reports failure and also when it never fires.
    auto upload = [&] {
        std::optional<bool> accepted;
        Infrastructure::Cloud::uploadUsageStats(session.get(), [&](bool ok) { accepted = ok; });
        TestSupport::processEventsUntil([&] { return accepted.has_value(); });
        return accepted.value_or(false);
    };
    // After this rejection the day file and the due state survive, so the next call uploads again
    // and succeeds.
    service().fail("POST", "/api/v1/usage-reports", 503, "SYS-5030");
    EXPECT_FALSE(upload());
    EXPECT_TRUE(QFile::exists(yesterday));
    EXPECT_TRUE(stats.isUploadDue());

    EXPECT_TRUE(upload());
    EXPECT_FALSE(QFile::exists(yesterday));
    EXPECT_FALSE(stats.isUploadDue());
    EXPECT_FALSE(upload());  // not due again today
    const QJsonArray sent = service().state().value("uploads").toObject().value("usage").toArray();
    ASSERT_EQ(sent.size(), 1);
    // Yesterday and today go in one request; the refused attempt added nothing to the record.
    EXPECT_EQ(sent[0].toObject().value("days").toArray().size(), 2);
    // The usage upload carries no Authorization header even though it goes through the session.
    EXPECT_FALSE(service().requests().last().toObject().value("headers").toObject().contains("Authorization"));

    // The singleton outlives this test, so consent is withdrawn for the tests that follow.
    stats.setConsent(false);
}

} // namespace
