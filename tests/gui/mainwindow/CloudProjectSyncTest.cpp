/*
 * Drives CloudProjectSync against the test cloud service in s_service through a signed-in session.
 * The behaviour covered is uploads that create or advance cloud projects, downloads that install
 * packages as workspace working copies with a sidecar of sync info, renames, deletes, and the
 * refusal of project ids that would reach outside the workspace. The fixture routes the sync's
 * host callbacks to the shared project manager and to three string lists. Each test makes one
 * call, pumps events until a status or warning arrives, then checks the lists, the service's state
 * and recorded requests, and files on disk. Answers to the modal dialogs a call opens are scripted
 * with BoxAnswers before that call.
 */
#include "gui/mainwindow/CloudProjectSync.h"

#include "core/projects/ProjectManager.h"
#include "core/projects/ProjectPackage.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/CoreTestApp.h"
#include "support/CloudAccount.h"
#include "support/FakeCloudService.h"
#include "support/FileSizeLimit.h"
#include "gui/support/BoxAnswers.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/SignedInCloudTest.h"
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
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

using GUI::MainWindow::CloudProjectSync;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::CloudSyncStatus;
using Infrastructure::Network::HttpResponse;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

// A well-formed client id, used for projects seeded as if another client had created them and as
// the working-copy id that downloads install under.
const QString kOtherId = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");

// Everything the sync touches lives in the test's folder: the project manager's settings, the
// cloud workspace, the session's settings. The stand-in service is shared by the program.
class CloudProjectSyncTest : public TestSupport::SignedInCloudTest {
protected:
    // Builds a fresh CloudProjectSync for each test on the session the base fixture signed in.
    void SetUp() override
    {
        SignedInCloudTest::SetUp();
        // If the base fixture failed to sign in there is no usable session, so the sync is not
        // built.
        if (HasFatalFailure())
            return;
        auto& manager = Core::Managers::ProjectManager::instance();
        CloudProjectSync::HostCallbacks host;
        // Save and open go to the real project manager singleton, so the sync's moves between
        // working copies show up in currentProjectPath().
        host.saveCurrentProject = [&manager] { return manager.saveProject(); };
        host.openProject = [&manager](const QString& path) { return manager.openProject(path); };
        host.showStatus = [this](const QString& text, int) { m_statuses << text; };
        // Warnings are stored as "title: text", which is why the expected warnings begin with
        // "Cloud Sync: ".
        host.showWarning = [this](const QString& title, const QString& text) { m_warnings << title + ": " + text; };
        host.showInformation = [this](const QString&, const QString& text) { m_infos << text; };
        m_sync = std::make_unique<CloudProjectSync>(m_session.get(), nullptr, nullptr, host);
    }

    // The manager is a singleton shared by all tests, so its project is closed first; the sync is
    // then destroyed before the base fixture takes down the session it was given.
    void TearDown() override
    {
        Core::Managers::ProjectManager::instance().closeProject();
        m_sync.reset();
        SignedInCloudTest::TearDown();
    }

    // A saved project outside the workspace, open in the manager.
    QString openOutsideProject(const QString& name)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // this helper returns a value.
        auto& manager = Core::Managers::ProjectManager::instance();
        const QString path = QString::fromStdString(m_folder.file(name.toStdString() + ".tws"));
        EXPECT_TRUE(manager.newProject(name));
        EXPECT_TRUE(manager.saveProjectAs(path));
        return path;
    }

    // A project saved outside the workspace, then uploaded: its working copy's client id, empty
    // when the upload did not finish.
    QString uploadNewProject(const QString& name)
    {
        // Returns an empty id on a timeout and also on any warning, since the status wait stops at
        // the first warning.
        openOutsideProject(name);
        m_sync->uploadCurrentProject();
        if (!waitForStatus("Project uploaded to cloud (revision 1)") || !m_warnings.isEmpty())
            return QString();
        return Workspace::projectIdForPath(Core::Managers::ProjectManager::instance().currentProjectPath());
    }

    bool waitForStatus(const QString& prefix)
    {
        // The predicate also becomes true as soon as any warning arrives, so a failing call ends
        // the wait early; a true result alone does not prove the status came, which is why tests
        // print or check m_warnings as well.
        return TestSupport::processEventsUntil([&] {
            for (const QString& s : m_statuses) {
                if (s.startsWith(prefix)) {
                    return true;
                }
            }
            return !m_warnings.isEmpty();
        });
    }

    // Reads the service's current project list from its JSON state, not through the client.
    QJsonArray cloudProjects() const { return s_service->state().value("projects").toArray(); }

    // Puts a project into the cloud as another client would: created and one revision uploaded.
    qint64 seedCloudProject(const QString& clientId, const QByteArray& package)
    {
        // Creates the project under clientId and uploads the given package as its only revision;
        // id 0 means the seeding failed.
        const qint64 id = TestSupport::seedCloudProject(*m_session, clientId, "Seeded", {package});
        EXPECT_NE(id, 0);
        return id;
    }

    QByteArray packageOf(const QString& projectFile)
    {
        QByteArray bytes;
        QString error;
        // Packages the saved project file into bytes the way an upload would, so the seeded
        // revision can be installed later.
        EXPECT_TRUE(Core::Models::ProjectPackage().exportToBytes(projectFile, &bytes, nullptr, &error)) << error.toStdString();
        return bytes;
    }

    // A folder with a project file outside a workspace moved two levels down, where ids like
    // "../../../victim" would reach.
    QString plantVictimBesideTheWorkspace()
    {
        // Creates the folder with a keep.tws file that the id tests later require to survive.
        const QString victim = QString::fromStdString(m_folder.file("victim"));
        QDir().mkpath(victim);
        QFile keep(victim + "/keep.tws");
        EXPECT_TRUE(keep.open(QIODevice::WriteOnly));
        // Moves the workspace root to m_root/a/b, so three ".." steps from a folder inside it lead
        // out past m_root.
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", (m_root + "/a/b").toLocal8Bit());
        return victim;
    }

    std::unique_ptr<CloudProjectSync> m_sync;
    QStringList m_statuses;
    QStringList m_warnings;
    QStringList m_infos;
};

