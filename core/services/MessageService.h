#pragma once

#include <atomic>
#include <memory>

namespace Infrastructure::Events {
class EventBus;
} // namespace Infrastructure::Events

namespace Core::Services {

// A workspace service on the application service's event bus that carries only its life cycle.
class MessageService {
public:
    explicit MessageService(std::shared_ptr<Infrastructure::Events::EventBus> eventBus);
    ~MessageService();
    MessageService(const MessageService&) = delete;
    MessageService& operator=(const MessageService&) = delete;

    bool start();
    void stop();
    bool isStarted() const noexcept { return m_started.load(); }
    std::shared_ptr<Infrastructure::Events::EventBus> eventBus() const { return m_eventBus; }

private:
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::atomic<bool> m_started{false};
};

} // namespace Core::Services
