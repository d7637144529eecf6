#pragma once

#include "infrastructure/events/DeliveryGuard.h"
#include "infrastructure/events/EventRelay.h"

#include <QString>

class QObject;
class QThread;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// The decoded-signal intake of the signal watch and the signal graph: one RxSignalEvent
// subscription whose handler, on the publishing thread, drops the value while the page is
// paused and otherwise hands message, signal (with their signal key), value and channel text
// ("CAN1") to the page's sink on the page's thread (the page emits its `decoded` signal there).
// A value published on the page's own thread (a replay) reaches the sink, and the batch end, at
// once.
//
// Values from a driver thread arrive by the hundred thousand a second (every signal of every
// frame), so they cross in batches: the handler appends a small record (the value and the
// numbers of its names and its channel) to the feed's intake, and the first value after a take
// wakes the page's thread through a relay. There the batch runs in arrival order, in slices of a
// few milliseconds so that input and painting keep their turns, and the page's batch end runs
// after each slice. Names and channel texts become QStrings once, the first time they are seen.
//
// The handler holds a delivery guard, never the page; `stop` (also run by the destructor)
// detaches it, waiting for a delivery under way on another thread, drops the values still
// waiting and then unsubscribes. A page calls `stop` first thing in its destructor.
class RxSignalFeed {
public:
    // A signal's names as the pages use them, made once per signal.
    struct Names {
        QString message;
        QString signal;
        QString key; // signalKey(message, signal)
    };
    using Sink = std::function<void(const Names& names, double value, const QString& channel)>;
    using BatchEnd = std::function<void()>;

    // `receiver` is the page: the relay's wake-ups run on its thread and end with it. `batchEnd`
    // (may be empty) runs on that thread after each run of values from other threads.
    RxSignalFeed(QObject* receiver, const std::atomic<bool>& paused, Sink sink, BatchEnd batchEnd = {});
    ~RxSignalFeed();
    RxSignalFeed(const RxSignalFeed&) = delete;
    RxSignalFeed& operator=(const RxSignalFeed&) = delete;

    // Ends the held subscription, then subscribes on the new bus unless it is null.
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    void stop();

private:
    struct Value {
        uint32_t names;
        uint32_t channel;
        double value;
    };

    // What publisher threads hand over; under its mutex.
    struct Intake {
        std::mutex mutex;
        std::vector<Value> values;
        std::vector<Names> newNames;       // numbered on from those the page's thread has
        std::vector<QString> newChannels;  // likewise
        bool runPosted = false;
        // Publisher side: the numbers given so far.
        std::unordered_map<std::string, std::unordered_map<std::string, uint32_t>> nameNumbers;
        std::vector<std::pair<std::string, int>> channelNumbers; // number = position
        uint32_t nameCount = 0;
    };

    struct Target {
        Target(const std::atomic<bool>& pausedFlag, Sink sinkCall, BatchEnd batchEndCall, QObject* receiver);

        void take(const std::string& message, const std::string& signal, double value, const std::string& bus,
                  int channel);
        void run();

        const std::atomic<bool>& paused;
        Sink sink;
        BatchEnd batchEnd;
        QThread* thread;
        Infrastructure::Events::EventRelay relay;
        Intake intake;
        // The page's thread only: the names and channels numbered so far and the batch being run.
        std::vector<Names> names;
        std::vector<QString> channels;
        std::vector<Value> running;
        std::size_t next = 0;
    };
    using Guard = Infrastructure::Events::DeliveryGuard<Target>;

    void unsubscribe();

    Target m_target;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_handlerId;
    std::shared_ptr<Guard> m_guard;
};

} // namespace GUI::Widgets
