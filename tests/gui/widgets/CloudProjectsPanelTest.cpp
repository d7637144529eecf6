/*
 * Tests the cloud projects panel, first through its static helpers for sizes, fonts, times, row
 * parsing and icons, then as a widget over a signed-in session whose service the test seeds and
 * steers. Fixture tests place cloud projects and working copies in the workspace. The sync state
 * of a row then follows from three things: the cloud revision, the revision recorded in the
 * working copy, and whether the recorded hash matches a fresh pack of its files. refresh() sends
 * the list and usage requests, after which the panel packs working copies away from the GUI
 * thread. The helpers wait for both before reading rows, menus, signals and the status line.
 */
#include "gui/widgets/CloudProjectsPanel.h"

#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPackage.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/support/SignedInCloudTest.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/CoreTestApp.h"
#include "support/CloudAccount.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using GUI::Widgets::CloudProjectRow;
using GUI::Widgets::CloudProjectsPanel;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::CloudSyncStatus;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

// The unit is chosen from the byte count before rounding, so 1048575 stays in KB as 1024.0 KB. KB
// and MB show one decimal and GB two, and negative counts stay in bytes.
TEST(CloudProjectsPanelTexts, SizesFromBytesToGigabytes)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"},          {1023, "1023 B"},         {-5, "-5 B"},           {1024, "1.0 KB"},
                 {1536, "1.5 KB"},    {1048575, "1024.0 KB"},   {1048576, "1.0 MB"},    {5 * 1048576, "5.0 MB"},
                 {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}, {3LL * 1073741824 / 2, "1.50 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(CloudProjectsPanel::formatSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// The subtitle font is 1.5 points below the title but never under 7 points, so a 6-point title
// gets a larger 7-point subtitle.
TEST(CloudProjectsPanelTexts, SecondLineIsSmallerButNeverBelowSevenPoints)
{
    const struct {
        double title;
        double subtitle;
    } cases[] = {{11.0, 9.5}, {9.0, 7.5}, {8.5, 7.0}, {8.0, 7.0}, {6.0, 7.0}};
    for (const auto& c : cases) {
        QFont font;
        font.setPointSizeF(c.title);
        EXPECT_DOUBLE_EQ(CloudProjectsPanel::subtitleFont(font).pointSizeF(), c.subtitle) << c.title;
    }
}

TEST(CloudProjectsPanelTexts, UpdateTimesShowInLocalTimeAndUnparsableOnesUnchanged)
{
    // The previous TZ is kept so it can be restored after the cases; the loop uses EXPECT rather
    // than ASSERT, which keeps that restore reachable on failure.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "CST-8");  // eight hours east of UTC, no daylight saving
    // tzset makes the C library reread TZ, so local-time conversion uses the new zone straight
    // away.
    tzset();
    // 08:30 UTC shows as 16:30 in this zone, and an evening time rolls over into the next year. An
    // explicit +02:00 offset is honoured, giving 06:30 UTC and so 14:30 local. Strings that do not
    // parse, including a thirteenth month, are shown exactly as given.
    const struct {
        const char* updatedAt;
        const char* shown;
    } cases[] = {{"2026-03-01T08:30:00Z", "2026-03-01 16:30"},
                 {"2026-12-31T20:15:59Z", "2027-01-01 04:15"},
                 {"2026-03-01T08:30:00+02:00", "2026-03-01 14:30"},
                 {"yesterday", "yesterday"},
                 {"2026-13-01T00:00:00Z", "2026-13-01T00:00:00Z"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CloudProjectsPanel::updateTimeText(QString::fromLatin1(c.updatedAt)), QString::fromLatin1(c.shown))
            << c.updatedAt;
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

TEST(CloudProjectsPanelTexts, RowKeysOfTheWrongKindCountAsEmpty)
{
    // A well-typed row. With no working copy its status starts as NotDownloaded, and the subtitle
    // joins that state, the current revision and the package size.
    const CloudProjectRow good = CloudProjectsPanel::readRow(QJsonObject{
        {"id", 7}, {"clientProjectId", "c"}, {"name", "Bench"}, {"currentRevision", 3}, {"revisionCount", 2},
        {"packageSizeBytes", 1536}, {"updatedAt", "2026-03-01T08:30:00Z"}});
    EXPECT_EQ(good.id, 7);
    EXPECT_EQ(good.currentRevision, 3);
    EXPECT_EQ(good.revisionCount, 2);
    EXPECT_EQ(good.packageSizeBytes, 1536);
    EXPECT_EQ(good.name, "Bench");
    EXPECT_EQ(good.status, CloudSyncStatus::NotDownloaded);
    EXPECT_EQ(CloudProjectsPanel::subtitleText(good), QString::fromUtf8("Not Downloaded · r3 · 1.5 KB"));

    // Text, fractions and numbers no qint64 holds exactly never become an id or a revision.
    const CloudProjectRow bad = CloudProjectsPanel::readRow(QJsonObject{
        {"id", "7"}, {"clientProjectId", 5}, {"name", QJsonValue()}, {"currentRevision", 2.5},
        {"revisionCount", 1e300}, {"packageSizeBytes", QJsonArray{1}}, {"updatedAt", 12}});
    EXPECT_EQ(bad.id, 0);
    EXPECT_EQ(bad.currentRevision, 0);
    EXPECT_EQ(bad.revisionCount, 0);
    EXPECT_EQ(bad.packageSizeBytes, 0);
    EXPECT_TRUE(bad.clientProjectId.isEmpty());
    EXPECT_TRUE(bad.name.isEmpty());
    EXPECT_TRUE(bad.updatedAt.isEmpty());
}

TEST(CloudProjectsPanelTexts, EachStateHasItsIconAndLocalOnlyNone)
{
    // Rendering icon pixmaps needs a GUI application.
    TestSupport::guiApp();
    const struct {
        CloudSyncStatus status;
        const char* resource;
    } cases[] = {{CloudSyncStatus::NotDownloaded, ":/icons/cloud_notdownloaded.svg"},
                 {CloudSyncStatus::InSync, ":/icons/cloud_synced.svg"},
                 {CloudSyncStatus::LocalAhead, ":/icons/cloud_upload.svg"},
                 {CloudSyncStatus::UpdateAvailable, ":/icons/cloud_download.svg"},
                 {CloudSyncStatus::Conflict, ":/icons/cloud_conflict.svg"},
                 {CloudSyncStatus::LocalOnly, nullptr},
                 {static_cast<CloudSyncStatus>(9), nullptr}};
    // Each icon is compared by its 16-pixel image against the resource itself; LocalOnly and a
    // value outside the enum must give a null icon.
    for (const auto& c : cases) {
        const QIcon icon = CloudProjectsPanel::statusIcon(c.status);
        if (c.resource == nullptr) {
            EXPECT_TRUE(icon.isNull()) << static_cast<int>(c.status);
            continue;
        }
        ASSERT_FALSE(icon.isNull()) << c.resource;
        EXPECT_EQ(icon.pixmap(16).toImage(), QIcon(QString::fromLatin1(c.resource)).pixmap(16).toImage()) << c.resource;
        // Built once: the same icon every time.
        EXPECT_EQ(CloudProjectsPanel::statusIcon(c.status).cacheKey(), icon.cacheKey());
    }
}

// What the context menu of a row offers, by object name; triggers `choose` when it is offered.
QStringList contextMenuOf(QTreeWidget* tree, QTreeWidgetItem* item, const QString& choose = QString())
{
    QStringList names;
    // The emitted signal opens a popup that runs its own event loop, so this timer fires while the
    // menu is up and fills names before the emit returns. All names are read before any action is
    // triggered, and closing the menu ends that loop.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no popup is open, the list is returned empty.
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                names << action->objectName();
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName() == choose)
                action->trigger();
        }
        menu->close();
    });
    // The point is the row's centre in viewport coordinates, so the panel's handler resolves it to
    // this item.
    emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
    return names;
}

