/*
 * Implements a service whose only state is a started flag: start and stop flip it atomically and
 * log the change, and the destructor stops it. The event bus is only stored.
 */
#include "core/services/MessageService.h"

#include "infrastructure/events/EventBus.h"
#include "infrastructure/logging/LogManager.h"

#include <exception>

namespace Core::Services {

MessageService::MessageService(std::shared_ptr<Infrastructure::Events::EventBus> eventBus)
    : m_eventBus(std::move(eventBus))
{
}

MessageService::~MessageService()
{
    stop();
}

bool MessageService::start()
{
    // exchange makes start idempotent: only the call that turns false into true logs, and a repeat
    // returns true at once.
    if (m_started.exchange(true))
        return true;
    try {
        LogManager::getInstance().info("MessageService started");
        return true;
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Failed to start MessageService: ") + e.what());
        return false;
    }
}

void MessageService::stop()
{
    // Only a call that finds the service started logs, so the destructor's stop after an explicit
    // stop does nothing.
    if (!m_started.exchange(false))
        return;
    try {
        LogManager::getInstance().info("MessageService stopped");
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Failed to stop MessageService: ") + e.what());
    }
}

} // namespace Core::Services
