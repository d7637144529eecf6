#pragma once

#include "infrastructure/events/DeliveryGuard.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// The decoded-signal intake of the signal watch and the signal graph: one RxSignalEvent
// subscription whose handler, on the publishing thread, drops the value while the page is
// paused and otherwise hands message, signal, value and channel text ("CAN1") to the page's sink
// (the page emits its queued `decoded` signal there).
//
// The handler holds a delivery guard, never the page; `stop` (also run by the destructor)
// detaches it, waiting for a delivery under way on another thread, and then unsubscribes. A page
// calls `stop` first thing in its destructor.
class RxSignalFeed {
public:
    using Sink = std::function<void(const QString& message, const QString& signal, double value, const QString& channel)>;

    RxSignalFeed(const std::atomic<bool>& paused, Sink sink);
    ~RxSignalFeed();
    RxSignalFeed(const RxSignalFeed&) = delete;
    RxSignalFeed& operator=(const RxSignalFeed&) = delete;

    // Ends the held subscription, then subscribes on the new bus unless it is null.
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    void stop();

private:
    struct Target {
        const std::atomic<bool>& paused;
        Sink sink;
    };
    using Guard = Infrastructure::Events::DeliveryGuard<const Target>;

    void unsubscribe();

    Target m_target;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_handlerId;
    std::shared_ptr<Guard> m_guard;
};

} // namespace GUI::Widgets