// The panel over a signed-in session against the stand-in service, with its cloud workspace and
// the projects' files in the test's own folder.
class CloudProjectsPanelTest : public TestSupport::SignedInCloudTest {
protected:
    void SetUp() override
    {
        SignedInCloudTest::SetUp();
        // Stops if the base set-up failed fatally, so no panel is built over a session that may
        // not exist.
        if (HasFatalFailure())
            return;
        m_panel = std::make_unique<CloudProjectsPanel>(m_session.get());
        m_panel->resize(320, 480);
        m_tree = m_panel->findChild<QTreeWidget*>("cloudProjectsTree");
        m_status = m_panel->findChild<QLabel*>("cloudStatusLabel");
        // The first stacked widget found. The tests treat page 0 as the sign-in page and page 1 as
        // the project list.
        m_stack = m_panel->findChild<QStackedWidget*>();
    }

    void TearDown() override
    {
        // The panel is destroyed before the base class tears down the session it was given.
        m_panel.reset();
        SignedInCloudTest::TearDown();
    }

    // A cloud project with `revisions` revisions of `size` bytes each, as another computer made it.
    qint64 seedCloudProject(const QString& clientId, const QString& name, int revisions, int size = 1536)
    {
        // Each revision is filled with its own letter, so no two revisions of a project have equal
        // bytes. The default of 1536 bytes shows as 1.5 KB.
        QList<QByteArray> packages;
        for (int r = 0; r < revisions; ++r)
            packages << QByteArray(size, char('a' + r));
        const qint64 id = TestSupport::seedCloudProject(*m_session, clientId, name, packages);
        // A zero id means the seeding failed.
        EXPECT_NE(id, 0);
        return id;
    }

