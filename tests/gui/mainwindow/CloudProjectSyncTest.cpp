#include "gui/mainwindow/CloudProjectSync.h"

#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPackage.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/CoreTestApp.h"
#include "support/FakeCloudService.h"
#include "gui/support/GuiTestApp.h"
#include "support/InMemoryTokenProtector.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using GUI::MainWindow::CloudProjectSync;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::CloudSyncStatus;
using Infrastructure::Network::HttpResponse;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

const QString kOtherId = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");

// Everything the sync touches lives in the test's folder: the project manager's settings, the
// cloud workspace, the session's settings. The stand-in service is shared by the program.
class CloudProjectSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TestSupport::TemporaryFolder appData;
        qputenv("APPDATA", QByteArray::fromStdString(appData.path()));
        TestSupport::guiApp();
        if (!s_service) {
            s_service = new TestSupport::FakeCloudService();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_service->isRunning());
        s_service->control("reset");
        m_root = QString::fromStdString(m_folder.file("workspace"));
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", m_root.toLocal8Bit());
        qputenv("TARVO_CLOUD_SETTINGS_FILE", QByteArray::fromStdString(m_folder.file("cloud.ini")));
        m_session = std::make_unique<CloudSession>(s_service->baseUrl(),
                                                   std::make_shared<TestSupport::InMemoryTokenProtector>());
        bool done = false;
        m_session->login("alice@example.com", "correct horse", [&](const CloudError&) { done = true; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return done; }));
        ASSERT_TRUE(m_session->isLoggedIn());

        auto& manager = Core::Managers::ProjectManager::instance();
        CloudProjectSync::HostCallbacks host;
        host.saveCurrentProject = [&manager] { return manager.saveProject(); };
        host.openProject = [&manager](const QString& path) { return manager.openProject(path); };
        host.showStatus = [this](const QString& text, int) { m_statuses << text; };
        host.showWarning = [this](const QString& title, const QString& text) { m_warnings << title + ": " + text; };
        host.showInformation = [this](const QString&, const QString& text) { m_infos << text; };
        m_sync = std::make_unique<CloudProjectSync>(m_session.get(), nullptr, nullptr, host);
    }

    void TearDown() override
    {
        Core::Managers::ProjectManager::instance().closeProject();
        m_sync.reset();
        m_session.reset();
        qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT");
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
    }

    // A saved project outside the workspace, open in the manager.
    QString openOutsideProject(const QString& name)
    {
        auto& manager = Core::Managers::ProjectManager::instance();
        const QString path = QString::fromStdString(m_folder.file(name.toStdString() + ".tws"));
        EXPECT_TRUE(manager.newProject(name));
        EXPECT_TRUE(manager.saveProjectAs(path));
        return path;
    }

    bool waitForStatus(const QString& prefix)
    {
        return TestSupport::processEventsUntil([&] {
            for (const QString& s : m_statuses) {
                if (s.startsWith(prefix)) {
                    return true;
                }
            }
            return !m_warnings.isEmpty();
        });
    }

    QJsonArray cloudProjects() const { return s_service->state().value("projects").toArray(); }

    // Puts a project into the cloud as another client would: created and one revision uploaded.
    qint64 seedCloudProject(const QString& clientId, const QByteArray& package)
    {
        std::optional<qint64> id;
        m_session->postJson("/api/v1/projects",
                            QJsonDocument(QJsonObject{{"clientProjectId", clientId}, {"name", "Seeded"}}).toJson(),
                            [&](const CloudError&, const QJsonValue& data) {
                                id = static_cast<qint64>(data.toObject().value("id").toDouble());
                            });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return id.has_value(); }));
        bool uploaded = false;
        m_session->putRaw(QStringLiteral("/api/v1/projects/%1/revisions").arg(*id), package,
                          {{"Content-Type", "application/vnd.tarvo.tpack"},
                           {"X-Base-Revision", "0"},
                           {"X-Package-Sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()}},
                          [&](const CloudError& e, const HttpResponse&) { uploaded = e.isOk(); });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return uploaded; }));
        return *id;
    }

    QByteArray packageOf(const QString& projectFile)
    {
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes, nullptr, &error)) << error.toStdString();
        return bytes;
    }

    TestSupport::TemporaryFolder m_folder;
    QString m_root;
    std::unique_ptr<CloudSession> m_session;
    std::unique_ptr<CloudProjectSync> m_sync;
    QStringList m_statuses;
    QStringList m_warnings;
    QStringList m_infos;
    static inline TestSupport::FakeCloudService* s_service = nullptr;
};

