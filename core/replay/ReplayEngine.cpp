#include "core/replay/ReplayEngine.h"

#include "core/replay/ReplaySendRule.h"

#include "drivers/interface/CANMessage.h"
#include "infrastructure/logging/LogManager.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace Core::Services {

namespace {

constexpr int64_t kMs = 1000000;
// The busy wait before a due time. A sleep here wakes some tens of microseconds late as a rule,
// and later only now and then (which the oversleep estimate learns), so a short stretch of
// yields suffices; a longer one costs processor time and, at a 1 ms spacing, would leave no
// room to sleep at all.
constexpr int64_t kYieldNs = 200000;
// How much of a wait the busy wait takes at the least, up to kSpinFloorMaxNs: a sleep wakes a
// millisecond or more late now and then (a virtual machine's processor waits for the host), and
// at long spacings one such wake-up is a large share of the frames (at 100 ms, one in a hundred),
// before any estimate can have learnt it. A fiftieth of the wait covers it for about 2 % of a
// processor; at short spacings the floor is below the plain busy wait and changes nothing.
constexpr int64_t kSpinFloorDivisor = 50;
constexpr int64_t kSpinFloorMaxNs = 2000000;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kInt64Max : std::numeric_limits<int64_t>::min();
    return sum;
}

class SteadyReplayClock final : public ReplayClock {
public:
    int64_t nowNs() override { return Drivers::steadyNowNs(); }
    void sleepUntilNs(int64_t deadlineNs) override
    {
#ifdef __linux__
        // The steady clock is CLOCK_MONOTONIC. An absolute sleep on it wakes at the deadline itself,
        // with no length to work out beforehand and none to shorten again after a signal.
        if (deadlineNs <= 0)
            return;
        timespec until {};
        until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
        until.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
#else
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
#endif
    }
    // The last stretch before a due time spins on this processor rather than yielding it: a
    // yield hands the processor to any other runnable thread on it for up to its whole time
    // slice, which was what made the rare frame milliseconds late on a busy machine.
    void yieldNow() override
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    void prepareSenderThread() override
    {
#ifdef __linux__
        // The kernel may defer a sleeper's wake-up by the thread's timer slack (50 us by default) to
        // batch wake-ups; this thread wants its due times. The setting ends with the thread.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // A thread of normal priority wakes late whenever other work holds its processor, by
        // milliseconds on a busy machine. The lowest real-time priority puts it ahead of that work.
        // It is safe for the rest of the system because the sender sleeps all but the last
        // moments before each due time. Only where the user may have it (a real-time limit or
        // the capability): otherwise the run paces at normal priority, and says so once.
        sched_param param {};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        if (error != 0) {
            static std::once_flag told;
            std::call_once(told, [error] {
                LogManager::getInstance().info(std::string("Paced sending runs at normal priority: real-time "
                                                           "priority is not permitted (")
                                               + std::strerror(error) + ")");
            });
        }
#endif
    }
};

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
}

// Nanoseconds after the run's start at which an offset in milliseconds is due, cut to whole
// microseconds. Offsets past what the clock can hold wait until a stop.
int64_t offsetNs(double offsetMs)
{
    if (!(offsetMs > 0.0))
        return 0;
    const double micros = std::trunc(offsetMs * 1000.0);
    if (micros >= static_cast<double>(kInt64Max / 1000))
        return kInt64Max;
    return static_cast<int64_t>(micros) * 1000;
}

} // namespace

std::shared_ptr<ReplayClock> ReplayClock::steady()
{
    static const std::shared_ptr<ReplayClock> clock = std::make_shared<SteadyReplayClock>();
    return clock;
}