TEST_F(CloudProjectSyncTest, UploadFromOutsideMovesTheProjectIntoANewWorkingCopy)
{
    const QString outside = openOutsideProject("Bench");
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_statuses.join("|").toStdString();
    ASSERT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();

    // The original file outside the workspace is left where it was.
    EXPECT_TRUE(QFile::exists(outside));
    const QString opened = Core::Managers::ProjectManager::instance().currentProjectPath();
    // A non-empty client id shows that the opened project now lives in a workspace working copy.
    const QString clientId = Workspace::projectIdForPath(opened);
    ASSERT_FALSE(clientId.isEmpty()) << opened.toStdString();
    ASSERT_EQ(m_infos.size(), 1);
    // The single information message names the new working copy's path in native separators.
    EXPECT_TRUE(m_infos[0].contains(QDir::toNativeSeparators(opened)));

    const QJsonArray projects = cloudProjects();
    ASSERT_EQ(projects.size(), 1);
    const QJsonObject cloud = projects[0].toObject();
    EXPECT_EQ(cloud.value("clientProjectId").toString(), clientId);
    EXPECT_EQ(cloud.value("name").toString(), "Bench");
    const auto sidecar = Workspace::readSyncInfo(clientId);
    EXPECT_EQ(sidecar.projectId, cloud.value("id").toInt());
    EXPECT_EQ(sidecar.syncedRevision, 1);
    // The sidecar records the cloud id, revision 1 and the first entry of the service's sha256
    // list.
    EXPECT_EQ(sidecar.syncedSha256, cloud.value("sha256").toArray()[0].toString());

    // The working copy uploads its next revision on top of the synced one.
    m_statuses.clear();
    // The second upload goes from the working copy itself: revision 2 on the same cloud project,
    // with no second project made.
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
    // The headers mirror a client upload: base revision 1 and the package's SHA-256 in hex, which
    // lifts the cloud to revision 2.
    const QByteArray package = "another client's package";
    m_session->putRaw(QStringLiteral("/api/v1/projects/%1/revisions").arg(id), package,
                      {{"X-Base-Revision", "1"},
                       {"X-Package-Sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()}},
                      [&](const CloudError& e, const HttpResponse&) { other = e.isOk(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return other; }));

    // The sync still bases its upload on revision 1, so the service refuses it.
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    EXPECT_EQ(m_warnings[0], "Cloud Sync: the cloud holds a newer revision\n\nDownload the cloud version before uploading again.");
    // A refused upload leaves the sidecar at the revision it last synced.
    EXPECT_EQ(Workspace::readSyncInfo(clientId).syncedRevision, 1);
}

// A first upload can fail at either of its two requests: no answer to the project's creation, or
// a refused first revision. The user reads what failed in the program's language, the status
// line stops saying the upload goes on, and a retry finishes the one cloud project.
TEST_F(CloudProjectSyncTest, AFailedFirstUploadIsToldAndARetryFinishesTheSameCloudProject)
{
    openOutsideProject("Retry");
    // With the connection dropped, the project-creation request gets no answer.
    s_service->set({{"dropConnection", true}});
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    s_service->set({{"dropConnection", false}});
    EXPECT_EQ(m_warnings.takeFirst(), "Cloud Sync: Unable to create the cloud project.");
    EXPECT_EQ(m_statuses.last(), "Unable to create the cloud project.");
    EXPECT_TRUE(cloudProjects().isEmpty());
    const QString clientId =
        Workspace::projectIdForPath(Core::Managers::ProjectManager::instance().currentProjectPath());
    // The working copy already exists although creation failed, so the retries below can reuse its
    // client id.
    ASSERT_FALSE(clientId.isEmpty());

    // Creation now succeeds but the revision PUT fails with status 500; the message "internal
    // error" is shown verbatim.
    s_service->fail("PUT", ".*", 500, "SYS-5000", 1, "internal error");
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    EXPECT_EQ(m_warnings.takeFirst(), "Cloud Sync: internal error");
    EXPECT_EQ(m_statuses.last(), "internal error");
    ASSERT_EQ(cloudProjects().size(), 1);
    const qint64 id = cloudProjects()[0].toObject().value("id").toInt();
    // The cloud id is recorded in the sidecar even though no revision reached the cloud.
    EXPECT_EQ(Workspace::readSyncInfo(clientId).projectId, id);

    m_statuses.clear();
    // The retry uploads revision 1 into the same cloud project instead of creating a second one.
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_warnings.join("|").toStdString();
    const QJsonArray projects = cloudProjects();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].toObject().value("id").toInt(), id);
    EXPECT_EQ(projects[0].toObject().value("clientProjectId").toString(), clientId);
    EXPECT_EQ(projects[0].toObject().value("currentRevision").toInt(), 1);
    EXPECT_EQ(Workspace::readSyncInfo(clientId).syncedRevision, 1);
}

