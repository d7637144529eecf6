// Sends the log of a test program into a fresh folder of its own, so tests that limit file
// sizes or count log lines never meet a large or shared log file.

#include "infrastructure/logging/LogManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

class ScratchLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestSupport::startLogInTemporaryFolder(); }
    // The log lets go of its file before the folder is removed at exit.
    void TearDown() override { LogManager::getInstance().shutdown(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchLogEnvironment);

} // namespace
