/*
 * Tests the cloud workspace helpers, which map project ids to folders under a root taken from an
 * environment variable, find project files and the sync sidecar inside them, and derive a sync
 * status. The fixture points that variable at a fresh temporary folder before each test and unsets
 * it afterwards, so every test starts from an empty workspace, and tests that change the variable
 * themselves rely on TearDown to clear it. Case tables check id validation, path-to-id lookup,
 * tolerant sidecar parsing, conversion of JSON numbers to ids and the status rule.
 */
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

namespace Workspace = Infrastructure::Cloud::CloudWorkspace;
using Infrastructure::Cloud::CloudLocalState;
using Infrastructure::Cloud::CloudSyncInfo;
using Infrastructure::Cloud::CloudSyncStatus;

// A lowercase UUID used as the valid project id throughout; its uppercase form is expected to be
// accepted as well.
const QString kId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Creates any missing parent folders first, so tests can place files at any depth; ASSERT_TRUE
// inside this void helper returns from the helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CloudWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = QString::fromStdString(m_folder.file("workspace"));
        // Set before every test so that rootPath and every path derived from it land in the
        // temporary folder.
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", m_root.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT"); }

    TestSupport::TemporaryFolder m_folder;
    QString m_root;
};

TEST_F(CloudWorkspaceTest, RootComesFromTheEnvironmentCleaned)
{
    // Both the ".." segment and the trailing slash are expected to be normalised away, leaving
    // "/tmp/b".
    qputenv("TARVO_CLOUD_WORKSPACE_ROOT", "/tmp/a/../b/");
    EXPECT_EQ(Workspace::rootPath(), "/tmp/b");
    // An empty value counts as unset, so the root falls back to TarvoStudio/CloudProjects in the
    // home folder.
    qputenv("TARVO_CLOUD_WORKSPACE_ROOT", "");
    EXPECT_EQ(Workspace::rootPath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).absoluteFilePath("TarvoStudio/CloudProjects"));
}

TEST_F(CloudWorkspaceTest, OnlyUuidIdsHaveAFolderDirectlyUnderTheRoot)
{
    struct Case {
        QString id;
        bool accepted;
    } cases[] = {
        {kId, true},
        {kId.toUpper(), true},
        {"{" + kId + "}", false},
        {"", false},
        {"../..", false},
        {"..", false},
        {"/etc", false},
        {kId + "/../..", false},
        {"project", false},
        {kId + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QString folder = Workspace::folderPath(c.id);
        // A rejected id gives an empty folder path, and syncFilePath must agree with folderPath on
        // which ids it accepts.
        EXPECT_EQ(!folder.isEmpty(), c.accepted);
        if (c.accepted) {
            // The id is used as written, so the uppercase id maps to a folder spelled in
            // uppercase.
            EXPECT_EQ(folder, m_root + "/" + c.id);
        }
        EXPECT_EQ(Workspace::syncFilePath(c.id).isEmpty(), !c.accepted);
    }

    // A hostile id neither writes a sidecar nor removes anything.
    const QString outside = QString::fromStdString(m_folder.file("outside"));
    writeFile(outside + "/keep.tws", "{}");
    // Moving the root one level deeper makes "../../outside" point at the real sibling folder, so
    // any escape from the root would reach keep.tws.
    qputenv("TARVO_CLOUD_WORKSPACE_ROOT", (m_root + "/inner").toLocal8Bit());
    EXPECT_FALSE(Workspace::writeSyncInfo("../../outside", CloudSyncInfo()));
    // Removing a rejected id reports success while deleting nothing, as the existence check that
    // follows confirms.
    EXPECT_TRUE(Workspace::removeWorkingCopy("../../outside"));
    EXPECT_TRUE(QFile::exists(outside + "/keep.tws"));
    EXPECT_TRUE(Workspace::findProjectFile("../../outside").isEmpty());
}

TEST_F(CloudWorkspaceTest, FindsTheWorkingCopyOfAPath)
{
    writeFile(m_root + "/" + kId + "/sub/p.tws", "{}");
    // "notes" is a folder under the root whose name is not a UUID, so a file inside it must not
    // count as a working copy.
    writeFile(m_root + "/notes/p.tws", "{}");
    // Only the first two paths give an id: a path at any depth inside a UUID folder, whether or
    // not the file exists; the root itself, a ".." path that leaves the root, a non-UUID folder, a
    // file outside the root and an empty path all give "".
    struct Case {
        QString path;
        QString id;
    } cases[] = {
        {m_root + "/" + kId + "/p.tws", kId},
        {m_root + "/" + kId + "/sub/p.tws", kId},
        {m_root, ""},
        {m_root + "/" + kId + "/../../elsewhere/p.tws", ""},
        {m_root + "/notes/p.tws", ""},
        {QString::fromStdString(m_folder.file("p.tws")), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Workspace::projectIdForPath(c.path), c.id) << c.path.toStdString();
    }
}

TEST_F(CloudWorkspaceTest, ProjectFileIsTheFirstByName)
{
    EXPECT_FALSE(Workspace::hasProjectFile(kId));
    // Written in reverse name order, so the expected a.tws proves the lookup sorts by name rather
    // than taking creation order; the .dbc file is not a project file.
    writeFile(m_root + "/" + kId + "/b.tws", "{}");
    writeFile(m_root + "/" + kId + "/a.tws", "{}");
    writeFile(m_root + "/" + kId + "/c.dbc", "");
    EXPECT_EQ(Workspace::findProjectFile(kId), m_root + "/" + kId + "/a.tws");
    EXPECT_TRUE(Workspace::hasProjectFile(kId));
    // Removal deletes the whole id folder, not just the project file.
    EXPECT_TRUE(Workspace::removeWorkingCopy(kId));
    EXPECT_FALSE(QFileInfo::exists(m_root + "/" + kId));
}

TEST_F(CloudWorkspaceTest, SidecarWritesAndReadsBack)
{
    CloudSyncInfo info;
    info.projectId = 42;
    info.syncedRevision = 7;
    info.syncedSha256 = "ABCDEF";
    ASSERT_TRUE(Workspace::writeSyncInfo(kId, info));
    QFile file(Workspace::syncFilePath(kId));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value("projectId").toVariant().toLongLong(), 42);
    // projectId must be stored as a JSON number; the damaged-sidecar test below shows that a
    // string id is read back as 0.
    EXPECT_TRUE(json.value("projectId").isDouble());
    const QDateTime written = QDateTime::fromString(json.value("lastSyncAt").toString(), Qt::ISODate);
    // lastSyncAt is stamped at write time as ISO text in UTC; a 60 second window absorbs the time
    // between writing and checking.
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTimeUtc())), 60);

    const CloudSyncInfo read = Workspace::readSyncInfo(kId);
    EXPECT_EQ(read.projectId, 42);
    EXPECT_EQ(read.syncedRevision, 7);
    EXPECT_EQ(read.syncedSha256, "ABCDEF");
    EXPECT_TRUE(read.lastSyncAt.isValid());
}