// An upload whose cloud project was deleted (from another computer, say) asks whether the working
// copy becomes a new cloud project; cancelled, nothing is made and the working copy stays.
TEST_F(CloudProjectSyncTest, AnUploadToAProjectDeletedInTheCloudOffersANewOne)
{
    const QString clientId = uploadNewProject("Gone");
    ASSERT_FALSE(clientId.isEmpty()) << m_warnings.join("|").toStdString();
    const qint64 oldId = Workspace::readSyncInfo(clientId).projectId;
    bool deleted = false;
    // Deletes the cloud project behind the sync's back, as another client would.
    m_session->deleteJson(QStringLiteral("/api/v1/projects/%1").arg(oldId),
                          [&](const CloudError& error, const QJsonValue&) { deleted = error.isOk(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return deleted; }));

    {
        TestSupport::BoxAnswers answers({{"messageButtonCancel"}});
        m_sync->uploadCurrentProject();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !answers.seen.isEmpty(); }));
        EXPECT_EQ(answers.seen[0].title, "Cloud Sync");
        EXPECT_EQ(answers.seen[0].text + "|" + answers.seen[0].info,
                  "\"Gone\" is no longer in Tarvo Cloud: it was deleted there.|Upload this project as a new cloud project?");
        // The short wait gives any request that cancelling might have sent time to reach the
        // service before it is checked.
        QTest::qWait(50);
        EXPECT_TRUE(cloudProjects().isEmpty());
        // Cancelling leaves the sidecar pointing at the deleted cloud id, and the working copy
        // stays in place.
        EXPECT_EQ(Workspace::readSyncInfo(clientId).projectId, oldId);
        EXPECT_TRUE(Workspace::hasProjectFile(clientId));
    }
    m_statuses.clear();
    TestSupport::BoxAnswers answers({{"messageButtonYes"}});
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_warnings.join("|").toStdString();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();
    const QJsonArray projects = cloudProjects();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].toObject().value("clientProjectId").toString(), clientId);
    EXPECT_EQ(projects[0].toObject().value("name").toString(), "Gone");
    const auto sidecar = Workspace::readSyncInfo(clientId);
    EXPECT_EQ(sidecar.projectId, projects[0].toObject().value("id").toInt());
    // Confirming makes a new cloud project under the same client id, and the sidecar is moved to
    // the new id.
    EXPECT_NE(sidecar.projectId, oldId);
    EXPECT_EQ(sidecar.syncedRevision, 1);
}

