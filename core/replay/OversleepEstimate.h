#pragma once

#include <cstdint>

namespace Core::Services {

// How late this machine's sleeps wake, learnt from the pacing wait's own sleeps: the highest
// oversleep seen, halving every `kHalfLifeNs` of clock time since it was seen and never above
// `kMaxNs`. The pacing wait ends its sleeps this much earlier, so a timer that wakes on time
// (an estimate of 0) paces exactly as the plain steps do, and one that wakes late (a loaded or
// virtual machine) still leaves the last stretch to the busy wait instead of sending late. The
// decay lets a rare spike stop costing busy waiting once it has not recurred for a while; the
// bound keeps one freak wake-up (a suspended machine) from turning the wait into a spin.
//
// Not thread-safe: one sender thread at a time uses it (a new run starts after the last one
// was joined).
class OversleepEstimate {
public:
    static constexpr int64_t kHalfLifeNs = 250000000; // 250 ms
    static constexpr int64_t kMaxNs = 5000000;         // 5 ms

    // The estimate at `nowNs`; 0 until a late wake-up was seen.
    int64_t marginNs(int64_t nowNs) const;
    // A sleep until `sleptUntilNs` returned at `wokeNs`.
    void wokeAt(int64_t sleptUntilNs, int64_t wokeNs);

private:
    int64_t m_peakNs = 0;   // the oversleep that set the estimate, at most kMaxNs
    int64_t m_peakAtNs = 0; // when it was seen
};

} // namespace Core::Services