bool parseHexNumber(const std::string& token, uint32_t& value)
{
    std::size_t begin = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        begin = 2;
    const std::size_t digits = token.size() - begin;
    if (digits < 1 || digits > 8)
        return false;
    uint32_t result = 0;
    for (std::size_t i = begin; i < token.size(); ++i) {
        const char c = token[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        result = result * 16 + digit; // eight digits fit 32 bits
    }
    if (result > 0x1FFFFFFFu)
        return false;
    value = result;
    return true;
}

bool ReplayIdFilter::parse(const std::string& text, std::string* badToken)
{
    std::vector<IdRange> parsed;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        if (end == i)
            break;
        const std::string token = text.substr(i, end - i);
        i = end;
        IdRange range;
        const std::size_t dash = token.find('-');
        bool ok = false;
        if (dash != std::string::npos) {
            ok = parseHexNumber(token.substr(0, dash), range.first) && parseHexNumber(token.substr(dash + 1), range.last)
                && range.last >= range.first;
        } else {
            ok = parseHexNumber(token, range.first);
            range.last = range.first;
        }
        if (!ok) {
            if (badToken)
                *badToken = token;
            return false;
        }
        parsed.push_back(range);
    }
    ranges = std::move(parsed);
    return true;
}

bool ReplayIdFilter::contains(uint32_t id) const
{
    return std::any_of(ranges.begin(), ranges.end(), [id](const IdRange& r) { return r.first <= id && id <= r.last; });
}

bool waitUntilOrStopped(int64_t deadlineNs, const std::atomic<bool>& stopFlag, ReplayClock& clock,
                        OversleepEstimate* oversleep)
{
    bool slept = false;
    int64_t sleptUntil = 0;
    int64_t marginCap = -1;   // set at the first reading
    int64_t marginFloor = 0;  // likewise
    while (!stopFlag.load()) {
        const int64_t now = clock.nowNs();
        if (slept && oversleep)
            oversleep->wokeAt(sleptUntil, now);
        slept = false;
        if (now >= deadlineNs)
            return true;
        // The steps run on what is left once this machine's oversleep is set aside, so every sleep
        // still wakes before the busy wait is due. Both sides are clock readings, so the difference
        // saturates only for an unreachable deadline, and the margin is far below it.
        // The margin never takes more than half of the whole wait: a wait shorter than twice the
        // oversleep would otherwise be yields from start to end, and back to back (a 1 ms spacing
        // after one freak wake-up) they would keep a processor busy for as long as the estimate
        // lasts, which a real-time thread must not do and the kernel would throttle it for.
        // The floor, too, is set by the whole wait, so the sleeps of one wait aim at one point.
        if (marginCap < 0) {
            const int64_t wait = saturatingAdd(deadlineNs, -now);
            marginCap = wait / 2;
            marginFloor = std::min(wait / kSpinFloorDivisor, kSpinFloorMaxNs);
        }
        const int64_t learnt = oversleep ? oversleep->marginNs(now) : 0;
        const int64_t margin = std::min(std::max(learnt, marginFloor), marginCap);
        const int64_t remaining = saturatingAdd(deadlineNs, -now) - margin;
        if (remaining > 3 * kMs) {
            // Ends early enough that a late wake-up of a long sleep still leaves time for a short one.
            sleptUntil = saturatingAdd(now, std::min(remaining - 2 * kMs, 50 * kMs));
        } else if (remaining > kYieldNs) {
            sleptUntil = now + remaining - kYieldNs;
        } else {
            clock.yieldNow();
            continue;
        }
        clock.sleepUntilNs(sleptUntil);
        slept = true;
    }
    return false;
}

bool waitUntilOrStopped(int64_t deadlineNs, const std::atomic<bool>& stopFlag)
{
    thread_local OversleepEstimate oversleep;
    return waitUntilOrStopped(deadlineNs, stopFlag, *ReplayClock::steady(), &oversleep);
}

ReplayEngine::ReplayEngine(std::shared_ptr<ReplayClock> clock)
    : m_clock(clock ? std::move(clock) : ReplayClock::steady())
{
}

ReplayEngine::~ReplayEngine()
{
    stop();
}

void ReplayEngine::start(const std::vector<ReplayFrame>* frames, int startIndex, ReplayPacing pacing,
                         ReplaySendFilter filter, SendCallback send)
{
    m_stopRequested.store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_running.store(false);
    m_frames = frames;
    m_stopRequested.store(false);
    startIndex = std::max(startIndex, 0);
    m_currentIndex.store(startIndex);
    m_sentCount.store(0);
    m_skippedCount.store(0);
    m_endReason.store(static_cast<int>(ReplayEndReason::None));
    m_running.store(true);
    m_worker = std::thread(&ReplayEngine::run, this, startIndex, std::move(pacing), std::move(filter), std::move(send));
}