TEST_F(CloudProjectSyncTest, UploadFromOutsideMovesTheProjectIntoANewWorkingCopy)
{
    const QString outside = openOutsideProject("Bench");
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_statuses.join("|").toStdString();
    ASSERT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();

    EXPECT_TRUE(QFile::exists(outside));
    const QString opened = Core::Managers::ProjectManager::instance().currentProjectPath();
    const QString clientId = Workspace::projectIdForPath(opened);
    ASSERT_FALSE(clientId.isEmpty()) << opened.toStdString();
    ASSERT_EQ(m_infos.size(), 1);
    EXPECT_TRUE(m_infos[0].contains(QDir::toNativeSeparators(opened)));

    const QJsonArray projects = cloudProjects();
    ASSERT_EQ(projects.size(), 1);
    const QJsonObject cloud = projects[0].toObject();
    EXPECT_EQ(cloud.value("clientProjectId").toString(), clientId);
    EXPECT_EQ(cloud.value("name").toString(), "Bench");
    const auto sidecar = Workspace::readSyncInfo(clientId);
    EXPECT_EQ(sidecar.projectId, cloud.value("id").toInt());
    EXPECT_EQ(sidecar.syncedRevision, 1);
    EXPECT_EQ(sidecar.syncedSha256, cloud.value("sha256").toArray()[0].toString());

    // The working copy uploads its next revision on top of the synced one.
    m_statuses.clear();
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 2)")) << m_warnings.join("|").toStdString();
    EXPECT_EQ(Workspace::readSyncInfo(clientId).syncedRevision, 2);
    EXPECT_EQ(cloudProjects().size(), 1);
}

