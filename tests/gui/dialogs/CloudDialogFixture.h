#pragma once

// The cloud dialogs' tests: one stand-in cloud service for the test program, reset before every
// test, and a session of the test's own against it with its settings in the test's folder.

#include "gui/support/GuiTestApp.h"
#include "infrastructure/cloud/CloudSession.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

class CloudDialogTest : public ::testing::Test {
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
        m_session = std::make_unique<Infrastructure::Cloud::CloudSession>(s_service->baseUrl(),
                                                                           std::make_shared<InMemoryTokenProtector>());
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

} // namespace TestSupport
