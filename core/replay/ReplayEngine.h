#pragma once

#include "core/replay/OversleepEstimate.h"
#include "core/replay/PacedWait.h"
#include "core/replay/ReplayClock.h"
#include "core/replay/ReplayFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Core::Services {

// How fast a replay sends.
struct ReplayPacing {
    double speed = 1.0;       // time-stamp pacing runs this many times faster; not above 0 (or NaN): 1.0
    int fixedIntervalMs = 0;  // above 0: one frame per interval, time stamps and speed unused
    bool loop = false;        // start again from frame 0 after the last frame
    int loopDelayMs = 200;    // pause before each new pass
    std::set<int> breakpoints; // frame indices at which a run stops before sending
};

struct IdRange {
    uint32_t first = 0; // inclusive, not above last
    uint32_t last = 0;  // inclusive
};

// Identifier selection of a replay: 0 all, 1 only the listed identifiers, 2 all but them.
struct ReplayIdFilter {
    int mode = 0;
    std::vector<IdRange> ranges; // in the order written; overlaps are kept

    // Hexadecimal identifiers and ranges ("7DF, 7E0-7EF", "0x7E0-0x7EF") separated by blanks,
    // tabs, line ends, commas or semicolons. On failure the ranges stay as they were and the
    // first token that cannot be read goes to `badToken`. `mode` is never touched.
    bool parse(const std::string& text, std::string* badToken);
    bool contains(uint32_t id) const;
};

// One identifier: 1 to 8 hexadecimal digits after an optional "0x", at most 0x1FFFFFFF.
bool parseHexNumber(const std::string& token, uint32_t& value);

// Which frames go out, and on which channel.
struct ReplaySendFilter {
    bool skipTx = false;          // leave out frames the recording computer sent itself
    ReplayIdFilter idFilter;
    std::map<int, int> channelMap; // source channel to target channel; missing or negative: not sent
};

enum class ReplayEndReason : int { None = 0, Finished = 1, Breakpoint = 2, Stopped = 3, SendFailed = 4 };

// Sends the CAN and CAN FD frames of a loaded log on a thread of its own, at the pace of their time
// stamps (scaled) or at a fixed interval, through a send callback (the main window's, which hands
// the frame to the transmit queue). LIN frames, error frames, filtered frames and frames of
// unmapped channels are counted as skipped.
//
// Threads: the owner (the GUI thread) calls start and stop and polls the counters; the sender
// thread only reads the frame list and the atomics, and owns copies of the pacing, filter and
// callback. Due times are absolute from the run's start on the clock, so a late frame goes out at
// once and its lag is not carried on. How late this machine's sleeps wake is learnt across runs,
// so the waits end their sleeps early enough. The owner must not change or free the frame list while
// `running()` is true. start and stop join the sender thread, so the send callback must not call
// them.
class ReplayEngine {
public:
    using SendCallback = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;

    explicit ReplayEngine(std::shared_ptr<ReplayClock> clock = ReplayClock::steady());
    ~ReplayEngine();
    ReplayEngine(const ReplayEngine&) = delete;
    ReplayEngine& operator=(const ReplayEngine&) = delete;

    // Stops and joins an earlier run, then starts a new one at `startIndex` (a negative index
    // starts at frame 0).
    void start(const std::vector<ReplayFrame>* frames, int startIndex, ReplayPacing pacing, ReplaySendFilter filter,
               SendCallback send);
    // Ends the run at its next wait (within about 50 ms, or once a send in progress returns) and
    // joins it. Harmless when nothing runs.
    void stop();

    bool running() const { return m_running.load(); }
    // True from stop (or the top of start) until the next run begins: the sender ends at its
    // next wait, even while stop still waits for a send under way.
    bool stopRequested() const { return m_stopRequested.load(); }
    int currentIndex() const { return m_currentIndex.load(); }
    int sentCount() const { return m_sentCount.load(); }
    int skippedCount() const { return m_skippedCount.load(); }
    ReplayEndReason endReason() const { return static_cast<ReplayEndReason>(m_endReason.load()); }

private:
    void run(int startIndex, ReplayPacing pacing, ReplaySendFilter filter, SendCallback send);
    ReplayEndReason sendFrames(int startIndex, const ReplayPacing& pacing, const ReplaySendFilter& filter,
                               const SendCallback& send);
    // The copy to send, or null when the frame is skipped.
    std::shared_ptr<Drivers::BaseMessage> frameToSend(const Drivers::BaseMessage* message,
                                                      const ReplaySendFilter& filter);

    const std::shared_ptr<ReplayClock> m_clock;
    const std::vector<ReplayFrame>* m_frames = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_stopRequested {false};
    std::atomic<bool> m_running {false};
    std::atomic<int> m_currentIndex {0};
    std::atomic<int> m_sentCount {0};
    std::atomic<int> m_skippedCount {0};
    std::atomic<int> m_endReason {0};
    OversleepEstimate m_oversleep; // only the sender thread of the current run uses it
};

} // namespace Core::Services