    // A working copy holding a project file, synchronised at `syncedRevision`; its recorded hash
    // is the project's own package hash unless `matching` is false. The files are dated an hour
    // back, as a working copy that has been lying there.
    QString makeWorkingCopy(const QString& clientId, qint64 syncedRevision, bool matching)
    {
        // The folder is named by the client id under the test's root, where
        // Workspace::findProjectFile later finds the project.
        const QString folder = m_root + "/" + clientId;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString projectFile = folder + "/project.tws";
        // Every working copy is named Local; the row names the tests look up come from the cloud
        // projects.
        writeProjectFile(projectFile, "Local");
        QByteArray bytes;
        // The recorded hash is taken over the exported package, the same pack the panel compares
        // against, which is why a matching copy reads as unchanged.
        EXPECT_TRUE(Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes));
        Infrastructure::Cloud::CloudSyncInfo info;
        info.projectId = 1;
        info.syncedRevision = syncedRevision;
        // Recorded in upper case: the comparison ignores case.
        info.syncedSha256 = matching ? QString::fromLatin1(
                                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper())
                                     : QStringLiteral("00ff");
        EXPECT_TRUE(Workspace::writeSyncInfo(clientId, info));
        return projectFile;
    }

    // Static and using ASSERT, so a failure returns only from this helper while the calling test
    // goes on.
    static void writeProjectFile(const QString& path, const QString& name)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(R"({"version": "1.0", "name": "%1"})").arg(name).toUtf8());
        file.close();
        // Aged an hour so the panel does not treat the file as just written, which would make it
        // pack the file on every reload.
        ageFile(path, 3600);
    }

    static void ageFile(const QString& path, int seconds)
    {
        QFile file(path);
        // Opened read-write because Qt sets a file time only on an open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
    }

    // Refreshes and waits for both replies and for the rows they bring.
    void refreshAndWait(CloudProjectsPanel* panel = nullptr)
    {
        // Cleared first: the record of earlier uploads would make every look at it slow.
        s_service->control("clear-requests");
        // A null argument means the fixture's own panel.
        CloudProjectsPanel* shown = panel != nullptr ? panel : m_panel.get();
        shown->refresh();
        ASSERT_NO_FATAL_FAILURE(waitForReplies(shown));
    }

    void waitForReplies(CloudProjectsPanel* panel)
    {
        // The two recorded requests are the project list and the usage request that each refresh
        // sends.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return s_service->requests().size() >= 2; }));
        // The replies follow the requests the service recorded.
        QTest::qWait(150);
        QCoreApplication::processEvents();
        // Packing large working copies can take a long time, hence the 60 s limit.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !panel->isCheckingWorkingCopies(); }, 60000));
    }

    // A working copy whose project names a database of `megabytes` of text that compresses
    // poorly, so that packing it takes a while; synchronised at `syncedRevision` with its own
    // package hash. `packMs` receives how long one pack of it took here.
    QString makeLargeWorkingCopy(const QString& clientId, qint64 syncedRevision, int megabytes, qint64* packMs = nullptr)
    {
        const QString folder = m_root + "/" + clientId;
        EXPECT_TRUE(QDir().mkpath(folder));
        // Left uninitialised because every byte is overwritten below. megabytes × 1 MiB is a
        // multiple of four, so the four-byte loop leaves nothing unfilled.
        QByteArray text(megabytes * 1024 * 1024, Qt::Uninitialized);
        // 64 characters, so the six bits masked from each byte can pick any of them.
        static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_\n";
        // Seeded from the size and the revision, so calls with the same arguments write the same
        // text.
        QRandomGenerator random(quint32(megabytes) * 7919u + quint32(syncedRevision));
        for (int i = 0; i + 4 <= text.size(); i += 4) {
            const quint32 bits = random.generate();
            for (int k = 0; k < 4; ++k)
                text[i + k] = alphabet[(bits >> (8 * k)) & 63];
        }
        const QString dbc = folder + "/big.dbc";
        {
            QFile file(dbc);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            EXPECT_EQ(file.write(text), text.size());
        }
        ageFile(dbc, 3600);
        const QString projectFile = folder + "/project.tws";
        writeLargeProjectFile(projectFile, "Large");
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes));
        if (packMs != nullptr)
            *packMs = std::max(*packMs, clock.elapsed());  // the slowest of the copies made
        Infrastructure::Cloud::CloudSyncInfo info;
        info.projectId = 1;
        info.syncedRevision = syncedRevision;
        info.syncedSha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_TRUE(Workspace::writeSyncInfo(clientId, info));
        return projectFile;
    }

    // Naming big.dbc makes packing include the large database. That database's size and time then
    // also decide whether the copy has changed.
    static void writeLargeProjectFile(const QString& path, const QString& name)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(R"({"version": "1.0", "name": "%1", "databases": {"dbc": [{"path": "big.dbc", "channels": []}]}})")
                       .arg(name)
                       .toUtf8());
        file.close();
        ageFile(path, 3600);
    }

    // Returns -1 for a missing row, so looking up an absent row fails the comparison instead of
    // dereferencing null.
    int statusOf(const QString& name) const
    {
        QTreeWidgetItem* item = rowNamed(name);
        return item == nullptr ? -1 : item->data(0, CloudProjectsPanel::StatusRole).toInt();
    }

    // Matches the visible name in column 0 and returns the first such row, or null.
    QTreeWidgetItem* rowNamed(const QString& name) const
    {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            if (m_tree->topLevelItem(i)->text(0) == name)
                return m_tree->topLevelItem(i);
        }
        return nullptr;
    }

    // A fresh client id for each project, so working-copy folders within one test never collide.
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // The five states: one cloud project each, with working copies made to match.
    void seedEveryState()
    {
        // Remote has no working copy. The others pair a cloud revision with a synced revision and
        // a hash. Synced is 3/3 with a match, so it is InSync. Ahead is 1/1 without a match, so
        // LocalAhead. Behind is 2/1 with a match, so UpdateAvailable. Clash is 2/1 without a
        // match, so Conflict.
        seedCloudProject(newId(), "Remote", 1);
        const QString inSync = newId();
        seedCloudProject(inSync, "Synced", 3);
        makeWorkingCopy(inSync, 3, true);
        const QString ahead = newId();
        seedCloudProject(ahead, "Ahead", 1);
        makeWorkingCopy(ahead, 1, false);
        const QString behind = newId();
        seedCloudProject(behind, "Behind", 2);
        makeWorkingCopy(behind, 1, true);
        const QString conflict = newId();
        seedCloudProject(conflict, "Clash", 2);
        makeWorkingCopy(conflict, 1, false);
        // Maps each row name to its client id; Remote has none.
        m_ids = {{"Remote", QString()}, {"Synced", inSync}, {"Ahead", ahead}, {"Behind", behind}, {"Clash", conflict}};
    }

    // Held by unique_ptr so tests can destroy the panel at a moment they choose.
    std::unique_ptr<CloudProjectsPanel> m_panel;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QStackedWidget* m_stack = nullptr;
    QMap<QString, QString> m_ids;
};

