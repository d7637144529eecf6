#pragma once

#include "gui/support/GuiTestApp.h"
#include "infrastructure/cloud/CloudSession.h"
#include "support/CloudAccount.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"
#include "support/TemporaryFolder.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

// One stand-in cloud service for the whole test program, emptied before every test, and the
// session's settings in the test's own folder. A fixture makes `m_session` as its tests need it.
class CloudServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        guiApp();
        if (!s_service)
            s_service = new FakeCloudService();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_service->isRunning());
        s_service->control("reset");
        qputenv("TARVO_CLOUD_SETTINGS_FILE", QByteArray::fromStdString(m_folder.file("cloud.ini")));
    }

    void TearDown() override
    {
        m_session.reset();
        qunsetenv("TARVO_CLOUD_SETTINGS_FILE");
    }

    TemporaryFolder m_folder;
    std::unique_ptr<Infrastructure::Cloud::CloudSession> m_session;
    static inline FakeCloudService* s_service = nullptr;
};

// The cloud dialogs' tests: a session of the test's own, signed out.
class CloudDialogTest : public CloudServiceTest {
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_session = std::make_unique<Infrastructure::Cloud::CloudSession>(s_service->baseUrl(),
                                                                           std::make_shared<InMemoryTokenProtector>());
    }
};

} // namespace TestSupport
