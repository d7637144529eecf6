#include "gui/widgets/CyclicPcSender.h"

#include "core/replay/PacedWait.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <algorithm>

namespace GUI::Widgets {

namespace {

// A frame of its own for every send: the queue and the driver keep and stamp what they are given.
std::shared_ptr<Drivers::BaseMessage> copyOf(const Drivers::BaseMessage& frame)
{
    if (const auto* can = dynamic_cast<const Drivers::CANMessage*>(&frame))
        return std::make_shared<Drivers::CANMessage>(*can);
    if (const auto* lin = dynamic_cast<const Drivers::LINMessage*>(&frame))
        return std::make_shared<Drivers::LINMessage>(*lin);
    return nullptr;
}

} // namespace

// The steady clock, except that a sleep waits on the entries' condition, so that an added entry
// or a stop (which set m_wake) ends it at once.
class CyclicPcSender::WaitClock final : public Core::Services::ReplayClock {
public:
    explicit WaitClock(CyclicPcSender& owner) : m_owner(owner) {}
    int64_t nowNs() override { return m_steady->nowNs(); }
    void sleepUntilNs(int64_t deadlineNs) override
    {
        std::unique_lock<std::mutex> lock(m_owner.m_mutex);
        m_owner.m_changed.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(deadlineNs)),
                                     [this] { return m_owner.m_wake.load(); });
    }
    void yieldNow() override { m_steady->yieldNow(); }
    void prepareSenderThread() override { m_steady->prepareSenderThread(); }

private:
    CyclicPcSender& m_owner;
    const std::shared_ptr<Core::Services::ReplayClock> m_steady = Core::Services::ReplayClock::steady();
};

CyclicPcSender::CyclicPcSender(SendFunction send) : m_send(std::move(send)), m_clock(std::make_shared<WaitClock>(*this))
{
    m_thread = std::thread([this] { run(); });
}

CyclicPcSender::~CyclicPcSender()
{
    stop();
}

void CyclicPcSender::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

CyclicPcSender::Entry* CyclicPcSender::find(int id)
{
    for (const std::unique_ptr<Entry>& e : m_entries) {
        if (e->id == id)
            return e.get();
    }
    return nullptr;
}

const CyclicPcSender::Entry* CyclicPcSender::find(int id) const
{
    return const_cast<CyclicPcSender*>(this)->find(id);
}

int CyclicPcSender::add(int periodMs, int limit, int alreadySent, Clock::time_point from)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const std::unique_ptr<Entry>& old) { return !old->active; }),
                    m_entries.end());
    auto e = std::make_unique<Entry>();
    e->id = m_nextId++;
    e->period = std::chrono::milliseconds(std::max(1, periodMs));
    e->due = from + e->period;
    e->limit = limit;
    e->sent = alreadySent;
    e->finished = limit > 0 && alreadySent >= limit;
    e->enabled = false;  // nothing to send before the first frame
    const int id = e->id;
    m_entries.push_back(std::move(e));
    m_wake = true;
    m_changed.notify_all();
    return id;
}

void CyclicPcSender::setFrame(int id, std::shared_ptr<const Drivers::BaseMessage> frame, bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Entry* e = find(id)) {
            e->frame = std::move(frame);
            e->enabled = enabled;
        }
    }
    m_changed.notify_all();
}

void CyclicPcSender::remove(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = find(id))
        e->active = false;
}

// The reads below take no lock: they run on the owner's thread, the only one that changes the
// list, and what the sender thread changes in an entry meanwhile are atomics.
int CyclicPcSender::sent(int id) const
{
    const Entry* e = find(id);
    return e ? e->sent.load() : 0;
}

bool CyclicPcSender::finished(int id) const
{
    const Entry* e = find(id);
    return e == nullptr || e->finished || e->refused;
}

bool CyclicPcSender::refused(int id) const
{
    const Entry* e = find(id);
    return e != nullptr && e->refused;
}

void CyclicPcSender::run()
{
    m_clock->prepareSenderThread();
    Core::Services::OversleepEstimate oversleep;
    // The copies of the frames due next, made before the wait so that between the wake-up and
    // the sends nothing allocates; with their source, so that a frame changed during the wait is
    // copied again instead.
    struct Prepared {
        int id = 0;
        std::shared_ptr<const Drivers::BaseMessage> source;
        std::shared_ptr<Drivers::BaseMessage> copy;
    };
    std::vector<Prepared> prepared;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake = false;
        Clock::time_point next = Clock::time_point::max();
        for (const std::unique_ptr<Entry>& e : m_entries) {
            if (e->active && !e->finished && !e->refused)
                next = std::min(next, e->due);
        }
        if (next == Clock::time_point::max()) {
            m_changed.wait(lock, [this] { return m_wake.load(); });
            continue;
        }
        prepared.clear();
        for (const std::unique_ptr<Entry>& e : m_entries) {
            if (e->active && !e->finished && !e->refused && e->due <= next && e->enabled && e->frame)
                prepared.push_back(Prepared{e->id, e->frame, copyOf(*e->frame)});
        }
        lock.unlock();
        const bool due = Core::Services::waitUntilOrStopped(
            std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count(), m_wake, *m_clock,
            &oversleep);
        lock.lock();
        if (!due)
            continue;  // entries changed meanwhile, or the thread ends
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < m_entries.size() && !m_stop; ++i) {
            Entry& e = *m_entries[i];
            if (!e.active || e.finished || e.refused || e.due > now)
                continue;
            // The next due time stays on the grid; periods that passed unsent are skipped.
            e.due += e.period;
            if (e.due <= now)
                e.due += e.period * ((now - e.due) / e.period + 1);
            if (!e.enabled || !e.frame)
                continue;
            std::shared_ptr<Drivers::BaseMessage> frame;
            for (Prepared& p : prepared) {
                if (p.id == e.id && p.source == e.frame)
                    frame = std::move(p.copy);
            }
            if (!frame)
                frame = copyOf(*e.frame);
            const int id = e.id;
            lock.unlock();
            const bool ok = frame && m_send(frame);
            lock.lock();
            Entry* after = find(id);
            if (after == nullptr)
                continue;
            if (!ok) {
                after->refused = true;
                continue;
            }
            ++after->sent;
            if (after->limit > 0 && after->sent >= after->limit)
                after->finished = true;
        }
    }
}

} // namespace GUI::Widgets
