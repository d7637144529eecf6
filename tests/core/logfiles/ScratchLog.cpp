// Sends the log of a test program into a fresh folder of its own, so tests that limit file
// sizes or count log lines never meet a large or shared log file.

#include "infrastructure/logging/LogManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class ScratchLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/tarvo-logfiles-log-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) {
            m_dir = buf.data();
            LogManager::getInstance().initialize(m_dir);
        }
    }
    void TearDown() override
    {
        LogManager::getInstance().shutdown();
        if (!m_dir.empty()) {
            const int rc = std::system(("rm -rf '" + m_dir + "'").c_str());
            (void)rc;
        }
    }

private:
    std::string m_dir;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchLogEnvironment);

} // namespace
