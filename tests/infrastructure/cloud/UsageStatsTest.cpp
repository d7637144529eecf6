/*
 * Exercises the UsageStats singleton directly: how counter names are cleaned, what declined
 * consent suppresses, the caps on counts, pruning and deletion of per-day JSON files, the report
 * body, what marking an upload removes, and the install id. Because the instance and its QSettings
 * survive from test to test, SetUp points QSettings at a fresh temporary folder and removes the
 * usageStats group. stats() then sets consent before calling initialize on the new day folder. Day
 * files are named by ISO date, so tests seed history by writing files for past days.
 */
#include "infrastructure/cloud/UsageStats.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

namespace {

using Infrastructure::Cloud::UsageStats;

class UsageStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes sure the shared test application exists before settings are touched.
        TestSupport::coreApp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_folder.file("settings")));
        // Clears consent, installId and lastUpload left behind by an earlier test in the same
        // process.
        QSettings("Tarvo", "TarvoStudio").remove("usageStats");
        m_dir = QString::fromStdString(m_folder.file("usage"));
        QDir().mkpath(m_dir);
    }

    static QVariant setting(const QString& key) { return QSettings("Tarvo", "TarvoStudio").value(key); }
    static void setSetting(const QString& key, const QVariant& value)
    {
        QSettings("Tarvo", "TarvoStudio").setValue(key, value);
    }

    // Sets consent first and then initializes on this test's folder, re-pointing the shared
    // instance each time.
    UsageStats& stats(bool granted)
    {
        UsageStats& s = UsageStats::instance();
        s.setConsent(granted);
        s.initialize("1.7.0", m_dir);
        return s;
    }

    // Day files use the local date: one day ago is yesterday's ISO date followed by .json.
    QString dayFile(int daysAgo) const
    {
        return m_dir + "/" + QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate) + ".json";
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QJsonObject report(UsageStats& s, QStringList* days = nullptr)
    {
        return QJsonDocument::fromJson(s.buildReport(days)).object();
    }

    // Report days run oldest first, so the last entry is today; an empty report yields an empty
    // object.
    static QJsonObject todayCounters(UsageStats& s)
    {
        const QJsonArray days = report(s).value("days").toArray();
        return days.isEmpty() ? QJsonObject() : days.last().toObject().value("counters").toObject();
    }

    TestSupport::TemporaryFolder m_folder;
    QString m_dir;
};

TEST_F(UsageStatsTest, NamesAreCleanedOrDropped)
{
    // The cases show the rules: letters are lowercased, hyphens, spaces and non-ASCII characters
    // are dropped, a name whose first remaining character is not a letter gives "", and longer
    // names are cut to 64 characters.
    const QString seventy(70, QLatin1Char('a'));
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {"page.Transmit", "page.transmit"}, {"ui.main.send-Button 1", "ui.main.sendbutton1"},
        {"9lives", ""},                     {"_private", ""},
        {".dot", ""},                       {"-a", "a"},
        {seventy, seventy.left(64)},        {"", ""},
        {"页面.x", ""},                      {"Ab页c", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageStats::sanitizeName(c.name), c.expected) << c.name.toStdString();
    }
}

TEST_F(UsageStatsTest, NothingWithoutConsent)
{
    UsageStats& s = stats(false);
    EXPECT_EQ(s.consent(), UsageStats::Declined);
    // With consent declined, the increment and flush leave no file, no report and no preview, and
    // the choice is stored as "declined".
    s.increment("page.transmit", 1);
    s.flush();
    EXPECT_TRUE(s.buildReport().isEmpty());
    EXPECT_TRUE(s.previewJson().isEmpty());
    EXPECT_FALSE(s.isUploadDue());
    EXPECT_FALSE(QFile::exists(dayFile(0)));
    EXPECT_EQ(setting("usageStats/consent").toString(), "declined");
}

