#pragma once

#include "infrastructure/events/DeliveryGuard.h"
#include "infrastructure/events/EventRelay.h"

#include <QString>

class QObject;
class QThread;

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
// on the page's thread (the page emits its `decoded` signal there). A value published on the
// page's own thread (a replay) reaches the sink at once; values from a driver thread wait in a
// relay that wakes the page's thread once per batch rather than once per value, in order.
//
// The handler holds a delivery guard, never the page; `stop` (also run by the destructor)
// detaches it, waiting for a delivery under way on another thread, drops the values still
// waiting and then unsubscribes. A page calls `stop` first thing in its destructor.
class RxSignalFeed {
public:
    using Sink = std::function<void(const QString& message, const QString& signal, double value, const QString& channel)>;

    // `receiver` is the page: the relay's wake-ups run on its thread and end with it.
    RxSignalFeed(QObject* receiver, const std::atomic<bool>& paused, Sink sink);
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
        QThread* thread;
        mutable Infrastructure::Events::EventRelay relay; // posting changes only its queue
    };
    using Guard = Infrastructure::Events::DeliveryGuard<const Target>;

    void unsubscribe();

    Target m_target;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_handlerId;
    std::shared_ptr<Guard> m_guard;
};

} // namespace GUI::Widgets
