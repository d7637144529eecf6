#pragma once

#include "infrastructure/cloud/UsageStats.h"

namespace Infrastructure::Cloud {

// The process keeps one usage store, and it remembers the consent it read: a test that needs
// the first-run state makes it read the (isolated) settings again.
class UsageStatsTestAccess {
public:
    static void rereadConsent() { UsageStats::instance().m_consent.store(-1); }
};

} // namespace Infrastructure::Cloud