TEST_F(UsageStatsTest, CountsAreCappedPerNameAndPerDay)
{
    // Seeded near the cap: 9999999 plus 5 plus 1 would be 10000005, but the count stays at
    // 10000000.
    writeFile(dayFile(0), R"({"counters":{"big":9999999}})");
    UsageStats& s = stats(true);
    s.increment("big", 5);
    // Zero and negative amounts are ignored, so page.x never appears.
    s.increment("page.x", 0);
    s.increment("page.x", -3);
    // Adds 250 new names, yet the day holds 200 names in all, counting big and the app.start that
    // initialize adds.
    for (int i = 0; i < 250; ++i) {
        s.increment(QStringLiteral("n%1").arg(i), 1);
    }
    s.increment("big", 1);
    const QJsonObject counters = todayCounters(s);
    EXPECT_EQ(counters.value("big").toVariant().toLongLong(), 10000000);
    EXPECT_EQ(counters.size(), 200);
    EXPECT_FALSE(counters.contains("page.x"));
    EXPECT_EQ(counters.value("app.start").toInt(), 1);
    s.flush();
    QFile file(dayFile(0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Flushing writes the same capped set to today's file.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("counters").toObject().size(), 200);
}

TEST_F(UsageStatsTest, StartPrunesOnlyItsOwnOldDayFiles)
{
    writeFile(dayFile(31), R"({"counters":{"a":1}})");
    writeFile(dayFile(30), R"({"counters":{"a":1}})");
    writeFile(m_dir + "/notes.json", "{}");
    writeFile(m_dir + "/2020-13-45.json", "{}");
    // Initialize removes the day file 31 days old but keeps the one at 30, and leaves alone files
    // whose names are not real dates.
    stats(true);
    EXPECT_FALSE(QFile::exists(dayFile(31)));
    EXPECT_TRUE(QFile::exists(dayFile(30)));
    EXPECT_TRUE(QFile::exists(m_dir + "/notes.json"));
    EXPECT_TRUE(QFile::exists(m_dir + "/2020-13-45.json"));
}

TEST_F(UsageStatsTest, DecliningDeletesTheDayFilesAndTodaysCounters)
{
    UsageStats& s = stats(true);
    writeFile(dayFile(1), R"({"counters":{"a":1}})");
    writeFile(m_dir + "/notes.json", "{}");
    s.increment("page.transmit", 1);
    s.flush();
    ASSERT_TRUE(QFile::exists(dayFile(0)));
    // Declining deletes every day file, today's flushed one included, but no other JSON file.
    s.setConsent(false);
    EXPECT_FALSE(QFile::exists(dayFile(0)));
    EXPECT_FALSE(QFile::exists(dayFile(1)));
    EXPECT_TRUE(QFile::exists(m_dir + "/notes.json"));
    // Granting again starts from empty counters: the count made before declining is gone from
    // memory too.
    s.setConsent(true);
    const QJsonObject counters = todayCounters(s);
    EXPECT_FALSE(counters.contains("page.transmit"));
}

TEST_F(UsageStatsTest, ReportCoversThirtyDaysAndUploadLeavesToday)
{
    // Names read from stored files are cleaned, so "Bad Name!" becomes "badname", and zero counts
    // are left out.
    writeFile(dayFile(30), R"({"counters":{"page.a":3,"Bad Name!":2,"zero":0}})");
    writeFile(dayFile(1), R"({"counters":{"page.b":1}})");
    // A day with no counters is left out of both the report and the day list.
    writeFile(dayFile(2), R"({"counters":{}})");
    UsageStats& s = stats(true);
    s.setLocale("en_US");
    // An empty locale leaves the one set before it in place.
    s.setLocale("");
    s.increment("page.transmit", 1);
    EXPECT_TRUE(s.isUploadDue());
    QStringList days;
    const QJsonObject body = report(s, &days);
    EXPECT_EQ(body.value("schema").toInt(), 1);
    EXPECT_EQ(body.value("appVersion").toString(), "1.7.0");
    EXPECT_EQ(body.value("locale").toString(), "en_US");
    // The install id is a UUID written without braces.
    EXPECT_FALSE(QUuid::fromString(body.value("installId").toString()).isNull());
    EXPECT_FALSE(body.value("installId").toString().startsWith("{"));
    const QStringList expected{QDate::currentDate().addDays(-30).toString(Qt::ISODate),
                               QDate::currentDate().addDays(-1).toString(Qt::ISODate),
                               QDate::currentDate().toString(Qt::ISODate)};
    EXPECT_EQ(days, expected);
    const QJsonArray dayArray = body.value("days").toArray();
    ASSERT_EQ(dayArray.size(), 3);
    EXPECT_EQ(dayArray[0].toObject().value("counters").toObject(),
              QJsonObject({{"page.a", 3}, {"badname", 2}}));
    EXPECT_FALSE(s.previewJson().isEmpty());

    // Marking deletes the past day files that were sent, records today as lastUpload, and leaves
    // only today's counters in later reports.
    s.markUploaded(days);
    EXPECT_FALSE(QFile::exists(dayFile(30)));
    EXPECT_FALSE(QFile::exists(dayFile(1)));
    EXPECT_FALSE(s.isUploadDue());
    EXPECT_EQ(setting("usageStats/lastUpload").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(report(s).value("days").toArray().size(), 1);
}

TEST_F(UsageStatsTest, InstallIdIsMadeWhenMissingAndResetClearsEverything)
{
    // An id that is not a UUID is replaced by a new one, which is stored.
    setSetting("usageStats/installId", "not-a-uuid");
    UsageStats& s = stats(true);
    const QString made = report(s).value("installId").toString();
    EXPECT_FALSE(QUuid::fromString(made).isNull());
    EXPECT_EQ(setting("usageStats/installId").toString(), made);

    s.flush();
    // An old lastUpload, so that its removal by the reset can be seen.
    setSetting("usageStats/lastUpload", "2000-01-01");
    // Resetting makes a new id, clears lastUpload, deletes today's flushed file and leaves nothing
    // to report.
    s.resetInstallId();
    EXPECT_NE(setting("usageStats/installId").toString(), made);
    EXPECT_FALSE(setting("usageStats/lastUpload").isValid());
    EXPECT_FALSE(QFile::exists(dayFile(0)));
    EXPECT_TRUE(s.buildReport().isEmpty());
}

} // namespace