// Scripts outside the project's folder never travel with it: the upload names them and goes on
// only when the user agrees.
TEST_F(CloudProjectSyncTest, ScriptsOutsideTheProjectFolderAreNamedBeforeAnUploadGoesWithoutThem)
{
    const QString folder = QString::fromStdString(m_folder.file("bench"));
    const QString shared = QString::fromStdString(m_folder.file("shared/tool.py"));
    ASSERT_TRUE(QDir().mkpath(folder + "/scripts"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shared).absolutePath()));
    // One script lies inside the project folder and one in a sibling folder; the project file
    // below refers to both by relative path.
    for (const QString& script : {folder + "/scripts/run.py", shared}) {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print('hello')\n");
    }
    const QString projectFile = folder + "/bench.tws";
    {
        QFile file(projectFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": "1.0", "name": "Bench",
                       "scripts": {"files": [{"path": "scripts/run.py"}, {"path": "../shared/tool.py"}]}})");
    }
    auto& manager = Core::Managers::ProjectManager::instance();
    ASSERT_TRUE(manager.openProject(projectFile));
    // Clears the service's request log so the cancelled attempt can be shown to send nothing.
    s_service->control("clear-requests");

    {
        TestSupport::BoxAnswers answers({{"messageButtonCancel"}});
        m_sync->uploadCurrentProject();
        // The question is asked synchronously, before any request, so it is already seen when the
        // call returns.
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Cloud Sync");
        EXPECT_EQ(answers.seen[0].text + "|" + answers.seen[0].info,
                  "These scripts lie outside the project's folder and are not uploaded with it:|" +
                      QDir::toNativeSeparators(shared) +
                      "\n\nMove them into the project's folder to keep them with the project. Upload without them?");
        QTest::qWait(50);
        EXPECT_TRUE(s_service->requests().isEmpty());
        EXPECT_TRUE(m_infos.isEmpty());
        // The workspace root does not exist yet, which shows that cancelling made no working copy.
        EXPECT_FALSE(QFileInfo::exists(m_root));
        EXPECT_EQ(manager.currentProjectPath(), projectFile);
    }
    TestSupport::BoxAnswers answers({{"messageButtonYes"}});
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_warnings.join("|").toStdString();
    // Confirming goes ahead without asking a second question.
    EXPECT_EQ(answers.seen.size(), 1);
    ASSERT_EQ(cloudProjects().size(), 1);
}

