#include "gui/widgets/RxSignalFeed.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/RxSignalEvent.h"
#pragma pop_macro("signals")
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/EventBus.h"

#include <QThread>

#include <chrono>

namespace GUI::Widgets {

namespace {

// How long one run of values may keep the page's thread before input and painting get a turn,
// and how many values run between two looks at the clock.
constexpr std::chrono::milliseconds kRunSlice{4};
constexpr std::size_t kValuesPerClockRead = 256;

RxSignalFeed::Names namesOf(const std::string& message, const std::string& signal)
{
    RxSignalFeed::Names names {QString::fromStdString(message), QString::fromStdString(signal), QString()};
    names.key = signalKey(names.message, names.signal);
    return names;
}

} // namespace

RxSignalFeed::Target::Target(const std::atomic<bool>& pausedFlag, Sink sinkCall, BatchEnd batchEndCall,
                             QObject* receiver)
    : paused(pausedFlag), sink(std::move(sinkCall)), batchEnd(std::move(batchEndCall)), thread(receiver->thread()),
      relay(receiver)
{
}

void RxSignalFeed::Target::take(const std::string& message, const std::string& signal, double value,
                                const std::string& bus, int channel)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(intake.mutex);
        auto& ofMessage = intake.nameNumbers[message];
        auto found = ofMessage.find(signal);
        if (found == ofMessage.end()) {
            found = ofMessage.emplace(signal, intake.nameCount++).first;
            intake.newNames.push_back(namesOf(message, signal));
        }
        uint32_t channelNumber = 0;
        while (channelNumber < intake.channelNumbers.size()
               && (intake.channelNumbers[channelNumber].second != channel
                   || intake.channelNumbers[channelNumber].first != bus))
            ++channelNumber;
        if (channelNumber == intake.channelNumbers.size()) {
            intake.channelNumbers.emplace_back(bus, channel);
            intake.newChannels.push_back(busChannelText(bus, channel));
        }
        intake.values.push_back(Value {found->second, channelNumber, value});
        wake = !intake.runPosted;
        intake.runPosted = true;
    }
    // The call runs on the page's thread only while the relay is attached, that is while the
    // target lives.
    if (wake)
        relay.post([this] { run(); });
}

void RxSignalFeed::Target::run()
{
    const auto sliceEnd = std::chrono::steady_clock::now() + kRunSlice;
    std::size_t sinceClockRead = 0;
    bool ran = false;
    for (;;) {
        if (next >= running.size()) {
            running.clear();
            next = 0;
            std::lock_guard<std::mutex> lock(intake.mutex);
            // The emptied vector goes back to the publishers: the two take turns, no allocation.
            running.swap(intake.values);
            for (Names& added : intake.newNames)
                names.push_back(std::move(added));
            intake.newNames.clear();
            for (QString& added : intake.newChannels)
                channels.push_back(std::move(added));
            intake.newChannels.clear();
            intake.runPosted = false;
            if (running.empty())
                break;
        }
        const Value& v = running[next++];
        sink(names[v.names], v.value, channels[v.channel]);
        ran = true;
        if (++sinceClockRead < kValuesPerClockRead)
            continue;
        sinceClockRead = 0;
        if (std::chrono::steady_clock::now() >= sliceEnd) {
            if (next < running.size())
                relay.post([this] { run(); });
            break;
        }
    }
    if (ran && batchEnd)
        batchEnd();
}

RxSignalFeed::RxSignalFeed(QObject* receiver, const std::atomic<bool>& paused, Sink sink, BatchEnd batchEnd)
    : m_target(paused, std::move(sink), std::move(batchEnd), receiver), m_guard(std::make_shared<Guard>(&m_target))
{
}

RxSignalFeed::~RxSignalFeed()
{
    stop();
}

void RxSignalFeed::stop()
{
    m_guard->detach();
    m_target.relay.detach();
    unsubscribe();
}

void RxSignalFeed::unsubscribe()
{
    if (m_eventBus && !m_handlerId.empty()) {
        m_eventBus->unsubscribe(m_handlerId);
        m_handlerId.clear();
    }
}

void RxSignalFeed::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    unsubscribe();
    m_eventBus = std::move(bus);
    if (!m_eventBus || !m_guard->attached())
        return;
    m_handlerId = m_eventBus->generateHandlerId();
    std::shared_ptr<Guard> guard = m_guard;
    m_eventBus->subscribe<Core::Hardware::RxSignalEvent>(m_handlerId, [guard](const Core::Hardware::RxSignalEvent& e) {
        guard->deliver([&e](Target& target) {
            if (target.paused.load())
                return;
            if (QThread::currentThread() == target.thread) {
                target.sink(namesOf(e.messageName, e.signalName), e.value, busChannelText(e.bus, e.channel));
                if (target.batchEnd)
                    target.batchEnd();
                return;
            }
            target.take(e.messageName, e.signalName, e.value, e.bus, e.channel);
        });
    });
}

} // namespace GUI::Widgets