TEST_F(CloudWorkspaceTest, UnusableSidecarGivesTheDefaultRecord)
{
    // With no sidecar at all, the default record has revision 0.
    EXPECT_EQ(Workspace::readSyncInfo(kId).syncedRevision, 0);
    TestSupport::LogCapture log;
    // An array instead of an object and text that does not parse both fall back to the default
    // record, and each logs one warning.
    for (const QByteArray& content : {QByteArray("[1,2]"), QByteArray("{broken")}) {
        writeFile(Workspace::syncFilePath(kId), content);
        const CloudSyncInfo read = Workspace::readSyncInfo(kId);
        EXPECT_EQ(read.projectId, 0);
        EXPECT_FALSE(read.lastSyncAt.isValid());
    }
    EXPECT_EQ(log.countFragment("CloudWorkspace: .tarvosync 解析失败, 按未下载处理: "), 2u);
    // Well-formed JSON with wrong types: the string id, the fractional revision and the unparsable
    // date each fall back to their default, field by field.
    writeFile(Workspace::syncFilePath(kId), R"({"projectId":"9","syncedRevision":3.9,"lastSyncAt":"soon"})");
    const CloudSyncInfo odd = Workspace::readSyncInfo(kId);
    EXPECT_EQ(odd.projectId, 0);
    EXPECT_EQ(odd.syncedRevision, 0);  // a fraction is damage, not a revision
    EXPECT_FALSE(odd.lastSyncAt.isValid());
}

// Numbers from the service and the sidecar become ids only when a qint64 holds them exactly.
TEST(CloudWorkspaceNumbers, WholeNumbersOnly)
{
    // 9007199254740992 is 2^53, the largest whole number a double holds exactly, so it converts;
    // 1e19 and -1e300 lie outside the qint64 range, and fractions, strings, booleans and null all
    // give 0.
    const struct {
        QJsonValue value;
        qint64 expected;
    } cases[] = {
        {QJsonValue(7), 7},
        {QJsonValue(-3), -3},
        {QJsonValue(9007199254740992.0), 9007199254740992LL},
        {QJsonValue(3.9), 0},
        {QJsonValue(1e19), 0},
        {QJsonValue(-1e300), 0},
        {QJsonValue("9"), 0},
        {QJsonValue(true), 0},
        {QJsonValue(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(Workspace::wholeNumber(c.value), c.expected);
    }
}

TEST_F(CloudWorkspaceTest, StateRule)
{
    // With no local copy the status is NotDownloaded whatever else holds; otherwise the local edit
    // flag and whether the synced revision trails the cloud revision choose between InSync,
    // UpdateAvailable, LocalAhead and Conflict; a copy that was never synced (revision 0) still
    // counts as UpdateAvailable.
    struct Case {
        bool copy;
        bool modified;
        qint64 synced;
        qint64 cloud;
        CloudSyncStatus expected;
    } cases[] = {
        {false, true, 3, 4, CloudSyncStatus::NotDownloaded}, {true, false, 3, 3, CloudSyncStatus::InSync},
        {true, false, 3, 4, CloudSyncStatus::UpdateAvailable}, {true, true, 3, 3, CloudSyncStatus::LocalAhead},
        {true, true, 3, 4, CloudSyncStatus::Conflict},       {true, false, 0, 1, CloudSyncStatus::UpdateAvailable},
    };
    for (const Case& c : cases) {
        CloudLocalState state;
        state.hasLocalCopy = c.copy;
        state.locallyModified = c.modified;
        state.syncedRevision = c.synced;
        state.cloudRevision = c.cloud;
        EXPECT_EQ(Workspace::syncStatus(state), c.expected) << c.copy << c.modified << c.synced << c.cloud;
    }
    // The display text is title case with a space between the words.
    EXPECT_EQ(Workspace::syncStatusText(CloudSyncStatus::UpdateAvailable), "Update Available");
}

} // namespace