// The window stays usable while a package comes in: changes made meanwhile to the open project
// are asked about before the download takes its place, and kept when the user cancels; changes
// the user had already chosen to discard are not asked about twice.
TEST_F(CloudProjectSyncTest, ChangesMadeDuringADownloadAreAskedAboutBeforeTheyAreReplaced)
{
    const QString outside = openOutsideProject("Remote");
    const qint64 id = seedCloudProject(kOtherId, packageOf(outside));
    auto& manager = Core::Managers::ProjectManager::instance();
    {
        // Delays the service's answers by 400 ms so the project can be edited while the download
        // is in flight.
        s_service->set({{"delayMs", 400}});
        TestSupport::BoxAnswers answers({{"messageButtonCancel"}});
        m_sync->downloadLatestRevision(id, 1, kOtherId);
        // The project is unmodified when the download starts, so nothing is asked yet.
        EXPECT_TRUE(answers.seen.isEmpty());
        manager.currentProject()->setName("Edited meanwhile");
        // The question comes only when the package arrives, after the edit.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !answers.seen.isEmpty(); }));
        s_service->set({{"delayMs", 0}});
        EXPECT_EQ(answers.seen[0].title, "Save Changes?");
        EXPECT_EQ(manager.currentProjectPath(), outside);
        EXPECT_TRUE(manager.isModified());
        EXPECT_EQ(manager.currentProject()->name(), "Edited meanwhile");
        // Cancelling installs nothing, keeps the edited project open and modified, and reports
        // "Download cancelled." without a warning.
        EXPECT_FALSE(Workspace::hasProjectFile(kOtherId));
        EXPECT_EQ(m_statuses.last(), "Download cancelled.");
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();
    }

    // Changes the user chose to discard before the download are not asked about again.
    TestSupport::BoxAnswers discard({{"messageButtonDiscard"}});
    // This time Discard is chosen when asked; that single answer is all the download needs before
    // it opens the cloud copy unmodified.
    m_sync->downloadLatestRevision(id, 1, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    ASSERT_EQ(discard.seen.size(), 1);
    EXPECT_EQ(discard.seen[0].title, "Save Changes?");
    EXPECT_EQ(Workspace::projectIdForPath(manager.currentProjectPath()), kOtherId);
    EXPECT_FALSE(manager.isModified());
}

TEST_F(CloudProjectSyncTest, DownloadInstallsOpensAndReplacesWithABackup)
{
    const QString source = openOutsideProject("Remote");
    const QByteArray package = packageOf(source);
    // Closed, so the download opens its copy without asking about an open project.
    Core::Managers::ProjectManager::instance().closeProject();
    const qint64 id = seedCloudProject(kOtherId, package);

    m_sync->downloadLatestRevision(id, 1, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    const QString opened = Core::Managers::ProjectManager::instance().currentProjectPath();
    EXPECT_EQ(Workspace::projectIdForPath(opened), kOtherId);
    auto sidecar = Workspace::readSyncInfo(kOtherId);
    EXPECT_EQ(sidecar.projectId, id);
    EXPECT_EQ(sidecar.syncedRevision, 1);
    // The recorded hash is the SHA-256 of the downloaded package bytes.
    EXPECT_EQ(sidecar.syncedSha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    // A package that is not what the service announced, or larger than an import takes, is
    // refused before the working copy is touched.
    auto replace = [] {
        // The next download finds an existing copy and asks before replacing it; this clicks the
        // destructive button of that dialog.
        TestSupport::onNextModal([](QWidget* box) {
            auto* button = box->findChild<QAbstractButton*>("messageButtonDestructive");
            ASSERT_NE(button, nullptr);
            button->click();
        });
    };
    const struct {
        const char* name;
        QJsonObject switches;
        const char* logged;
    } refused[] = {
        {"wrong ETag", {{"etagOverride", "\"00ff\""}}, "the service announced 00ff; refused"},
        {"larger than a package may be", {{"padPackageBytes", 300 * 1024 * 1024}}, "larger than a package may be"},
    };
    // Applied before each case so one case's switch does not carry into the next; a null ETag
    // override turns the override off.
    const QJsonObject defaults{{"etagOverride", QJsonValue()}, {"padPackageBytes", 0}, {"omitRevisionHeader", false}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        s_service->set(defaults);
        s_service->set(r.switches);
        m_warnings.clear();
        TestSupport::LogCapture log;
        replace();
        // Revision 7 is asked for so that a recorded revision can be told apart from the synced 1.
        m_sync->downloadLatestRevision(id, 7, kOtherId);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
        EXPECT_EQ(m_warnings, QStringList{"Cloud Sync: Project download failed."});
        EXPECT_TRUE(log.containsFragment(r.logged));
        // A refused package leaves no ".bak" folder, and the sidecar stays at revision 1.
        EXPECT_FALSE(QFileInfo::exists(Workspace::folderPath(kOtherId) + ".bak"));
        EXPECT_EQ(Workspace::readSyncInfo(kOtherId).syncedRevision, 1);
    }

    // Again over the existing copy: confirmed, the old copy goes to ".bak". Without the revision
    // header the list's revision is recorded.
    s_service->set(defaults);
    // Without the revision header, the revision passed to the call (7) is what gets recorded.
    s_service->set({{"omitRevisionHeader", true}});
    m_statuses.clear();
    m_warnings.clear();
    replace();
    m_sync->downloadLatestRevision(id, 7, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    // The replaced copy, with its sidecar file, survives in the ".bak" folder beside the working
    // copy.
    EXPECT_TRUE(QFileInfo::exists(Workspace::folderPath(kOtherId) + ".bak/.tarvosync"));
    sidecar = Workspace::readSyncInfo(kOtherId);
    EXPECT_EQ(sidecar.syncedRevision, 7);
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
        // Keeps every entry except the project file, so the package is well formed but cannot be
        // opened as a project.
        if (entry.toObject().value("path").toString() != projectEntry) {
            entries.append(entry);
        }
    }
    root.insert("entries", entries);
    const QByteArray withoutProject = qCompress(QJsonDocument(root).toJson(QJsonDocument::Compact));

    for (const QByteArray& bad : {withoutProject, QByteArray("not a package")}) {
        // Each round starts from an empty workspace so the good install is not itself a
        // replacement.
        QDir(m_root).removeRecursively();
        QString installed;
        const QString good = QString::fromStdString(m_folder.file("good.tpack"));
        QFile goodFile(good);
        ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
        goodFile.write(package);
        goodFile.close();
        // Installs a working copy first, so the failed install below has a copy it could damage.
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
        // The workspace root holds only the working copy: no ".bak" and no other leftover entry.
        EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{kOtherId});
    }
}

TEST_F(CloudProjectSyncTest, HostileProjectIdsAreRefused)
{
    const QString victim = plantVictimBesideTheWorkspace();
    // Relative climbs, an absolute path, ".." and an empty id.
    for (const QString& id : {QStringLiteral("../../../victim"), victim, QStringLiteral(".."), QString()}) {
        m_warnings.clear();
        QString error;
        // The package path does not matter here; the expected error is about the id.
        EXPECT_FALSE(m_sync->installPackage(id, "/dev/null", nullptr, &error));
        EXPECT_EQ(error, "Invalid cloud project id.");
        // Upload and open with the same ids must also warn without touching files.
        m_sync->uploadCloudProject(1, id);
        ASSERT_EQ(m_warnings.size(), 1);
        EXPECT_EQ(m_warnings[0], "Cloud Sync: This project has no local copy to upload.");
        m_sync->openCloudProject(1, id, CloudSyncStatus::InSync, 1);
        EXPECT_EQ(m_warnings.last(), "Cloud Sync: Unable to open the local copy of this project.");
    }
    // The planted file survives, and no ".bak" appears beside its folder.
    EXPECT_TRUE(QFile::exists(victim + "/keep.tws"));
    EXPECT_FALSE(QFileInfo::exists(victim + ".bak"));
}

// Answers an input dialog with this text.
std::function<void(QDialog&)> typeInto(const QString& text)
{
    // If the dialog has no edit named "inputText", nothing is typed and the dialog keeps its
    // prefilled text.
    return [text](QDialog& dialog) {
        if (auto* edit = dialog.findChild<QLineEdit*>("inputText"))
            edit->setText(text);
    };
}

// A conflict kept as mine: a new working copy is installed and opened, the old one goes, and the
// new cloud project gets the local package as its first revision.
TEST_F(CloudProjectSyncTest, KeepMyVersionMakesANewCloudProjectAndDropsTheOldCopy)
{
    const QByteArray package = packageOf(openOutsideProject("Mine"));
    Core::Managers::ProjectManager::instance().closeProject();
    const qint64 id = seedCloudProject(kOtherId, package);
    m_sync->downloadLatestRevision(id, 1, kOtherId);
    ASSERT_TRUE(waitForStatus("Project downloaded: "));
    // The folder of the downloaded copy, which confirming "keep my version" must remove.
    const QString oldFolder = Workspace::folderPath(kOtherId);

    {
        TestSupport::BoxAnswers answers({{"messageButtonCancel"}});
        m_sync->keepMyVersion(id, kOtherId, "Mine");
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Keep My Version");
        EXPECT_TRUE(answers.seen[0].text.startsWith("This saves your local changes to \"Mine\" as a new cloud project."));
        // Cancelling keeps the old folder and makes no cloud project.
        EXPECT_TRUE(QFileInfo::exists(oldFolder));
        EXPECT_EQ(cloudProjects().size(), 1);
    }
    m_statuses.clear();
    TestSupport::BoxAnswers answers({{"messageButtonYes"}});
    m_sync->keepMyVersion(id, kOtherId, "Mine");
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)")) << m_warnings.join("|").toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    const QString opened = Core::Managers::ProjectManager::instance().currentProjectPath();
    const QString newId = Workspace::projectIdForPath(opened);
    ASSERT_FALSE(newId.isEmpty());
    EXPECT_NE(newId, kOtherId);
    const QJsonArray projects = cloudProjects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[1].toObject().value("clientProjectId").toString(), newId);
    EXPECT_EQ(projects[1].toObject().value("name").toString(), "Mine");
    bool baseZero = false;
    // Keeps the header of the last revision PUT to the new project; X-Base-Revision "0" shows the
    // package went up as its first revision.
    for (const QJsonValue& r : s_service->requests()) {
        const QJsonObject request = r.toObject();
        if (request.value("method").toString() == "PUT" &&
            request.value("path").toString() ==
                QStringLiteral("/api/v1/projects/%1/revisions").arg(projects[1].toObject().value("id").toInt()))
            baseZero = request.value("headers").toObject().value("X-Base-Revision").toString() == "0";
    }
    EXPECT_TRUE(baseZero);
    // The new working copy's sidecar records revision 1.
    EXPECT_EQ(Workspace::readSyncInfo(newId).syncedRevision, 1);
}

