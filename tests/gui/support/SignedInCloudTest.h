#pragma once

#include "core/projects/ProjectManager.h"
#include "gui/support/CloudServiceTest.h"

#include <QByteArray>
#include <QString>

namespace TestSupport {

// A fixture signed in to the stand-in cloud service, with everything the cloud code touches in
// the test's folder: the project manager's settings, the cloud workspace (m_root), the session's
// settings.
class SignedInCloudTest : public CloudServiceTest {
protected:
    static void SetUpTestSuite()
    {
        static TemporaryFolder appData;
        qputenv("APPDATA", QByteArray::fromStdString(appData.path()));
        CloudServiceTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        CloudServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_root = QString::fromStdString(m_folder.file("workspace"));
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", m_root.toLocal8Bit());
        m_session = signedInCloudSession(*s_service);
        ASSERT_TRUE(m_session->isLoggedIn());
    }

    void TearDown() override
    {
        Core::Managers::ProjectManager::instance().closeProject();
        CloudServiceTest::TearDown();
        qunsetenv("TARVO_CLOUD_WORKSPACE_ROOT");
    }

    QString m_root;
};

} // namespace TestSupport
