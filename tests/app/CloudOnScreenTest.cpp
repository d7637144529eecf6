// The "Cloud Projects" dock in the real program against the stand-in cloud service, as a new user
// drives it on a virtual X screen with keys and clicks: sign in from the dock, upload the open
// project, see it In Sync in the dock, rename it from the row's menu, sign out. The program finds
// the service through its "cloud/baseUrl" setting and keeps its working copies in a folder of the
// test's. Every click lands where the program's UI test server places the widget, and every step
// waits for what the program shows; pictures of the whole screen at every step go to captures/.

#include "LiveProgram.h"

#include "support/FakeCloudService.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// The dock's row, with its state icon: green for In Sync, blue for Local Ahead.
const QRect kRow(90, 150, 300, 50);
const QColor kSynced(0x2c, 0x8c, 0x4a);
const QColor kAhead(0x2f, 0x7b, 0xd6);

QImage captured(const QString& picture)
{
    return QImage(QStringLiteral(TARVO_BINARY_DIR "/captures/") + picture);
}

// Pictures of the screen until the dock's row shows its state icon in the colour.
bool rowPictured(LiveProgram& live, const QString& picture, const QColor& colour)
{
    return LiveProgram::waitUntil([&] { return live.screenshot(picture) && pixelsNear(captured(picture), kRow, colour) > 10; });
}

// The program against a stand-in service of its own, its last project ("Bench" with a database,
// outside the cloud workspace) opened at the start.
class CloudOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(service.isRunning());
        program.useCloudService(service.baseUrl());
        ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    }

    TestSupport::FakeCloudService service;
    ProgramRun program;
};