TEST_F(CloudProjectsPanelTest, SignedOutShowsTheSignInPageAndAsksNothing)
{
    // Runs once with no session and once with a session that has logged out; both must show the
    // same sign-in page and send nothing.
    for (CloudSession* session : {static_cast<CloudSession*>(nullptr), m_session.get()}) {
        if (session != nullptr) {
            m_session->logout();
            // Lets the events of the logout be processed before the panel is built.
            QTest::qWait(300);
        }
        CloudProjectsPanel panel(session);
        QSignalSpy login(&panel, &CloudProjectsPanel::loginRequested);
        // Cleared after construction, so only what refresh and the button click send is counted.
        s_service->control("clear-requests");
        panel.refresh();
        auto* stack = panel.findChild<QStackedWidget*>();
        EXPECT_EQ(stack->currentIndex(), 0);
        EXPECT_EQ(panel.findChild<QTreeWidget*>("cloudProjectsTree")->topLevelItemCount(), 0);
        EXPECT_EQ(panel.findChild<QLabel*>("cloudStatusLabel")->text(), "Sign in to see your cloud projects.");
        QTest::mouseClick(panel.findChild<QPushButton*>("cloudLoginBtn"), Qt::LeftButton);
        EXPECT_EQ(login.count(), 1);
        // The short wait gives any request caused by the click time to reach the service.
        QTest::qWait(100);
        EXPECT_TRUE(s_service->requests().isEmpty());
    }
}

TEST_F(CloudProjectsPanelTest, RowsShowEachStateWithItsSubtitleToolTipAndMenu)
{
    seedEveryState();
    refreshAndWait();
    // One row for each seeded project.
    ASSERT_EQ(m_tree->topLevelItemCount(), 5);
    EXPECT_EQ(m_stack->currentIndex(), 1);

    // Upload is offered only when the local copy is ahead and Keep mine only on a conflict. Pull
    // update appears whenever the cloud holds something the working copy lacks.
    const struct {
        const char* name;
        CloudSyncStatus status;
        const char* subtitle;
        QStringList menu;
    } cases[] = {
        {"Remote", CloudSyncStatus::NotDownloaded, "Not Downloaded · r1 · 1.5 KB",
         {"cloudActionOpen", "cloudActionPullUpdate", "cloudActionRename", "cloudActionDelete"}},
        {"Synced", CloudSyncStatus::InSync, "In Sync · r3 · 1.5 KB",
         {"cloudActionOpen", "cloudActionRename", "cloudActionDelete"}},
        {"Ahead", CloudSyncStatus::LocalAhead, "Local Ahead · r1 · 1.5 KB",
         {"cloudActionOpen", "cloudActionUpload", "cloudActionRename", "cloudActionDelete"}},
        {"Behind", CloudSyncStatus::UpdateAvailable, "Update Available · r2 · 1.5 KB",
         {"cloudActionOpen", "cloudActionPullUpdate", "cloudActionRename", "cloudActionDelete"}},
        {"Clash", CloudSyncStatus::Conflict, "Conflict · r2 · 1.5 KB",
         {"cloudActionOpen", "cloudActionPullUpdate", "cloudActionKeepMine", "cloudActionRename",
          "cloudActionDelete"}},
    };
    // The service's own record of each project is the reference for ids, revisions, update time
    // and revision count.
    const QJsonArray cloud = s_service->state().value("projects").toArray();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* item = rowNamed(QString::fromLatin1(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->data(0, CloudProjectsPanel::StatusRole).toInt(), static_cast<int>(c.status));
        EXPECT_EQ(item->data(0, CloudProjectsPanel::SubtitleRole).toString(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(item->data(0, CloudProjectsPanel::NameRole).toString(), QString::fromLatin1(c.name));
        QJsonObject entry;
        for (const QJsonValue& value : cloud) {
            if (value.toObject().value("name").toString() == QLatin1String(c.name))
                entry = value.toObject();
        }
        EXPECT_EQ(item->data(0, CloudProjectsPanel::ProjectIdRole).toLongLong(), entry.value("id").toInt());
        EXPECT_EQ(item->data(0, CloudProjectsPanel::ClientProjectIdRole).toString(),
                  entry.value("clientProjectId").toString());
        EXPECT_EQ(item->data(0, CloudProjectsPanel::CloudRevisionRole).toLongLong(), entry.value("currentRevision").toInt());
        EXPECT_EQ(item->toolTip(0), QStringLiteral("Updated: %1\nRevisions kept: %2")
                                        .arg(CloudProjectsPanel::updateTimeText(entry.value("updatedAt").toString()))
                                        .arg(entry.value("revisionCount").toInt()));
        // Menus are compared as object names in the order offered, with separators left out.
        EXPECT_EQ(contextMenuOf(m_tree, item), c.menu);
    }
}

TEST_F(CloudProjectsPanelTest, MenuEntriesSendTheRowTheyWereBuiltFor)
{
    seedEveryState();
    refreshAndWait();
    QTreeWidgetItem* clash = rowNamed("Clash");
    ASSERT_NE(clash, nullptr);
    const qlonglong id = clash->data(0, CloudProjectsPanel::ProjectIdRole).toLongLong();
    const QString client = m_ids.value("Clash");

    QSignalSpy open(m_panel.get(), &CloudProjectsPanel::openRequested);
    QSignalSpy pull(m_panel.get(), &CloudProjectsPanel::pullUpdateRequested);
    QSignalSpy keep(m_panel.get(), &CloudProjectsPanel::keepMineRequested);
    QSignalSpy rename(m_panel.get(), &CloudProjectsPanel::renameRequested);
    QSignalSpy remove(m_panel.get(), &CloudProjectsPanel::deleteRequested);
    QSignalSpy upload(m_panel.get(), &CloudProjectsPanel::uploadRequested);
    // Each entry is chosen from a menu opened anew for the same row, so every signal must carry
    // the Clash row's values.
    for (const char* entry :
         {"cloudActionOpen", "cloudActionPullUpdate", "cloudActionKeepMine", "cloudActionRename", "cloudActionDelete"})
        contextMenuOf(m_tree, clash, QString::fromLatin1(entry));
    // open carries id, client id, status and cloud revision, and pull carries id, client id and
    // revision. keep-mine and rename carry id, client id and name, and delete carries id and name.
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open[0][0].toLongLong(), id);
    EXPECT_EQ(open[0][1].toString(), client);
    EXPECT_EQ(open[0][2].value<CloudSyncStatus>(), CloudSyncStatus::Conflict);
    EXPECT_EQ(open[0][3].toLongLong(), 2);
    ASSERT_EQ(pull.count(), 1);
    EXPECT_EQ(pull[0], (QList<QVariant>{id, client, 2LL}));
    ASSERT_EQ(keep.count(), 1);
    EXPECT_EQ(keep[0], (QList<QVariant>{id, client, QString("Clash")}));
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(rename[0], (QList<QVariant>{id, client, QString("Clash")}));
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(remove[0], (QList<QVariant>{id, QString("Clash")}));

    contextMenuOf(m_tree, rowNamed("Ahead"), "cloudActionUpload");
    ASSERT_EQ(upload.count(), 1);
    EXPECT_EQ(upload[0][1].toString(), m_ids.value("Ahead"));
}

TEST_F(CloudProjectsPanelTest, ADoubleClickOpensOnce)
{
    seedEveryState();
    refreshAndWait();
    QSignalSpy open(m_panel.get(), &CloudProjectsPanel::openRequested);
    // Shown so the tree is laid out and mouse events on its viewport act on the row.
    m_panel->show();
    QTreeWidgetItem* synced = rowNamed("Synced");
    const QPoint centre = m_tree->visualItemRect(synced).center();
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // A double click can reach an item view both as a double click and as an activation; one open
    // per gesture is what is expected.
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open[0][1].toString(), m_ids.value("Synced"));
    EXPECT_EQ(open[0][2].value<CloudSyncStatus>(), CloudSyncStatus::InSync);
    EXPECT_EQ(open[0][3].toLongLong(), 3);

    // A later activation of the row is a new action, and so is another row at once.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    m_tree->setCurrentItem(synced);
    // Return activates the current item, which is the keyboard path to the same open.
    QTest::keyClick(m_tree, Qt::Key_Return);
    EXPECT_EQ(open.count(), 2);
    const QPoint remote = m_tree->visualItemRect(rowNamed("Remote")).center();
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, remote);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, remote);
    ASSERT_EQ(open.count(), 3);
    EXPECT_EQ(open[2][2].value<CloudSyncStatus>(), CloudSyncStatus::NotDownloaded);
}

