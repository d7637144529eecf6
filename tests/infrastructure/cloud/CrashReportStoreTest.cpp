/*
 * Tests the crash report store, which reads crash handler output from one folder where each report
 * is a .json file, with an optional .dmp dump, .log tail and .send marker sharing its base name.
 * The fixture creates that folder inside the session fixture's temporary folder, and the helpers
 * write reports and can backdate files by setting their modification time. The tests cover listing
 * order with its fallbacks, pruning by count and age, attaching a tail of the run log to the
 * newest report, and building the upload payload.
 */
#include "CloudSessionFixture.h"

#include "infrastructure/cloud/CrashReportStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using Infrastructure::Cloud::CrashReportStore;
using Infrastructure::Cloud::PendingCrashReport;

class CrashReportStoreTest : public CloudTesting::CloudSessionFixture {
protected:
    void SetUp() override
    {
        CloudSessionFixture::SetUp();
        m_dir = QString::fromStdString(m_folder.file("crashes"));
        QDir().mkpath(m_dir);
    }

    QString path(const QString& name) const { return m_dir + "/" + name; }

    // Closes and then reopens before setting the modification time, so the written bytes are
    // flushed first and a later flush cannot move the time forward again.
    void write(const QString& name, const QByteArray& bytes, const QDateTime& modified = QDateTime())
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (modified.isValid()) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // A report as the crash handler writes it, with its dump.
    void writeReport(const QString& id, const QDateTime& occurredAt, bool withDump = true)
    {
        // Fixed field values let tests check what was parsed; occurredAt is left out when invalid,
        // so the store has to fall back to the file time.
        QJsonObject json{{"reportId", id}, {"appVersion", "1.7.0"}, {"exceptionCode", "C0000005"},
                         {"faultModule", "tarvo.exe"}, {"faultOffset", "0x1f"}};
        if (occurredAt.isValid()) {
            json.insert("occurredAt", occurredAt.toUTC().toString(Qt::ISODateWithMs));
        }
        write(id + ".json", QJsonDocument(json).toJson(QJsonDocument::Compact));
        if (withDump) {
            write(id + ".dmp", "dump of " + id.toUtf8());
        }
    }

    QStringList ids(const QList<PendingCrashReport>& reports)
    {
        QStringList result;
        for (const PendingCrashReport& report : reports) {
            result << report.id;
        }
        return result;
    }

    QString m_dir;
};

TEST_F(CrashReportStoreTest, MissingFolderIsEmptyAndStaysMissing)
{
    const QString missing = path("none");
    // None of the three calls may create the missing folder, and an empty folder path behaves like
    // a missing one.
    CrashReportStore store(missing);
    EXPECT_TRUE(store.listPendingReports().isEmpty());
    store.prune();
    store.attachLogTail(path("whatever.log"));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(CrashReportStore(QString()).listPendingReports().isEmpty());
}

