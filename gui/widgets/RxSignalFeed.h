#pragma once

#include "gui/widgets/SignalBatchRelay.h"
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/DeliveryGuard.h"

#include <QString>

class QObject;
class QThread;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Infrastructure::Events {
class EventBus;
}

namespace Core::Hardware {
class RxSignalEvent;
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
    // A signal's names as the pages use them, made once per signal. `number` counts the feed's
    // signals from 0 in the order they first arrived from another thread, so that a page can
    // keep what it holds per signal in a list instead of looking its key up per value; a value
    // published on the page's own thread comes with kUnnumbered.
    static constexpr uint32_t kUnnumbered = 0xFFFFFFFFu;
    struct Names {
        QString message;
        QString signal;
        QString key; // signalKey(message, signal)
        uint32_t number = kUnnumbered;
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

    // Numbers signals on the publishing side, under the relay's lock. Every value would otherwise
    // hash two strings: instead the message is found by its frame identifier (the one before
    // nearly always: a frame's signals come one after the other) and a signal by comparing its
    // name with the one that followed the previous signal of its message last time (signals
    // come in the same order frame after frame).
    class SignalNumbers {
    public:
        uint32_t number(uint32_t frameId, const std::string& message, const std::string& signal);
        // Moves the names of new signals to the end of `names` (the page's list, by number).
        void takeAdded(std::vector<Names>& names);

    private:
        struct Message {
            uint32_t frameId;
            std::string name;
            std::vector<std::pair<std::string, uint32_t>> known; // its signals, in order of first arrival
            std::size_t expected = 0;                                // where the next one is looked for first
            uint32_t nextWithId;                                      // another message of this frame id, or none
        };
        static constexpr uint32_t kNone = 0xFFFFFFFFu;

        uint32_t messageIndex(uint32_t frameId, const std::string& name);

        std::vector<Message> m_messages;
        std::unordered_map<uint32_t, uint32_t> m_firstWithId;
        uint32_t m_last = kNone;
        uint32_t m_count = 0;
        std::vector<Names> m_added;
    };

    struct Target {
        Target(const std::atomic<bool>& pausedFlag, Sink sinkCall, BatchEnd batchEndCall, QObject* receiver);

        void take(const Core::Hardware::RxSignalEvent& e);

        const std::atomic<bool>& paused;
        Sink sink;
        BatchEnd batchEnd;
        QThread* thread;
        // Publisher side, under the relay's lock.
        SignalNumbers signalNumbers;
        BusChannels channelNumbers;
        // The page's thread only: the names and channel texts numbered so far, and the channels of
        // values published on that thread.
        std::vector<Names> names;
        std::vector<QString> channels;
        BusChannels ownThreadChannels;
        BatchRelay<Value> relay;
    };
    using Guard = Infrastructure::Events::DeliveryGuard<Target>;

    void unsubscribe();

    Target m_target;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_handlerId;
    std::shared_ptr<Guard> m_guard;
};

} // namespace GUI::Widgets