TEST_F(CloudProjectsPanelTest, QuotaLineFormatsCountsAndSizes)
{
    // One project with a single 1536-byte revision and two with none. The storage figure counts
    // only stored packages, and the two empty projects show 0 B.
    seedCloudProject(newId(), "One", 1, 1536);
    seedCloudProject(newId(), "Two", 0);
    seedCloudProject(newId(), "Three", 0);
    refreshAndWait();
    EXPECT_EQ(m_status->text(), QString::fromUtf8("3 / 10 projects  ·  1.5 KB / 100.0 MB storage"));
    EXPECT_EQ(rowNamed("Two")->data(0, CloudProjectsPanel::SubtitleRole).toString(),
              QString::fromUtf8("Not Downloaded · r0 · 0 B"));
}

TEST_F(CloudProjectsPanelTest, AFailedListKeepsTheRowsAndShowsWhy)
{
    seedEveryState();
    refreshAndWait();
    ASSERT_EQ(m_tree->topLevelItemCount(), 5);
    const struct {
        int status;
        const char* code;
        const char* message;
        const char* shown;
    } cases[] = {{500, "SYS-5000", "service down", "service down"},
                 {500, "SYS-5000", "", "Unable to load cloud projects."},
                 // Answered OK, but the data is no list.
                 {200, "OK", "", "Unable to load cloud projects."}};
    // Each case fails the list request and the usage request of one refresh; the rows of the last
    // good list must stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        s_service->fail("GET", "/api/v1/projects", c.status, c.code, 1, c.message);
        // A failed usage request changes nothing, so the list's failure stays in the line.
        s_service->fail("GET", "/api/v1/projects/usage", 500, "SYS-5000", 1, "no usage");
        refreshAndWait();
        EXPECT_EQ(m_status->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(m_tree->topLevelItemCount(), 5);
        EXPECT_NE(rowNamed("Clash"), nullptr);
    }
    // No answer at all (the service went away mid-request): the panel's own words.
    s_service->set(QJsonObject{{"dropConnection", true}});
    refreshAndWait();
    s_service->set(QJsonObject{{"dropConnection", false}});
    EXPECT_EQ(m_status->text(), "Unable to load cloud projects.");
    EXPECT_EQ(m_tree->topLevelItemCount(), 5);
}

// A cloud project made for a working copy whose first revision never arrived holds nothing of it:
// the row offers the upload.
TEST_F(CloudProjectsPanelTest, AWorkingCopyWhoseCloudProjectHasNoRevisionYetIsAhead)
{
    const QString clientId = newId();
    seedCloudProject(clientId, "Unsent", 0);
    // Synced at revision 0 with a hash that cannot match. The cloud holds no revision to conflict
    // with, so the state is Local Ahead rather than Conflict.
    makeWorkingCopy(clientId, 0, false);
    refreshAndWait();
    QTreeWidgetItem* item = rowNamed("Unsent");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data(0, CloudProjectsPanel::SubtitleRole).toString(), QString::fromUtf8("Local Ahead · r0 · 0 B"));
    EXPECT_EQ(contextMenuOf(m_tree, item),
              QStringList({"cloudActionOpen", "cloudActionUpload", "cloudActionRename", "cloudActionDelete"}));
}