TEST_F(CrashReportStoreTest, ListsNewestFirstWithTheFileTimeAsFallback)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeReport("b", now.addSecs(-3600));
    writeReport("a", now.addSecs(-60));
    // c has no occurredAt and no dump; its file time of 30 minutes ago places it between a (1
    // minute old) and b (1 hour old).
    writeReport("c", QDateTime(), false);
    {
        QFile file(path("c.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(now.addSecs(-1800).toLocalTime(), QFileDevice::FileModificationTime);
    }
    // d is not JSON and is backdated two days, so it still appears in the list, sorts last, and
    // has empty fields.
    write("d.json", "not json", now.addDays(-2));
    // The .send marker sets sendMarker for a only; c has none.
    write("a.send", "");
    CrashReportStore store(m_dir);
    const QList<PendingCrashReport> reports = store.listPendingReports();
    EXPECT_EQ(ids(reports), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(reports[0].exceptionCode, "C0000005");
    EXPECT_EQ(reports[0].faultModule, "tarvo.exe");
    EXPECT_TRUE(reports[0].sendMarker);
    EXPECT_FALSE(reports[1].sendMarker);
    EXPECT_EQ(reports[0].dumpPath, path("a.dmp"));
    // The dump and log paths are derived from the id even when the file is absent, as a.log was
    // never written.
    EXPECT_EQ(reports[0].logPath, path("a.log"));
    EXPECT_TRUE(reports[3].exceptionCode.isEmpty());
}

TEST_F(CrashReportStoreTest, PruneKeepsFiveRecentReportsAndYoungOrphans)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Six reports one minute apart, with r0 the newest.
    for (int i = 0; i < 6; ++i) {
        writeReport(QStringLiteral("r%1").arg(i), now.addSecs(-60 * i));
    }
    write("r5.log", "tail");
    write("r5.send", "");
    // Older than 30 days, so it is pruned on age even though fewer than five reports are newer.
    writeReport("old31", now.addDays(-31));
    // Orphans are companion files with no .json; those two days old are removed, while the one an
    // hour old is kept.
    write("orphan-old.dmp", "x", now.addDays(-2).toLocalTime());
    write("orphan-new.log", "x", now.addSecs(-3600).toLocalTime());
    write("orphan-old.send", "", now.addDays(-2).toLocalTime());
    CrashReportStore store(m_dir);
    store.prune();
    // Only the five newest survive: r5 goes together with its .log and .send, and old31 goes by
    // age.
    EXPECT_EQ(ids(store.listPendingReports()), QStringList({"r0", "r1", "r2", "r3", "r4"}));
    for (const char* gone : {"r5.json", "r5.dmp", "r5.log", "r5.send", "old31.json", "old31.dmp", "orphan-old.dmp",
                             "orphan-old.send"}) {
        EXPECT_FALSE(QFileInfo::exists(path(gone))) << gone;
    }
    EXPECT_TRUE(QFileInfo::exists(path("orphan-new.log")));

    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    // At 29 days a lone report is young enough to survive pruning.
    writeReport("d29", now.addDays(-29));
    store.prune();
    EXPECT_EQ(ids(store.listPendingReports()), QStringList({"d29"}));
}

TEST_F(CrashReportStoreTest, LogTailGoesToTheNewestReportOnce)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeReport("older", now.addSecs(-100));
    writeReport("newest", now);
    const QString runLog = QString::fromStdString(m_folder.file("run.log"));
    {
        QFile file(runLog);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\r\ntwo\nthree\n");
    }
    CrashReportStore store(m_dir);
    // The short run log is copied whole, CRLF included, to the newest report only.
    store.attachLogTail(runLog);
    QFile tail(path("newest.log"));
    ASSERT_TRUE(tail.open(QIODevice::ReadOnly));
    EXPECT_EQ(tail.readAll(), "one\r\ntwo\nthree\n");
    EXPECT_FALSE(QFileInfo::exists(path("older.log")));

    // A long log: its last 204800 bytes, the cut first line dropped, at most 200 lines.
    QByteArray big;
    // Builds about 300000 bytes of lines around 1000 bytes each, well beyond the 204800-byte
    // window.
    for (int i = 0; big.size() < 300000; ++i) {
        big += "line " + QByteArray::number(i) + " " + QByteArray(1000 + (i % 7), 'x') + "\n";
    }
    {
        QFile file(runLog);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
    }
    store.attachLogTail(runLog);
    tail.seek(0);
    // A report that already has a tail keeps it, even when the run log has changed.
    EXPECT_EQ(tail.readAll(), "one\r\ntwo\nthree\n");  // an existing tail is not touched

    QFile::remove(path("newest.log"));
    store.attachLogTail(runLog);
    tail.close();
    ASSERT_TRUE(tail.open(QIODevice::ReadOnly));
    const QByteArray cut = tail.readAll();
    // The tail must start on a whole line, end with a newline, be a suffix of the log and fit in
    // its last 204800 bytes; at about 1000 bytes a line that window holds near 200 lines, so
    // either limit may apply.
    const QList<QByteArray> pieces = cut.split('\n');
    EXPECT_LE(pieces.size(), 200);
    EXPECT_TRUE(cut.startsWith("line "));
    EXPECT_TRUE(big.endsWith(cut));
    const QByteArray window = big.right(204800);
    EXPECT_TRUE(window.contains(cut));
    EXPECT_TRUE(cut.endsWith("\n"));
}

TEST_F(CrashReportStoreTest, PayloadCarriesTheReportWithinItsLimits)
{
    writeReport("id1", QDateTime::currentDateTimeUtc());
    {
        QFile file(path("id1.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The report file is replaced with another reportId and an extra field; the payload keeps
        // "id1" from the file name but passes exceptionCode and extra through.
        file.write(R"({"reportId":"other","exceptionCode":"ABORT","extra":5})");
    }
    write("id1.log", "last words\n");
    CrashReportStore store(m_dir);
    struct Case {
        qint64 dumpSize;
        bool included;
    } cases[] = {{2097152, true}, {2097153, false}, {0, false}, {-1, false}, {10, true}};
    for (const Case& c : cases) {
        QFile::remove(path("id1.dmp"));
        if (c.dumpSize >= 0) {
            write("id1.dmp", QByteArray(static_cast<int>(c.dumpSize), '\x01'));
        }
        const PendingCrashReport report = store.listPendingReports().first();
        const QJsonObject payload = QJsonDocument::fromJson(store.buildUploadPayload(report)).object();
        EXPECT_EQ(payload.contains("minidump"), c.included) << c.dumpSize;
        if (c.included) {
            // The dump travels Base64-encoded, and its decoded size must equal the file size.
            EXPECT_EQ(QByteArray::fromBase64(payload.value("minidump").toString().toLatin1()).size(), c.dumpSize);
        }
        EXPECT_EQ(payload.value("reportId").toString(), "id1");
        EXPECT_EQ(payload.value("exceptionCode").toString(), "ABORT");
        EXPECT_EQ(payload.value("extra").toInt(), 5);
        EXPECT_EQ(payload.value("log").toString(), "last words\n");
        // osVersion is always filled in and capped at 100 characters.
        EXPECT_LE(payload.value("osVersion").toString().size(), 100);
        EXPECT_FALSE(payload.value("osVersion").toString().isEmpty());
    }
    // The payload is compact JSON with no newlines.
    EXPECT_FALSE(store.buildUploadPayload(store.listPendingReports().first()).contains('\n'));
}

} // namespace