// Renaming from the panel sends the trimmed name (even an unchanged one) and writes it into the
// working copy's project file and the open project; blank or cancelled sends nothing.
TEST_F(CloudProjectSyncTest, RenameFromThePanel)
{
    openOutsideProject("Before");
    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)"));
    auto& manager = Core::Managers::ProjectManager::instance();
    const QString clientId = Workspace::projectIdForPath(manager.currentProjectPath());
    const qint64 id = Workspace::readSyncInfo(clientId).projectId;

    const struct {
        const char* name;
        TestSupport::BoxAnswers::Answer answer;
        bool sent;
        QString expectedName;
    } cases[] = {
        {"cancelled", {"inputButtonCancel"}, false, "Before"},
        {"blank", {"inputButtonOk", false, typeInto("   ")}, false, "Before"},
        {"unchanged", {"inputButtonOk"}, true, "Before"},
        {"new name, trimmed", {"inputButtonOk", false, typeInto("  After ")}, true, "After"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is cleared each round so only this round's PATCH is counted.
        s_service->control("clear-requests");
        m_statuses.clear();
        TestSupport::BoxAnswers answers({c.answer});
        m_sync->renameFromPanel(id, clientId, "Before");
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Rename Cloud Project");
        if (c.sent)
            ASSERT_TRUE(waitForStatus("Project renamed")) << m_warnings.join("|").toStdString();
        else
            QTest::qWait(50);
        const QJsonArray requests = s_service->requests();
        ASSERT_EQ(requests.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(requests[0].toObject().value("method").toString(), "PATCH");
            EXPECT_EQ(requests[0].toObject().value("body").toString(),
                      QStringLiteral("{\"name\":\"%1\"}").arg(c.expectedName));
        }
        // The name is checked in the cloud, in the working copy's project file and in the open
        // project alike.
        EXPECT_EQ(cloudProjects()[0].toObject().value("name").toString(), c.expectedName);
        QFile file(Workspace::findProjectFile(clientId));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("name").toString(), c.expectedName);
        EXPECT_EQ(manager.currentProject()->name(), c.expectedName);
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("|").toStdString();

    // A refused request leaves the file; a file that cannot be written says so.
    s_service->fail("PATCH", ".*", 500, "SYS-5000", 1, "");
    {
        TestSupport::BoxAnswers answers({{"inputButtonOk", false, typeInto("Refused")}});
        m_sync->renameFromPanel(id, clientId, "After");
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
        EXPECT_EQ(m_warnings.takeFirst(), "Cloud Sync: Unable to rename the cloud project.");
    }
    // A disk that fills up while the name is written (a cap that holds for the superuser too).
    const QString projectFile = Workspace::findProjectFile(clientId);
    {
        TestSupport::BoxAnswers answers({{"inputButtonOk", false, typeInto("Locked")}});
        // Caps written files at 16 bytes, so writing the project file fails even for a superuser.
        TestSupport::FileSizeLimit full(16);
        m_sync->renameFromPanel(id, clientId, "After");
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
        EXPECT_EQ(m_warnings.takeFirst(),
                  "Cloud Sync: Renamed in the cloud, but the local project file could not be updated.");
    }
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed write leaves the file with the name it had before.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("name").toString(), "After");
}