TEST_F(CloudProjectsPanelTest, AListArrivingAfterSignOutIsNotShown)
{
    seedEveryState();
    // The 300 ms delay keeps the list request in flight while the session logs out. The 700 ms
    // wait lets its late reply arrive, and the panel must drop it.
    s_service->set(QJsonObject{{"delayMs", 300}});
    m_panel->refresh();
    m_session->logout();
    // The refresh after logout is what puts the panel back on the sign-in page.
    m_panel->refresh();
    QTest::qWait(700);
    // The delay is reset so later requests are answered promptly.
    s_service->set(QJsonObject{{"delayMs", 0}});
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    EXPECT_EQ(m_stack->currentIndex(), 0);
    EXPECT_EQ(m_status->text(), "Sign in to see your cloud projects.");
}

TEST_F(CloudProjectsPanelTest, OpenProjectRowFollowsUnsavedChangesWithoutAskingTheService)
{
    seedEveryState();
    refreshAndWait();
    // The project manager is one shared instance; the project opened here is closed again before
    // the test ends.
    auto& projects = Core::Managers::ProjectManager::instance();
    ASSERT_TRUE(projects.openProject(Workspace::findProjectFile(m_ids.value("Synced"))));
    // Renaming marks the open project as modified, and that alone must turn its row Local Ahead.
    projects.currentProject()->setName("Edited");
    ASSERT_TRUE(projects.isModified());

    s_service->control("clear-requests");
    // Only the row of the open project is updated, from its modified flag, with no request to the
    // service.
    m_panel->refreshCurrentProjectRow();
    QTest::qWait(100);
    EXPECT_TRUE(s_service->requests().isEmpty());
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::LocalAhead));
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::SubtitleRole).toString(),
              QString::fromUtf8("Local Ahead · r3 · 1.5 KB"));
    // The other rows are left as they were.
    EXPECT_EQ(rowNamed("Behind")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::UpdateAvailable));

    // A project outside the workspace, or none, changes nothing.
    projects.closeProject();
    m_panel->refreshCurrentProjectRow();
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::LocalAhead));
    EXPECT_TRUE(s_service->requests().isEmpty());
}

TEST_F(CloudProjectsPanelTest, AReloadPacksOnlyWorkingCopiesWhoseFilesChanged)
{
    seedEveryState();
    refreshAndWait();
    // Four working copies have a hash to compare with.
    EXPECT_EQ(m_panel->packCount(), 4);
    // On the second reload the files are unchanged in size and time, so nothing is packed again.
    refreshAndWait();
    EXPECT_EQ(m_panel->packCount(), 4);
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::InSync));

    // The same size, another time: packed again, and now it differs from the synced revision.
    const QString projectFile = Workspace::findProjectFile(m_ids.value("Synced"));
    // Other has as many letters as Local, so the file size is unchanged and only the new time of
    // 1800 s ago reveals the change.
    writeProjectFile(projectFile, "Other");
    ageFile(projectFile, 1800);
    refreshAndWait();
    EXPECT_EQ(m_panel->packCount(), 5);
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::LocalAhead));

    // A database the project names is one of the files the hash depends on.
    const QString dbc = QFileInfo(projectFile).absolutePath() + "/bus.dbc";
    {
        QFile file(dbc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("VERSION \"\"\n");
    }
    ageFile(dbc, 1800);
    // Rewritten to name the database, then aged to a time of its own so the project file also
    // counts as changed.
    QFile project(projectFile);
    ASSERT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
    project.write(R"({"version": "1.0", "name": "Other", "databases": {"dbc": [{"path": "bus.dbc", "channels": []}]}})");
    project.close();
    ageFile(projectFile, 1700);
    refreshAndWait();
    EXPECT_EQ(m_panel->packCount(), 6);
    // Nothing has changed since, so the count stays at 6.
    refreshAndWait();
    EXPECT_EQ(m_panel->packCount(), 6);
    {
        QFile file(dbc);
        // Appending changes the database's size, and its time is set anew below. The project file
        // stays untouched, yet a repack must follow.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("NS_ :\n");
    }
    ageFile(dbc, 1600);
    refreshAndWait();
    EXPECT_EQ(m_panel->packCount(), 7);

    // A file written just now may still change within its time stamp: it is packed every time.
    writeProjectFile(projectFile, "Fresh");
    // Set to now after writeProjectFile aged it, so the file counts as just written.
    QFile fresh(projectFile);
    ASSERT_TRUE(fresh.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fresh.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
    fresh.close();
    refreshAndWait();
    refreshAndWait();
    // Two reloads give two packs: 7 + 2 = 9.
    EXPECT_EQ(m_panel->packCount(), 9);
}

TEST_F(CloudProjectsPanelTest, AWorkingCopyThatCannotBePackedCountsAsUnchanged)
{
    const QString id = newId();
    seedCloudProject(id, "Broken", 1);
    // The recorded hash does not match, so a successful pack would make the row Local Ahead.
    const QString projectFile = makeWorkingCopy(id, 1, false);
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Names a database that does not exist, so the pack fails.
    file.write(R"({"version": "1.0", "databases": {"dbc": [{"path": "missing.dbc"}]}})");
    file.close();
    // Installed before the refresh so the panel's log line about the failed pack is captured.
    TestSupport::LogCapture log;
    refreshAndWait();
    ASSERT_NE(rowNamed("Broken"), nullptr);
    // A failed pack counts as no local change, and synced revision 1 equals the cloud's, so the
    // row is In Sync.
    EXPECT_EQ(rowNamed("Broken")->data(0, CloudProjectsPanel::StatusRole).toInt(),
              static_cast<int>(CloudSyncStatus::InSync));
    // Matched as a fragment because the logged message continues past the client id.
    EXPECT_TRUE(log.containsFragment("CloudProjectsPanel: 无法为 " + id.toStdString() + " 重新打包判断本地改动: "));
}

TEST_F(CloudProjectsPanelTest, LargeWorkingCopiesArePackedWhileTheWindowGoesOn)
{
    seedEveryState();
    refreshAndWait();
    ASSERT_EQ(m_tree->topLevelItemCount(), 5);
    const QString large = newId();
    seedCloudProject(large, "Large", 2);
    qint64 packMs = 0;
    // 4 MB of text; packMs receives how long one pack of it took.
    makeLargeWorkingCopy(large, 2, 4, &packMs);
    // Long enough that a window packing it itself would visibly stop.
    ASSERT_GT(packMs, 150);

    // The window's event loop keeps turning: a timer ticks while the working copies are packed,
    // and the rows of the previous list stay until the new ones are known.
    QElapsedTimer clock;
    // The clock and the ticker start together just before the refresh, so the first gap counts
    // from there.
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int ticksWhileChecking = 0;
    int rowsWhileChecking = -1;
    QTimer ticker;
    ticker.setInterval(10);
    // Each tick updates the longest gap between ticks and, while the panel is checking, how many
    // rows the tree shows.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (m_panel->isCheckingWorkingCopies()) {
            ++ticksWhileChecking;
            rowsWhileChecking = m_tree->topLevelItemCount();
        }
    });
    s_service->control("clear-requests");
    clock.start();
    ticker.start();
    m_panel->refresh();
    ASSERT_NO_FATAL_FAILURE(waitForReplies(m_panel.get()));
    ticker.stop();
    // At one tick per 10 ms, five ticks mean the check lasted 50 ms or more while the loop kept
    // running.
    EXPECT_GE(ticksWhileChecking, 5);
    EXPECT_EQ(rowsWhileChecking, 5);
    // A pack on this thread would stop the ticks for at least a whole pack; the margin is for a
    // loaded machine.
    EXPECT_LT(longestGap, packMs) << "one pack takes " << packMs << " ms";

    // The same states as the panel has always shown.
    const struct {
        const char* name;
        CloudSyncStatus status;
    } cases[] = {{"Remote", CloudSyncStatus::NotDownloaded}, {"Synced", CloudSyncStatus::InSync},
                 {"Ahead", CloudSyncStatus::LocalAhead},     {"Behind", CloudSyncStatus::UpdateAvailable},
                 {"Clash", CloudSyncStatus::Conflict},       {"Large", CloudSyncStatus::InSync}};
    // The five earlier rows plus Large.
    ASSERT_EQ(m_tree->topLevelItemCount(), 6);
    for (const auto& c : cases)
        EXPECT_EQ(statusOf(QString::fromLatin1(c.name)), static_cast<int>(c.status)) << c.name;
    // The size shown is the cloud package's 1536 bytes, not the 4 MB working copy.
    EXPECT_EQ(rowNamed("Large")->data(0, CloudProjectsPanel::SubtitleRole).toString(),
              QString::fromUtf8("In Sync · r2 · 1.5 KB"));
    // A change to the large working copy is seen at the next reload.
    writeLargeProjectFile(Workspace::findProjectFile(large), "Large, edited");
    refreshAndWait();
    EXPECT_EQ(statusOf("Large"), static_cast<int>(CloudSyncStatus::LocalAhead));
}

