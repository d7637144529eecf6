/*
 * Carries decoded receive signals from the event bus to a receiver object's thread. The bus
 * handler holds only a shared Guard. On the receiver's own thread it calls the sink at once. From
 * any other thread it hands the event to Target::take, which swaps message, signal and channel
 * names for numbers and queues them in a BatchRelay. The relay's handlers copy in newly numbered
 * names, pass each value to the sink, and call the batch-end callback.
 */
#include "gui/widgets/RxSignalFeed.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/RxSignalEvent.h"
#pragma pop_macro("signals")
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/EventBus.h"

#include <QThread>

namespace GUI::Widgets {

namespace {

RxSignalFeed::Names namesOf(const std::string& message, const std::string& signal)
{
    RxSignalFeed::Names names {QString::fromStdString(message), QString::fromStdString(signal), QString()};
    names.key = signalKey(names.message, names.signal);
    return names;
}

} // namespace

// A message is identified by frame ID and name together. Several names under one ID are chained
// through nextWithId from the entry in m_firstWithId. m_last short-cuts a repeat of the previous
// message.
uint32_t RxSignalFeed::SignalNumbers::messageIndex(uint32_t frameId, const std::string& name)
{
    if (m_last != kNone && m_messages[m_last].frameId == frameId && m_messages[m_last].name == name)
        return m_last;
    uint32_t* chain = nullptr;
    const auto first = m_firstWithId.find(frameId);
    if (first != m_firstWithId.end()) {
        for (uint32_t at = first->second;; at = m_messages[at].nextWithId) {
            if (m_messages[at].name == name)
                return m_last = at;
            // The chain's tail is kept so that a new name for this ID is linked after it.
            if (m_messages[at].nextWithId == kNone) {
                chain = &m_messages[at].nextWithId;
                break;
            }
        }
    }
    const auto index = static_cast<uint32_t>(m_messages.size());
    if (chain != nullptr)
        *chain = index;
    else
        m_firstWithId.emplace(frameId, index);
    m_messages.push_back(Message {frameId, name, {}, 0, kNone});
    return m_last = index;
}

uint32_t RxSignalFeed::SignalNumbers::number(uint32_t frameId, const std::string& message, const std::string& signal)
{
    Message& of = m_messages[messageIndex(frameId, message)];
    const std::size_t count = of.known.size();
    // From where the signal is expected, once round: a multiplexed message skips some.
    for (std::size_t step = 0; step < count; ++step) {
        std::size_t at = of.expected + step;
        if (at >= count)
            at -= count;
        if (of.known[at].first == signal) {
            of.expected = at + 1 < count ? at + 1 : 0;
            return of.known[at].second;
        }
    }
    // Numbers run on across all messages, and names are queued in the order numbers are handed
    // out, so appending them keeps a vector index equal to the number.
    const uint32_t number = m_count++;
    of.known.emplace_back(signal, number);
    of.expected = 0;
    m_added.push_back(namesOf(message, signal));
    m_added.back().number = number;
    return number;
}

void RxSignalFeed::SignalNumbers::takeAdded(std::vector<Names>& names)
{
    for (Names& added : m_added)
        names.push_back(std::move(added));
    m_added.clear();
}

RxSignalFeed::Target::Target(const std::atomic<bool>& pausedFlag, Sink sinkCall, BatchEnd batchEndCall,
                             QObject* receiver)
    : paused(pausedFlag), sink(std::move(sinkCall)), batchEnd(std::move(batchEndCall)), thread(receiver->thread()),
      relay(receiver, BatchRelay<Value>::Handlers {
                          [this] {
                              // Each Value carries only indexes into names and channels, so the
                              // names and channel texts numbered since the last batch are copied
                              // in here.
                              signalNumbers.takeAdded(names);
                              channelNumbers.copyNewTexts(channels);
                          },
                          [this](const Value& v) { sink(names[v.names], v.value, channels[v.channel]); },
                          [this] {
                              if (batchEnd)
                                  batchEnd();
                          }})
{
}

void RxSignalFeed::Target::take(const Core::Hardware::RxSignalEvent& e)
{
    // Numbering runs in the callback handed to add, so only two numbers and the value are queued,
    // not the strings.
    relay.add([&](std::vector<Value>& values) {
        values.push_back(Value {signalNumbers.number(e.frameId, e.messageName, e.signalName),
                                channelNumbers.number(e.bus, e.channel), e.value});
    });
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
    // setEventBus subscribes only while the guard is attached, so detaching it also keeps a later
    // setEventBus from subscribing again.
    m_guard->detach();
    m_target.relay.detach();
    unsubscribe();
}

void RxSignalFeed::unsubscribe()
{
    // The handler ID is cleared so that a second call, such as stop followed by the destructor,
    // does nothing.
    if (m_eventBus && !m_handlerId.empty()) {
        m_eventBus->unsubscribe(m_handlerId);
        m_handlerId.clear();
    }
}

void RxSignalFeed::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    // Any subscription on the previous bus is dropped first, and a null bus only unsubscribes.
    unsubscribe();
    m_eventBus = std::move(bus);
    if (!m_eventBus || !m_guard->attached())
        return;
    m_handlerId = m_eventBus->generateHandlerId();
    // The handler captures the shared Guard, not the feed, so it holds no pointer to the Target
    // itself.
    std::shared_ptr<Guard> guard = m_guard;
    m_eventBus->subscribe<Core::Hardware::RxSignalEvent>(m_handlerId, [guard](const Core::Hardware::RxSignalEvent& e) {
        guard->deliver([&e](Target& target) {
            // Events that arrive while paused are dropped, not queued.
            if (target.paused.load())
                return;
            // On the receiver's own thread, names are built afresh and looked up in the thread's
            // own channel table, and each event ends its own batch.
            if (QThread::currentThread() == target.thread) {
                target.sink(namesOf(e.messageName, e.signalName), e.value,
                            target.ownThreadChannels.text(e.bus, e.channel));
                if (target.batchEnd)
                    target.batchEnd();
                return;
            }
            target.take(e);
        });
    });
}

} // namespace GUI::Widgets
