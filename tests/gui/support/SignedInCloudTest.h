#pragma once

#include "core/projects/ProjectManager.h"
#include "gui/support/GuiTestApp.h"
#include "infrastructure/cloud/CloudSession.h"
#include "support/CloudAccount.h"
#include "support/FakeCloudService.h"
#include "support/TemporaryFolder.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

// A fixture signed in to the stand-in cloud service, with everything the cloud code touches in
// the test's folder: the project manager's settings, the cloud workspace (m_root), the session's
// settings. The service runs for the whole test program and starts empty for every test.
class SignedInCloudTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TemporaryFolder appData;
        qputenv("APPDATA", QByteArray::fromStdString(appData.path()));
        guiApp();
        if (!s_service)
            s_service = new FakeCloudService();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_service->isRunning());
        s_service->control("reset");
        m_root = QString::fromStdString(m_folder.file("workspace"));
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", m_root.toLocal8Bit());
        qputenv("TARVO_CLOUD_SETTINGS_FILE", QByteArray::fromStdString(m_folder.file("cloud.ini")));
        m_session = signedInCloudSession(*s_service);
        ASSERT_TRUE(m_session->isLoggedIn());
    }

    void TearDown() override
    {
        Core::Managers::ProjectManager::instance().closeProject();
        m_session.reset();
        qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT");
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
    }

    TemporaryFolder m_folder;
    QString m_root;
    std::unique_ptr<Infrastructure::Cloud::CloudSession> m_session;
    static inline FakeCloudService* s_service = nullptr;
};

} // namespace TestSupport