TEST_F(CloudProjectsPanelTest, AReloadWhileWorkingCopiesArePackedShowsOnlyTheNewerList)
{
    seedEveryState();
    const QString large = newId();
    seedCloudProject(large, "Large", 2);
    const QString largeFile = makeLargeWorkingCopy(large, 2, 4);
    int fills = 0;
    // Counts model resets, one for each time the tree is filled with a list.
    QObject::connect(m_tree->model(), &QAbstractItemModel::modelReset, [&] { ++fills; });

    s_service->control("clear-requests");
    m_panel->refresh();
    // Waits until the first list's working copies are being packed, so the reload below overlaps
    // that check.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return m_panel->isCheckingWorkingCopies(); }));
    // While the first list's working copies are packed, a project appears in the cloud and the
    // large working copy is edited; then the user reloads.
    seedCloudProject(newId(), "Late", 1);
    writeLargeProjectFile(largeFile, "Large, edited");
    refreshAndWait();
    // Only the newer list was ever shown, with the states of now.
    EXPECT_EQ(fills, 1);
    // The five projects of every state, plus Large and Late, make 7.
    EXPECT_EQ(m_tree->topLevelItemCount(), 7);
    EXPECT_EQ(statusOf("Late"), static_cast<int>(CloudSyncStatus::NotDownloaded));
    EXPECT_EQ(statusOf("Large"), static_cast<int>(CloudSyncStatus::LocalAhead));
    EXPECT_EQ(statusOf("Synced"), static_cast<int>(CloudSyncStatus::InSync));

    // A sign-out while a list is packed: its rows never appear.
    m_panel->refresh();
    // Waits until packing starts or the tree has been cleared or refilled, so the sign-out falls
    // while a list is in progress.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        return m_panel->isCheckingWorkingCopies() || m_tree->topLevelItemCount() == 0 || fills > 1;
    }));
    m_session->logout();
    m_panel->refresh();
    QTest::qWait(300);
    EXPECT_FALSE(m_panel->isCheckingWorkingCopies());
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    EXPECT_EQ(m_stack->currentIndex(), 0);
}