void ReplayEngine::stop()
{
    m_stopRequested.store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_running.store(false);
}

void ReplayEngine::run(int startIndex, ReplayPacing pacing, ReplaySendFilter filter, SendCallback send)
{
    m_clock->prepareSenderThread();
    ReplayEndReason reason = sendFrames(startIndex, pacing, filter, send);
    if (m_stopRequested.load() && reason == ReplayEndReason::Finished)
        reason = ReplayEndReason::Stopped;
    m_endReason.store(static_cast<int>(reason));
    m_running.store(false);
}

ReplayEndReason ReplayEngine::sendFrames(int startIndex, const ReplayPacing& pacing, const ReplaySendFilter& filter,
                                         const SendCallback& send)
{
    const std::vector<ReplayFrame> empty;
    const std::vector<ReplayFrame>& frames = m_frames ? *m_frames : empty;
    const int count = static_cast<int>(std::min<std::size_t>(frames.size(), std::numeric_limits<int>::max()));
    const double speed = pacing.speed > 0.0 ? pacing.speed : 1.0;
    int i = std::max(startIndex, 0);
    int base = std::min(i, std::max(count - 1, 0));
    if (i >= count)
        return ReplayEndReason::Finished;
    // The first frame's copy is made before the run's start is read. It is the thread's first
    // allocation, which sets up the thread's own heap and touches its first pages: on a virtual
    // machine that took from a tenth of a millisecond to more than one, and made the first frame
    // that late.
    // (A frame the filter drops has no copy: it is simply asked again.)
    std::shared_ptr<Drivers::BaseMessage> firstCopy = frameToSend(frames[i].message.get(), filter);
    int64_t t0 = m_clock->nowNs();
    bool firstFrame = true;

    for (;;) {
        for (; i < count; ++i, m_currentIndex.store(i)) {
            if (!firstFrame && pacing.breakpoints.count(i) != 0)
                return ReplayEndReason::Breakpoint;
            firstFrame = false;

            double offsetMs = 0.0;
            if (pacing.fixedIntervalMs > 0)
                offsetMs = static_cast<double>(i - base) * pacing.fixedIntervalMs;
            else
                offsetMs = std::max(frames[i].timeS - frames[base].timeS, 0.0) * 1000.0 / speed;
            // The copy is made before the wait, so that between the wake-up and the send nothing
            // allocates (an allocation may touch fresh memory); it is stamped when it leaves.
            std::shared_ptr<Drivers::BaseMessage> copy =
                firstCopy ? std::move(firstCopy) : frameToSend(frames[i].message.get(), filter);
            if (!waitUntilOrStopped(saturatingAdd(t0, offsetNs(offsetMs)), m_stopRequested, *m_clock, &m_oversleep))
                return ReplayEndReason::Stopped;
            if (!copy) {
                ++m_skippedCount;
                continue;
            }
            copy->timestamp = m_clock->nowNs();
            if (!send || !send(std::move(copy)))
                return ReplayEndReason::SendFailed;
            ++m_sentCount;
        }
        if (!pacing.loop)
            return ReplayEndReason::Finished;
        const int64_t delayNs = static_cast<int64_t>(pacing.loopDelayMs) * kMs;
        if (!waitUntilOrStopped(saturatingAdd(m_clock->nowNs(), delayNs), m_stopRequested, *m_clock, &m_oversleep))
            return ReplayEndReason::Stopped;
        m_currentIndex.store(0);
        t0 = m_clock->nowNs();
        i = 0;
        base = 0;
    }
}

std::shared_ptr<Drivers::BaseMessage> ReplayEngine::frameToSend(const Drivers::BaseMessage* message,
                                                                 const ReplaySendFilter& filter)
{
    // No clock reading: the copy is stamped when it leaves, and the run's start is the sender's
    // first reading.
    return replayCopyToSend(message, filter, 0);
}

} // namespace Core::Services