// A local rename follows to the cloud only for a working copy that was uploaded.
TEST_F(CloudProjectSyncTest, LocalRenameFollowsOnlyForUploadedWorkingCopies)
{
    openOutsideProject("Outside");
    m_sync->renameCloudProject("Renamed");
    QTest::qWait(50);
    // A project outside the workspace sends no PATCH; other requests may have been logged.
    EXPECT_TRUE(s_service->requests().isEmpty() || s_service->lastRequest().value("method").toString() != "PATCH");

    m_sync->uploadCurrentProject();
    ASSERT_TRUE(waitForStatus("Project uploaded to cloud (revision 1)"));
    const QString clientId =
        Workspace::projectIdForPath(Core::Managers::ProjectManager::instance().currentProjectPath());
    auto info = Workspace::readSyncInfo(clientId);
    const qint64 id = info.projectId;
    // A working copy whose sidecar records no cloud id counts as not uploaded, so no rename is
    // sent.
    info.projectId = 0;
    ASSERT_TRUE(Workspace::writeSyncInfo(clientId, info));
    s_service->control("clear-requests");
    m_sync->renameCloudProject("Renamed");
    QTest::qWait(50);
    EXPECT_TRUE(s_service->requests().isEmpty());

    info.projectId = id;
    ASSERT_TRUE(Workspace::writeSyncInfo(clientId, info));
    m_sync->renameCloudProject("Renamed");
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return cloudProjects()[0].toObject().value("name").toString() == "Renamed"; }));
    s_service->fail("PATCH", ".*", 500, "SYS-5000", 1, "");
    m_sync->renameCloudProject("Again");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    // The service's error message is empty, so the warning ends in "unknown error".
    EXPECT_EQ(m_warnings[0], "Cloud Sync: Renamed locally, but the cloud copy could not be updated: unknown error");
}

// Delete asks first, keeps the working copy and its sidecar, and reports a refusal.
TEST_F(CloudProjectSyncTest, DeleteKeepsTheWorkingCopy)
{
    const QString clientId = uploadNewProject("Doomed");
    ASSERT_FALSE(clientId.isEmpty()) << m_warnings.join("|").toStdString();
    const qint64 id = Workspace::readSyncInfo(clientId).projectId;
    {
        TestSupport::BoxAnswers answers({{"messageButtonCancel"}});
        // Cancel makes no request, so the question is seen as soon as the call returns.
        m_sync->deleteCloudProject(id, "Doomed");
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, "Delete Cloud Project");
        EXPECT_TRUE(answers.seen[0].text.startsWith("Permanently delete \"Doomed\" from Tarvo Cloud?"));
        EXPECT_EQ(cloudProjects().size(), 1);
    }
    // The failed delete comes after the question is confirmed, and is reported as a warning.
    s_service->fail("DELETE", ".*", 500, "SYS-5000", 1, "");
    {
        TestSupport::BoxAnswers answers({{"messageButtonDestructive"}});
        m_sync->deleteCloudProject(id, "Doomed");
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
        EXPECT_EQ(m_warnings.takeFirst(), "Cloud Sync: Unable to delete the cloud project.");
    }
    m_statuses.clear();
    TestSupport::BoxAnswers answers({{"messageButtonDestructive"}});
    m_sync->deleteCloudProject(id, "Doomed");
    ASSERT_TRUE(waitForStatus("Project deleted from cloud")) << m_warnings.join("|").toStdString();
    EXPECT_TRUE(cloudProjects().isEmpty());
    EXPECT_TRUE(Workspace::hasProjectFile(clientId));
    // Deleting in the cloud keeps the working copy and leaves the sidecar's cloud id unchanged.
    EXPECT_EQ(Workspace::readSyncInfo(clientId).projectId, id);
}

