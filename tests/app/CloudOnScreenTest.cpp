// The "Cloud Projects" dock in the real program against the stand-in cloud service, as a new user
// drives it on a virtual X screen with keys and clicks: sign in from the dock, upload the open
// project, see it In Sync in the dock, rename it from the row's menu, sign out. The program finds
// the service through its "cloud/baseUrl" setting and keeps its working copies in a folder of the
// test's. Pictures of every step go to captures/; the places are those of the window as it opens
// centred on this screen.

#include "ProgramRun.h"

#include "support/FakeCloudService.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

TEST(CloudOnScreen, ANewUserSignsInUploadsRenamesAndSignsOut)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (!QFileInfo::exists(kXInput))
        GTEST_SKIP() << "tarvo_x_input was not built (no Xlib)";
    TestSupport::FakeCloudService service;
    ASSERT_TRUE(service.isRunning());
    ProgramRun program;
    program.useCloudService(service.baseUrl());
    const QString workspace = program.root() + "/cloud";
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    // The user closes the window at the end (its close button); nothing is left to ask.
    program.env().insert("TARVO_XVFB_AFTER_STEPS", "click 1468 66");

    const QVector<Phase> phases = {
        {{"click", "800", "500", "sleep", "500", "click", "295", "908", "sleep", "800"}, "cloud_xvfb_signed_out.png"},
        {{"click", "240", "433", "sleep", "1500"}, "cloud_xvfb_sign_in_dialog.png"},
        {{"type", "alice", "key", "shift+2", "type", "example.com", "key", "Tab", "type", "correct horse", "key", "Return", "sleep", "2500"},
         "cloud_xvfb_signed_in.png"},
        // File > Upload Project to Cloud...: the project moves into the cloud workspace, and a box says where.
        {{"click", "172", "66", "sleep", "800", "click", "200", "325", "sleep", "3000"}, "cloud_xvfb_uploaded_box.png"},
        // Opening the moved project brings the explorer to the front: back to the cloud dock.
        {{"key", "Return", "sleep", "1000", "click", "295", "908", "sleep", "1500"}, "cloud_xvfb_in_sync.png"},
        // The row's menu from the keyboard, then Rename...
        {{"click", "200", "175", "sleep", "500", "key", "Menu", "sleep", "1000"}, "cloud_xvfb_row_menu.png"},
        {{"key", "Down", "key", "Down", "key", "Return", "sleep", "1500"}, "cloud_xvfb_rename_prompt.png"},
        // The new name goes into the open project too: Ctrl+S keeps it, so nothing is asked at the close.
        {{"key", "ctrl+a", "type", "renamed bench", "key", "Return", "sleep", "2500",
          "click", "800", "500", "key", "ctrl+s", "sleep", "1000"},
         "cloud_xvfb_renamed.png"},
        // The account button on the title bar, then Sign Out.
        {{"click", "1322", "66", "sleep", "1500"}, "cloud_xvfb_account_box.png"},
        {{"click", "939", "574", "sleep", "1500"}, "cloud_xvfb_signed_out_again.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, phases, 180000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();

    // The dock's row, with its state icon: green for In Sync after the upload, blue for Local Ahead
    // once the new name is written into the working copy; no row once signed out.
    const QString captures = QStringLiteral(TARVO_BINARY_DIR "/captures/");
    const QRect row(90, 150, 300, 50);
    const QColor synced(0x2c, 0x8c, 0x4a);
    const QColor ahead(0x2f, 0x7b, 0xd6);
    EXPECT_GT(pixelsNear(QImage(captures + "cloud_xvfb_in_sync.png"), row, synced), 10);
    EXPECT_GT(pixelsNear(QImage(captures + "cloud_xvfb_renamed.png"), row, ahead), 10);
    EXPECT_EQ(pixelsNear(QImage(captures + "cloud_xvfb_signed_out_again.png"), row, synced), 0);
    EXPECT_EQ(pixelsNear(QImage(captures + "cloud_xvfb_signed_out_again.png"), row, ahead), 0);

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

} // namespace
