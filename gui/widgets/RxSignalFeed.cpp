#include "gui/widgets/RxSignalFeed.h"

#pragma push_macro("signals")
#undef signals
#include "core/hardware/RxSignalEvent.h"
#pragma pop_macro("signals")
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/EventBus.h"

namespace GUI::Widgets {

RxSignalFeed::RxSignalFeed(const std::atomic<bool>& paused, Sink sink)
    : m_target{paused, std::move(sink)}, m_guard(std::make_shared<Guard>(&m_target))
{
}

RxSignalFeed::~RxSignalFeed()
{
    stop();
}

void RxSignalFeed::stop()
{
    m_guard->detach();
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
            target.sink(QString::fromStdString(e.messageName), QString::fromStdString(e.signalName), e.value,
                        busChannelText(e.bus, e.channel));
        });
    });
}

} // namespace GUI::Widgets