TEST_F(CloudOnScreen, ANewUserSignsInUploadsRenamesAndSignsOut)
{
    const QString workspace = program.root() + "/cloud";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.clickPlace({{"tab", "Cloud Projects"}}));
        ASSERT_TRUE(live.waitFor(named("cloudLoginBtn")));
        ASSERT_TRUE(live.screenshot("cloud_xvfb_signed_out.png"));
        ASSERT_TRUE(live.openDialog(named("cloudLoginBtn"), "loginEmail"));
        ASSERT_TRUE(live.screenshot("cloud_xvfb_sign_in_dialog.png"));
        ASSERT_TRUE(live.input({"type", "alice", "key", "shift+2", "type", "example.com", "key", "Tab", "type",
                                "correct horse", "key", "Return"}));
        ASSERT_TRUE(live.waitFor(named("cloudLoginBtn"), false)) << "signed in, the dock lists the projects";
        ASSERT_TRUE(live.screenshot("cloud_xvfb_signed_in.png"));
        // File > Upload Project to Cloud...: the project moves into the cloud workspace, and a box says where.
        ASSERT_TRUE(live.clickMenu("fileButton", {"Upload Project to Cloud..."}));
        EXPECT_EQ(live.messageBoxText(), "This project is now managed in your cloud workspace:");
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("cloud_xvfb_uploaded_box.png"));
        // Opening the moved project brings the explorer to the front: back to the cloud dock.
        ASSERT_TRUE(live.input({"key", "Return"}));
        ASSERT_TRUE(live.waitFor(named("messageButtonOk"), false));
        ASSERT_TRUE(live.clickPlace({{"tab", "Cloud Projects"}}));
        ASSERT_FALSE(live.place({{"object", "cloudProjectsTree"}, {"text", "Bench"}}).isEmpty()) << "the uploaded project's row";
        ASSERT_TRUE(rowPictured(live, "cloud_xvfb_in_sync.png", kSynced)) << "the row's state: In Sync";
        // The row's menu from the keyboard, then Rename...
        ASSERT_TRUE(live.clickItem("cloudProjectsTree", "Bench"));
        ASSERT_TRUE(live.input({"key", "Menu"}));
        ASSERT_TRUE(live.waitFor(openMenu()));
        ASSERT_TRUE(live.screenshot("cloud_xvfb_row_menu.png"));
        ASSERT_TRUE(live.input({"key", "Down", "key", "Down", "key", "Return"}));
        ASSERT_TRUE(live.waitFor(named("inputText")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("cloud_xvfb_rename_prompt.png"));
        // The new name goes into the open project too: Ctrl+S keeps it, so nothing is asked at the close.
        ASSERT_TRUE(live.input({"key", "ctrl+a", "type", "renamed bench", "key", "Return"}));
        ASSERT_FALSE(live.place({{"object", "cloudProjectsTree"}, {"text", "renamed bench"}}).isEmpty());
        ASSERT_TRUE(live.pressKey("ctrl+s"));
        ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("toplevel").toBool() && w.value("window_title").toString().startsWith("Tarvo Studio - ")
                && !w.value("window_title").toString().endsWith("*");
        }));
        ASSERT_TRUE(rowPictured(live, "cloud_xvfb_renamed.png", kAhead)) << "the row's state: Local Ahead";
        // The account button on the title bar, then Sign Out.
        ASSERT_TRUE(live.openDialog(named("accountBtn"), "accountLogoutButton"));
        ASSERT_TRUE(live.screenshot("cloud_xvfb_account_box.png"));
        ASSERT_TRUE(live.click(named("accountLogoutButton")));
        ASSERT_TRUE(live.waitFor(named("cloudLoginBtn")));
        ASSERT_TRUE(live.screenshot("cloud_xvfb_signed_out_again.png"));
        // The user closes the window (its close button); nothing is left to ask.
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }

    // The dock's row: green for In Sync after the upload, blue for Local Ahead once the new name
    // is written into the working copy; no row once signed out.
    EXPECT_GT(pixelsNear(captured("cloud_xvfb_in_sync.png"), kRow, kSynced), 10);
    EXPECT_GT(pixelsNear(captured("cloud_xvfb_renamed.png"), kRow, kAhead), 10);
    EXPECT_EQ(pixelsNear(captured("cloud_xvfb_signed_out_again.png"), kRow, kSynced), 0);
    EXPECT_EQ(pixelsNear(captured("cloud_xvfb_signed_out_again.png"), kRow, kAhead), 0);

    // The service holds the project under its new name at revision 1, uploaded by the signed-in user.
    const QJsonArray projects = service.state().value("projects").toArray();
    ASSERT_EQ(projects.size(), 1);
    const QJsonObject project = projects[0].toObject();
    EXPECT_EQ(project.value("name").toString(), "renamed bench");
    EXPECT_EQ(project.value("currentRevision").toInt(), 1);
    // The working copy the upload made carries the new name.
    const QString clientId = project.value("clientProjectId").toString();
    QFile workingCopy(workspace + "/" + clientId + "/project.tws");
    ASSERT_TRUE(workingCopy.open(QIODevice::ReadOnly)) << workingCopy.fileName().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(workingCopy.readAll()).object().value("name").toString(), "renamed bench");
    // The panel asked for the lists after the sign-in, the upload and the rename.
    int listRequests = 0;
    QStringList calls;
    for (const QJsonValue& request : service.requests()) {
        const QJsonObject r = request.toObject();
        calls << r.value("method").toString() + " " + r.value("path").toString();
        listRequests += calls.last() == "GET /api/v1/projects";
    }
    EXPECT_GE(listRequests, 3) << calls.join(", ").toStdString();
    EXPECT_TRUE(inOrder(calls.join("\n"), {"POST /api/v1/auth/login", "GET /api/v1/projects", "POST /api/v1/projects",
                                           "PUT /api/v1/projects/1/revisions", "GET /api/v1/projects",
                                           "PATCH /api/v1/projects/1", "GET /api/v1/projects", "POST /api/v1/auth/logout"}))
        << calls.join(", ").toStdString();
    EXPECT_TRUE(inOrder(program.logText(), {"CloudProjectsPanel created", "CloudSession: logged in",
                                            "CloudSession: logged out"}))
        << program.logText().toStdString();
}

