#include "gui/widgets/RxSignalFeed.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/RxSignalEvent.h"
#pragma pop_macro("signals")
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/EventBus.h"

#include <QThread>

namespace GUI::Widgets {

RxSignalFeed::RxSignalFeed(QObject* receiver, const std::atomic<bool>& paused, Sink sink)
    : m_target{paused, std::move(sink), receiver->thread(), Infrastructure::Events::EventRelay(receiver)},
      m_guard(std::make_shared<Guard>(&m_target))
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
        guard->deliver([&e](const Target& target) {
            if (target.paused.load())
                return;
            QString message = QString::fromStdString(e.messageName);
            QString signal = QString::fromStdString(e.signalName);
            QString channel = busChannelText(e.bus, e.channel);
            if (QThread::currentThread() == target.thread) {
                target.sink(message, signal, e.value, channel);
                return;
            }
            // The call runs on the page's thread only while the relay is attached, that is while
            // the target lives.
            const Target* at = &target;
            target.relay.post([at, message = std::move(message), signal = std::move(signal), value = e.value,
                       channel = std::move(channel)] { at->sink(message, signal, value, channel); });
        });
    });
}

} // namespace GUI::Widgets
