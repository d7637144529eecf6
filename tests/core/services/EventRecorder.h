/*
 * Records the system events published on one EventBus, one text line per delivery, so tests can
 * check both what was published and in what order. The constructor subscribes a formatter for each
 * event type and keeps the handler ids. Each delivery appends under a mutex, events() returns a
 * copy under the same lock, reset() clears the list, and the destructor unsubscribes every id it
 * registered.
 */
#pragma once

#include "infrastructure/events/Events.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Subscribes to the system events of one bus and keeps a readable line per delivery.
class EventRecorder {
public:
    using BusStatus = Infrastructure::Events::BusStatus;

    explicit EventRecorder(std::shared_ptr<Infrastructure::Events::EventBus> bus) : m_bus(std::move(bus))
    {
        using namespace Infrastructure::Events;
        add<BusStatusChangedEvent>([](const BusStatusChangedEvent& e) {
            // Status enums are printed as their integer values, which is why the tests write
            // transitions such as 0->2.
            return "status " + e.busId + " " + std::to_string(static_cast<int>(e.oldStatus)) + "->"
                + std::to_string(static_cast<int>(e.newStatus));
        });
        add<SystemStartedEvent>([](const SystemStartedEvent&) { return std::string("started"); });
        add<SystemShuttingDownEvent>([](const SystemShuttingDownEvent&) { return std::string("shutting down"); });
        add<HardwareDisconnectedEvent>(
            [](const HardwareDisconnectedEvent& e) { return "disconnected " + e.deviceId + " (" + e.reason + ")"; });
        add<ErrorEvent>([](const ErrorEvent& e) {
            return "error " + e.source + ": " + e.message + " (" + std::to_string(e.code) + ")";
        });
        add<MessageReceivedEvent>([](const MessageReceivedEvent& e) {
            std::string bytes;
            for (auto b : e.data)
                bytes += " " + std::to_string(b);
            // After the id and protocol, each data byte is printed in decimal with a leading
            // space; id 256 with byte 0xAA prints "message 256 CAN 170".
            return "message " + std::to_string(e.messageId) + " " + e.protocol + bytes;
        });
        add<ConfigurationChangedEvent>([](const ConfigurationChangedEvent& e) {
            return "config " + e.key + " " + e.oldValue + " " + e.newValue;
        });
    }
    ~EventRecorder()
    {
        for (const auto& id : m_ids)
            m_bus->unsubscribe(id);
    }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    template <typename T, typename F>
    void add(F describe)
    {
        const std::string id = m_bus->generateHandlerId();
        // The handler captures this, so it must not run after the recorder is gone; the
        // destructor's unsubscribe calls remove every handler this method added.
        m_bus->subscribe<T>(id, [this, describe](const T& event) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(describe(event));
        });
        m_ids.push_back(id);
    }

    // Shared ownership keeps the bus alive until the destructor has unsubscribed.
    std::shared_ptr<Infrastructure::Events::EventBus> m_bus;
    std::vector<std::string> m_ids;
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

} // namespace TestSupport