TEST_F(CloudProjectSyncTest, StaleBaseRevisionIsRefusedAndTheSidecarKept)
{
    openOutsideProject("Shared");
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)"));
    const QString clientId = Workspace::projectIdForPath(Core::Managers::ProjectManager::instance().currentProjectPath());
    const qint64 id = Workspace::readSyncInfo(clientId).projectId;

    // Someone else uploads revision 2.
    bool other = false;
    const QByteArray package = "another client's package";
    m_session->putRaw(QStringLiteral("/api/v1/projects/%1/revisions").arg(id), package,
                      {{"X-Base-Revision", "1"},
                       {"X-Package-Sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()}},
                      [&](const CloudError& e, const HttpResponse&) { other = e.isOk(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return other; }));

    m_sync->uploadCurrentProject();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    EXPECT_EQ(m_warnings[0], "Cloud Sync: the cloud holds a newer revision\n\nDownload the cloud version before uploading again.");
    EXPECT_EQ(Workspace::readSyncInfo(clientId).syncedRevision, 1);
}

TEST_F(CloudProjectSyncTest, DownloadInstallsOpensAndReplacesWithABackup)
{
    const QString source = openOutsideProject("Remote");
    const QByteArray package = packageOf(source);
    Core::Managers::ProjectManager::instance().closeProject();
    const qint64 id = seedCloudProject(kOtherId, package);

    m_sync->downloadLatestRevision(id, 1, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    const QString opened = Core::Managers::ProjectManager::instance().currentProjectPath();
    EXPECT_EQ(Workspace::projectIdForPath(opened), kOtherId);
    auto sidecar = Workspace::readSyncInfo(kOtherId);
    EXPECT_EQ(sidecar.projectId, id);
    EXPECT_EQ(sidecar.syncedRevision, 1);
    EXPECT_EQ(sidecar.syncedSha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    // Again over the existing copy: confirmed, the old copy goes to ".bak". Without the revision
    // header the list's revision is recorded; a wrong ETag is only logged.
    s_service->set({{"omitRevisionHeader", true}, {"etagOverride", "\"00ff\""}});
    m_statuses.clear();
    TestSupport::LogCapture log;
    TestSupport::onNextModal([](QWidget* box) {
        auto* replace = box->findChild<QAbstractButton*>("messageButtonDestructive");
        ASSERT_NE(replace, nullptr);
        replace->click();
    });
    m_sync->downloadLatestRevision(id, 7, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    EXPECT_TRUE(QFileInfo::exists(Workspace::folderPath(kOtherId) + ".bak/.tarvosync"));
    sidecar = Workspace::readSyncInfo(kOtherId);
    EXPECT_EQ(sidecar.syncedRevision, 7);
    EXPECT_TRUE(log.containsFragment("the service announced 00ff"));
    EXPECT_EQ(sidecar.syncedSha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
}

TEST_F(CloudProjectSyncTest, PackageThatCannotBeInstalledLeavesTheOldCopyWhole)
{
    const QString source = openOutsideProject("Kept");
    const QByteArray package = packageOf(source);
    Core::Managers::ProjectManager::instance().closeProject();

    // A package whose project entry was taken out, and one that is not a package at all.
    QJsonObject root = QJsonDocument::fromJson(qUncompress(package)).object();
    const QString projectEntry = root.value("manifest").toObject().value("projectFile").toString();
    QJsonArray entries;
    for (const QJsonValue& entry : root.value("entries").toArray()) {
        if (entry.toObject().value("path").toString() != projectEntry) {
            entries.append(entry);
        }
    }
    root.insert("entries", entries);
    const QByteArray withoutProject = qCompress(QJsonDocument(root).toJson(QJsonDocument::Compact));

    for (const QByteArray& bad : {withoutProject, QByteArray("not a package")}) {
        QDir(m_root).removeRecursively();
        QString installed;
        const QString good = QString::fromStdString(m_folder.file("good.tpack"));
        QFile goodFile(good);
        ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
        goodFile.write(package);
        goodFile.close();
        ASSERT_TRUE(m_sync->installPackage(kOtherId, good, &installed, nullptr));
        const QString badPath = QString::fromStdString(m_folder.file("bad.tpack"));
        QFile badFile(badPath);
        ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
        badFile.write(bad);
        badFile.close();

        QString error;
        QString unused;
        EXPECT_FALSE(m_sync->installPackage(kOtherId, badPath, &unused, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFile::exists(installed));
        EXPECT_FALSE(QFileInfo::exists(Workspace::folderPath(kOtherId) + ".bak"));
        EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{kOtherId});
    }
}

TEST_F(CloudProjectSyncTest, HostileProjectIdsAreRefused)
{
    const QString victim = QString::fromStdString(m_folder.file("victim"));
    QDir().mkpath(victim);
    QFile keep(victim + "/keep.tws");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    qputenv("TARVO_CLOUD_WORKSPACE_ROOT", (m_root + "/a/b").toLocal8Bit());
    for (const QString& id : {QStringLiteral("../../../victim"), victim, QStringLiteral(".."), QString()}) {
        m_warnings.clear();
        QString error;
        EXPECT_FALSE(m_sync->installPackage(id, "/dev/null", nullptr, &error));
        EXPECT_EQ(error, "Invalid cloud project id.");
        m_sync->uploadCloudProject(1, id);
        ASSERT_EQ(m_warnings.size(), 1);
        EXPECT_EQ(m_warnings[0], "Cloud Sync: This project has no local copy to upload.");
        m_sync->openCloudProject(1, id, CloudSyncStatus::InSync, 1);
        EXPECT_EQ(m_warnings.last(), "Cloud Sync: Unable to open the local copy of this project.");
    }
    EXPECT_TRUE(QFile::exists(victim + "/keep.tws"));
    EXPECT_FALSE(QFileInfo::exists(victim + ".bak"));
}

} // namespace