TEST_F(CloudProjectsPanelTest, ClosingThePanelWhileWorkingCopiesArePackedIsSafe)
{
    // Six working copies, so that waiting for one pack and waiting for all stay far apart even
    // when a loaded machine makes one pack take twice as long as it did when measured.
    constexpr int kCopies = 6;
    qint64 packMs = 0;
    for (int i = 0; i < kCopies; ++i) {
        const QString id = newId();
        seedCloudProject(id, QStringLiteral("Large %1").arg(i), 2);
        // packMs ends as the slowest of the six measured packs.
        makeLargeWorkingCopy(id, 2, 4, &packMs);
    }

    // Closed while the first working copy is packed: the panel waits for that pack only, not for
    // all of them.
    m_panel->refresh();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return m_panel->isCheckingWorkingCopies(); }));
    QElapsedTimer clock;
    clock.start();
    // The panel's destructor runs here; its duration is measured against half the time that all
    // six packs would take.
    m_panel.reset();
    EXPECT_LT(clock.elapsed(), packMs * kCopies / 2) << "one pack takes " << packMs << " ms";
    QTest::qWait(100);

    // Closed after the hashes were reported, before the window took them: the report goes with
    // the panel.
    auto panel = std::make_unique<CloudProjectsPanel>(m_session.get());
    panel->refresh();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel->isCheckingWorkingCopies(); }));
    QElapsedTimer waited;
    waited.start();
    // sleep_for blocks the GUI thread, so no report from the packing thread is taken in. packCount
    // still reaches 6, so it counts each pack as it finishes on that thread.
    while (panel->packCount() < kCopies && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(panel->packCount(), kCopies);
    // A further pause so every report has been sent; the panel still reports checking because none
    // of them has been handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(panel->isCheckingWorkingCopies());
    // The panel is destroyed with its reports still queued. Processing events afterwards delivers
    // whatever is left, and the test expects that to do nothing.
    panel.reset();
    QTest::qWait(100);
    QCoreApplication::processEvents();
}

TEST_F(CloudProjectsPanelTest, ALanguageChangeRetranslatesAndReloads)
{
    seedEveryState();
    refreshAndWait();
    // A panel without a session, used to check that a language change retranslates it without any
    // request.
    CloudProjectsPanel signedOut(nullptr);
    signedOut.refresh();
    // Cleared after both panels are set up, so only requests caused by the language change are
    // counted.
    s_service->control("clear-requests");
    // Loading the language makes the signed-in panel reload, and its two requests are waited for.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    ASSERT_NO_FATAL_FAILURE(waitForReplies(m_panel.get()));
    EXPECT_EQ(m_panel->findChild<QPushButton*>("cloudRefreshBtn")->text(), QString::fromUtf8("刷新"));
    EXPECT_EQ(rowNamed("Synced")->data(0, CloudProjectsPanel::SubtitleRole).toString(),
              QString::fromUtf8("已同步 · r3 · 1.5 KB"));
    // Storage counts every revision: 1 + 3 + 1 + 2 + 2 = 9 packages of 1536 bytes, which is 13824
    // bytes or 13.5 KB.
    EXPECT_EQ(m_status->text(), QString::fromUtf8("5 / 10 个项目  ·  13.5 KB / 100.0 MB 存储"));
    // Signed out, the texts change and nothing is asked.
    EXPECT_EQ(signedOut.findChild<QPushButton*>("cloudLoginBtn")->text(), QString::fromUtf8("登录 / 注册"));
    EXPECT_EQ(signedOut.findChild<QLabel*>("cloudStatusLabel")->text(), QString::fromUtf8("登录后查看云端项目。"));
    EXPECT_EQ(s_service->requests().size(), 2);
    // Back to English for the tests that follow; processEvents delivers the change to the panel.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
    QCoreApplication::processEvents();
    EXPECT_EQ(signedOut.findChild<QPushButton*>("cloudLoginBtn")->text(), "Sign In / Sign Up");
}

TEST_F(CloudProjectsPanelTest, PicturesOfEveryState)
{
    seedEveryState();
    // A long mixed-script name and 5 MiB packages show how a row lays out long text and larger
    // sizes.
    seedCloudProject(newId(), QString::fromUtf8("车身网络 Body network with a rather long name"), 4, 5 * 1048576);
    // Captures are taken for every combination of language and theme.
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const auto name = [&](const char* state) {
            return QStringLiteral("cloud_panel_%1_%2_%3.png").arg(QLatin1String(state), QLatin1String(language),
                                                                  QLatin1String(theme));
        };
        CloudProjectsPanel signedOut(nullptr);
        signedOut.resize(320, 420);
        signedOut.refresh();
        QImage image = TestSupport::saveCapture(signedOut, name("signed_out"));
        ASSERT_FALSE(image.isNull());
        // More sampled colours than the given count show that the capture is not blank.
        EXPECT_GT(TestSupport::sampledColours(image, 4), 3u);

        CloudProjectsPanel panel(m_session.get());
        panel.resize(320, 420);
        refreshAndWait(&panel);
        ASSERT_EQ(panel.findChild<QTreeWidget*>()->topLevelItemCount(), 6);
        // Selecting the second row puts the selection highlight into the picture.
        panel.findChild<QTreeWidget*>()->setCurrentItem(panel.findChild<QTreeWidget*>()->topLevelItem(1));
        image = TestSupport::saveCapture(panel, name("states"));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(TestSupport::sampledColours(image, 4), 8u);

        // Both requests fail with 503, so the third picture shows the failure line over the kept
        // rows.
        s_service->fail("GET", "/api/v1/projects", 503, "SYS-5030", 1, "The cloud service is down for maintenance.");
        s_service->fail("GET", "/api/v1/projects/usage", 503, "SYS-5030", 1, "down");
        refreshAndWait(&panel);
        image = TestSupport::saveCapture(panel, name("list_failed"));
        ASSERT_FALSE(image.isNull());
    });
}

} // namespace
