/*
 * Declares the concrete events published on the EventBus. Each class derives from TypedEvent of
 * itself, so a subscriber to one class receives only events of exactly that class. The events are
 * plain value carriers: constructors take strings and byte vectors by value and move them into
 * public fields, so a publisher passing temporaries copies nothing.
 */
#pragma once

#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogLevel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Infrastructure::Events {

// Status of the bus core.
enum class BusStatus : std::int32_t {
    // Each value is numbered explicitly, and the numbers do not follow a lifecycle order:
    // Uninitialized is 4, after Error.
    Idle = 0,
    Initializing = 1,
    Receiving = 2,
    Error = 3,
    Uninitialized = 4,
};

// Carries no fields, so a subscriber learns only that it happened and, from the inherited
// timestamp, when.
class SystemStartedEvent : public TypedEvent<SystemStartedEvent> {
};

class SystemShuttingDownEvent : public TypedEvent<SystemShuttingDownEvent> {
};

class LogEvent : public TypedEvent<LogEvent> {
public:
    LogEvent(Logging::LogLevel level, std::string message, std::string source)
        : level(level), message(std::move(message)), source(std::move(source))
    {
    }

    Logging::LogLevel level;
    std::string message;
    std::string source;
};

class ConfigurationChangedEvent : public TypedEvent<ConfigurationChangedEvent> {
public:
    ConfigurationChangedEvent(std::string key, std::string oldValue, std::string newValue)
        : key(std::move(key)), oldValue(std::move(oldValue)), newValue(std::move(newValue))
    {
    }

    std::string key;
    std::string oldValue;
    std::string newValue;
};

class ErrorEvent : public TypedEvent<ErrorEvent> {
public:
    ErrorEvent(std::string message, std::string source, std::int32_t code)
        : message(std::move(message)), source(std::move(source)), code(code)
    {
    }

    std::string message;
    std::string source;
    std::int32_t code;
};

class BusStatusChangedEvent : public TypedEvent<BusStatusChangedEvent> {
public:
    BusStatusChangedEvent(std::string busId, BusStatus oldStatus, BusStatus newStatus)
        : busId(std::move(busId)), oldStatus(oldStatus), newStatus(newStatus)
    {
    }

    std::string busId;
    BusStatus oldStatus;
    BusStatus newStatus;
};

class HardwareDisconnectedEvent : public TypedEvent<HardwareDisconnectedEvent> {
public:
    HardwareDisconnectedEvent(std::string deviceId, std::string reason)
        : deviceId(std::move(deviceId)), reason(std::move(reason))
    {
    }

    std::string deviceId;
    std::string reason;
};

class MessageReceivedEvent : public TypedEvent<MessageReceivedEvent> {
public:
    // Passing an rvalue vector hands its buffer to the event without copying the frame's bytes.
    MessageReceivedEvent(std::uint32_t messageId, std::vector<std::uint8_t> data, std::string protocol)
        : messageId(messageId), data(std::move(data)), protocol(std::move(protocol))
    {
    }

    std::uint32_t messageId;
    std::vector<std::uint8_t> data;
    std::string protocol;
};

} // namespace Infrastructure::Events
