// The window's cloud commands against the stand-in service: a project that was never saved is
// saved through the window's own save command, which asks for a file, before it is uploaded.

#include "gui/mainwindow/ProjectWindowFixture.h"

#include "gui/support/BoxAnswers.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/FakeCloudService.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using GUI::MainWindow::MainWindowTestAccess;
using TestSupport::projects;

class WindowCloudCommands : public TestSupport::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ASSERT_TRUE(service.isRunning());
        TestSupport::IsolatedSettings::user().setValue("cloud/baseUrl", service.baseUrl());
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", path("workspace").toLocal8Bit());
        qputenv("TARVO_CLOUD_SETTINGS_FILE", path("cloud.ini").toLocal8Bit());
    }

    void TearDown() override
    {
        ProjectWindowTest::TearDown();
        qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT");
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
    }

    TestSupport::FakeCloudService service;
};

TEST_F(WindowCloudCommands, UploadOfANeverSavedProjectAsksForAFileFirst)
{
    startWindow();
    auto& session = MainWindowTestAccess::cloudSession(*window);
    bool signedIn = false;
    session.login("alice@example.com", "correct horse", [&](const auto&) { signedIn = true; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return signedIn; }));
    ASSERT_TRUE(session.isLoggedIn());
    MainWindowTestAccess::menu(*window, "New Project");
    ASSERT_TRUE(projects().isUntitled());

    // Cancelled at the file chooser: nothing is saved and nothing goes out.
    {
        TestSupport::BoxAnswers boxes({});
        MainWindowTestAccess::menu(*window, "Upload Project to Cloud");
        EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    EXPECT_TRUE(projects().isUntitled());
    EXPECT_TRUE(service.state().value("projects").toArray().isEmpty());

    // Given a file: saved there, moved into the cloud workspace and uploaded as revision 1.
    fileCaptions->clear();
    *chosenPaths << path("fresh.tws");
    TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
    MainWindowTestAccess::menu(*window, "Upload Project to Cloud");
    EXPECT_EQ(*fileCaptions, QStringList{"Save Project As"});
    EXPECT_TRUE(QFileInfo::exists(path("fresh.tws")));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        const QJsonArray inCloud = service.state().value("projects").toArray();
        return inCloud.size() == 1 && inCloud[0].toObject().value("sha256").toArray().size() == 1;
    }));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].text.startsWith("This project is now managed in your cloud workspace"));
    const QString clientId =
        Infrastructure::Cloud::CloudWorkspace::projectIdForPath(projects().currentProjectPath());
    ASSERT_FALSE(clientId.isEmpty());
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return Infrastructure::Cloud::CloudWorkspace::readSyncInfo(clientId).syncedRevision == 1; }));
}

} // namespace
