#include "core/replay/OversleepEstimate.h"

#include <algorithm>

namespace Core::Services {

int64_t OversleepEstimate::marginNs(int64_t nowNs) const
{
    if (m_peakNs == 0)
        return 0;
    // A clock reading before the peak (another clock after a restart) counts as no time passed.
    const int64_t elapsed = nowNs > m_peakAtNs ? nowNs - m_peakAtNs : 0;
    const int64_t halvings = elapsed / kHalfLifeNs;
    return halvings >= 63 ? 0 : m_peakNs >> halvings;
}

void OversleepEstimate::wokeAt(int64_t sleptUntilNs, int64_t wokeNs)
{
    if (wokeNs <= sleptUntilNs)
        return;
    // Both are clock readings, so the difference cannot overflow.
    const int64_t late = std::min(wokeNs - sleptUntilNs, kMaxNs);
    if (late >= marginNs(wokeNs)) {
        m_peakNs = late;
        m_peakAtNs = wokeNs;
    }
}

} // namespace Core::Services