// A project with a database and two scripts, one of them kept outside its folder: the upload
// names that script and goes on without it once the user agrees; the working copy it moves into
// holds the database and the other script byte for byte. Deleted from the cloud (the working copy
// stays) and uploaded again, it becomes a new cloud project once the user agrees.
TEST_F(CloudOnScreen, AProjectDeletedFromTheCloudIsUploadedAgainAsANewOne)
{
    const QString source = program.root() + "/project";
    const QString outside = program.root() + "/shared/tool.py";
    QDir().mkpath(source + "/scripts");
    QDir().mkpath(program.root() + "/shared");
    for (const QString& script : {source + "/scripts/run.py", outside}) {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print('" + QFileInfo(script).baseName().toUtf8() + "')\n");
    }
    QFile bench(source + "/bench.tws");
    ASSERT_TRUE(bench.open(QIODevice::ReadOnly));
    QJsonObject project = QJsonDocument::fromJson(bench.readAll()).object();
    bench.close();
    project.insert("scripts", QJsonObject{{"files", QJsonArray{QJsonObject{{"path", "scripts/run.py"}},
                                                               QJsonObject{{"path", "../shared/tool.py"}}}}});
    ASSERT_TRUE(bench.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bench.write(QJsonDocument(project).toJson());
    bench.close();
    {
        LiveProgram live(program);
        // The question on the screen pictured, then answered Yes.
        auto agree = [&live](const QString& picture) {
            return live.waitForActiveDialog() && live.screenshot(picture) && live.click(named("messageButtonYes"))
                && live.waitFor(named("messageButtonYes"), false);
        };
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.clickPlace({{"tab", "Cloud Projects"}}));
        ASSERT_TRUE(live.openDialog(named("cloudLoginBtn"), "loginEmail"));
        ASSERT_TRUE(live.input({"type", "alice", "key", "shift+2", "type", "example.com", "key", "Tab", "type",
                                "correct horse", "key", "Return"}));
        ASSERT_TRUE(live.waitFor(named("cloudLoginBtn"), false));
        ASSERT_TRUE(live.clickMenu("fileButton", {"Upload Project to Cloud..."}));
        EXPECT_EQ(live.messageBoxText(), "These scripts lie outside the project's folder and are not uploaded with it:");
        ASSERT_TRUE(agree("cloud_xvfb_scripts_left_out.png"));
        EXPECT_EQ(live.messageBoxText(), "This project is now managed in your cloud workspace:");
        ASSERT_TRUE(live.closeMessageBox());
        ASSERT_TRUE(live.clickPlace({{"tab", "Cloud Projects"}}));
        ASSERT_TRUE(rowPictured(live, "cloud_xvfb_uploaded_once.png", kSynced)) << "the row's state: In Sync";
        // The row's menu from the keyboard, then Delete from Cloud..., confirmed.
        ASSERT_TRUE(live.clickItem("cloudProjectsTree", "Bench"));
        ASSERT_TRUE(live.input({"key", "Menu"}));
        ASSERT_TRUE(live.waitFor(openMenu()));
        ASSERT_TRUE(live.input({"key", "Down", "key", "Down", "key", "Down", "key", "Return"}));
        EXPECT_EQ(live.messageBoxText(), "Permanently delete \"Bench\" from Tarvo Cloud?");
        ASSERT_TRUE(live.click(named("messageButtonDestructive")));
        ASSERT_TRUE(live.waitForTreeItem("cloudProjectsTree", "Bench", false));
        ASSERT_TRUE(live.waitFor(named("messageButtonDestructive"), false));
        // The open working copy (which lists only the script it holds) uploaded again: the cloud
        // no longer has its project.
        ASSERT_TRUE(live.clickMenu("fileButton", {"Upload Project to Cloud..."}));
        EXPECT_EQ(live.messageBoxText(), "\"Bench\" is no longer in Tarvo Cloud: it was deleted there.");
        ASSERT_TRUE(agree("cloud_xvfb_deleted_in_cloud.png"));
        ASSERT_TRUE(live.waitForTreeItem("cloudProjectsTree", "Bench"));
        ASSERT_TRUE(rowPictured(live, "cloud_xvfb_uploaded_again.png", kSynced)) << "the row's state: In Sync";
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }

    // One cloud project, the second one made, at revision 1 for the same working copy.
    const QJsonArray projects = service.state().value("projects").toArray();
    ASSERT_EQ(projects.size(), 1);
    const QJsonObject cloud = projects[0].toObject();
    EXPECT_EQ(cloud.value("id").toInt(), 2);
    EXPECT_EQ(cloud.value("name").toString(), "Bench");
    EXPECT_EQ(cloud.value("currentRevision").toInt(), 1);
    const QString copy = program.root() + "/cloud/" + cloud.value("clientProjectId").toString();
    QFile sidecar(copy + "/.tarvosync");
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(sidecar.readAll()).object().value("projectId").toInt(), 2);
    // The working copy holds the database and the script from the project's folder, byte for
    // byte; the script kept elsewhere stays where it was, untouched.
    auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(copy + "/scripts/run.py"), "print('run')\n");
    const QStringList databases = QDir(copy + "/assets/databases").entryList(QDir::Files);
    ASSERT_EQ(databases.size(), 1);
    EXPECT_TRUE(databases[0].endsWith("_monitor.dbc")) << databases[0].toStdString();
    EXPECT_EQ(bytes(copy + "/assets/databases/" + databases[0]), bytes(source + "/monitor.dbc"));
    EXPECT_EQ(bytes(outside), "print('tool')\n");
}

} // namespace
