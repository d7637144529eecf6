#pragma once

#include "core/databases/DatabaseSnapshot.h"
#include "core/databases/J1939Reassembler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Infrastructure::Events {
class EventBus;
}
namespace Core::Hardware {
class RxFrameEvent;
class RxSignalEvent;
}
namespace Core::Services {
class DbcDatabase;
struct DbcMessage;
struct DecodedFrame;
}

namespace Core::Scripting {

// Turns every received frame into decoded signal values: subscribes to RxFrameEvent and
// publishes one RxSignalEvent per signal that the frame carries, for every DBC message that
// describes the frame in a database applying to the frame's channel (two such databases give two
// sets of events). Signals a multiplexed frame does not carry (another multiplexor value) are not
// published. J1939 multi-packet transfers are collected first and then decoded by their
// parameter group. Error frames and remote frames carry no signal values and give no events.
//
// Threads: the frame handler runs on whichever thread publishes the frame (a driver's receive
// thread, the GUI thread for replayed frames) and publishes the signals on that same thread, so
// signal subscribers must be thread-safe or post to their own thread. Each frame takes the
// provider's current database snapshot and holds it until its signals are published; only the
// J1939 reassembler is shared between threads, under `mutex`, which is held for nothing else.
// Destroying the decoder unsubscribes, which waits for handler calls running on other threads.
//
// The values it decodes travel on with the frame (RxFrameEvent::decoded) to the subscribers
// after it, so the message monitor shows them without decoding the frame again.
class SignalDecoder {
public:
    using DatabaseProvider = std::function<std::shared_ptr<const Core::Services::DatabaseSnapshot>()>;

    // A null bus makes a decoder that does nothing. The provider is called once per frame; it
    // may return null (no databases).
    SignalDecoder(std::shared_ptr<Infrastructure::Events::EventBus> eventBus, DatabaseProvider databaseProvider);
    ~SignalDecoder();

    SignalDecoder(const SignalDecoder&) = delete;
    SignalDecoder& operator=(const SignalDecoder&) = delete;

    // Subscribes to received frames; a second call does nothing.
    void start();

private:
    void onFrame(const Core::Hardware::RxFrameEvent& event);
    // Fills `out` with the message's name and publishes it once per signal the data carry. With
    // `record`, also keeps every value there for the frame's other subscribers.
    void publishSignals(Core::Hardware::RxSignalEvent& out, const Core::Services::DbcDatabase& database,
                        const Core::Services::DbcMessage& message, const uint8_t* data, std::size_t size,
                        uint32_t frameId, Core::Services::DecodedFrame* record);

    std::shared_ptr<Infrastructure::Events::EventBus> eventBus;
    DatabaseProvider databaseProvider;
    std::string handlerId;
    std::mutex mutex;
    std::unique_ptr<Core::Services::J1939Reassembler> reassembler;  // created on first use
};

}  // namespace Core::Scripting