// The picker lists uploaded projects only, labelled with revision and id; with none left it says so.
TEST_F(CloudProjectSyncTest, DownloadPickerListsUploadedProjects)
{
    m_sync->downloadFromCloud();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_infos.isEmpty(); }));
    // With no cloud projects, an information message replaces the picker.
    EXPECT_EQ(m_infos.takeFirst(), "There are no uploaded cloud projects to download.");

    const QByteArray package = packageOf(openOutsideProject("Listed"));
    Core::Managers::ProjectManager::instance().closeProject();
    const qint64 first = seedCloudProject(kOtherId, package);
    const qint64 second = seedCloudProject("5f0c6f1e-0d1a-4c1e-9a43-8c3c7a2b1d00", package);
    std::optional<qint64> empty;
    // A project created without any revision, which the picker must leave out.
    m_session->postJson("/api/v1/projects",
                        QJsonDocument(QJsonObject{{"clientProjectId", "9d3c8f8e-1111-4c1e-9a43-8c3c7a2b1d00"},
                                                  {"name", "Never uploaded"}})
                            .toJson(),
                        [&](const CloudError&, const QJsonValue& data) { empty = data.toObject().value("id").toInt(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return empty.has_value(); }));

    QStringList items;
    // Records every item of the "inputItem" combo box and then picks the second one.
    TestSupport::BoxAnswers answers({{"inputButtonOk", false, [&](QDialog& dialog) {
                                          auto* combo = dialog.findChild<QComboBox*>("inputItem");
                                          for (int i = 0; combo != nullptr && i < combo->count(); ++i)
                                              items << combo->itemText(i);
                                          if (combo != nullptr)
                                              combo->setCurrentIndex(1);
                                      }}});
    m_sync->downloadFromCloud();
    ASSERT_TRUE(waitForStatus("Project downloaded: ")) << m_warnings.join("|").toStdString();
    // Items read "name  (revision n, #id)" in seeding order; the revision-less project is absent.
    EXPECT_EQ(items, QStringList({QStringLiteral("Seeded  (revision 1, #%1)").arg(first),
                                  QStringLiteral("Seeded  (revision 1, #%1)").arg(second)}));
    EXPECT_EQ(Workspace::projectIdForPath(Core::Managers::ProjectManager::instance().currentProjectPath()),
              "5f0c6f1e-0d1a-4c1e-9a43-8c3c7a2b1d00");
}

// Client ids the service hands over never reach outside the workspace.
TEST_F(CloudProjectSyncTest, HostileClientIdsFromTheServiceDeleteNothing)
{
    const QString victim = plantVictimBesideTheWorkspace();
    for (const QString& id : {QStringLiteral("../../../victim"), victim, QStringLiteral("..")}) {
        m_warnings.clear();
        TestSupport::BoxAnswers answers({{"messageButtonYes"}});
        m_sync->keepMyVersion(1, id, "Victim");
        // Each id that climbs out of the workspace finds no local copy to keep.
        EXPECT_EQ(m_warnings.value(0), "Cloud Sync: This project has no local copy to keep.");
    }
    const QByteArray package = "not a package";
    // The service now holds a project whose client id climbs out of the workspace.
    const qint64 id = seedCloudProject("../../../victim", package);
    m_warnings.clear();
    // OK takes the first, and only, listed project.
    TestSupport::BoxAnswers answers({{"inputButtonOk"}});
    m_sync->downloadFromCloud();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_warnings.isEmpty(); }));
    // The id is refused before the package is installed, and the planted file is left as it was.
    EXPECT_EQ(m_warnings[0], "Cloud Sync: Invalid cloud project id.");
    EXPECT_GT(id, 0);
    EXPECT_TRUE(QFile::exists(victim + "/keep.tws"));
}

} // namespace
