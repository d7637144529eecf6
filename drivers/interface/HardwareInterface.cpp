/*
 * Shared plumbing under every driver: callbacks, status, statistics and error history, each behind
 * its own mutex. Drivers report through the protected helpers (setStatus, countFrame, reportError,
 * dispatchMessage), which update the guarded state first and then call the matching callback under
 * callbackMutex. The statistics and error mutexes are always released before callbackMutex is
 * taken, so neither is ever held while a callback runs.
 */
#include "drivers/interface/HardwareInterface.h"

#include <utility>

namespace Drivers {

HardwareInterface::HardwareInterface(const std::string& id) : interfaceId(id) {}

HardwareInterface::~HardwareInterface() = default;

void HardwareInterface::setMessageCallback(MessageCallback callback)
{
    // Declared before the lock so the replaced function is destroyed when this function returns,
    // after the lock has been released.
    MessageCallback old;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        old = std::exchange(messageCallback, std::move(callback));
    }
    // The old function (and whatever it captured) goes outside the lock.
}

void HardwareInterface::setStatusCallback(StatusCallback callback)
{
    // The same swap as setMessageCallback: the replaced status callback is destroyed only after
    // callbackMutex is released.
    StatusCallback old;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        old = std::exchange(statusCallback, std::move(callback));
    }
}

void HardwareInterface::setErrorCallback(ErrorCallback callback)
{
    ErrorCallback old;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        old = std::exchange(errorCallback, std::move(callback));
    }
}

void HardwareInterface::setStatus(HardwareStatus newStatus)
{
    // exchange returns the previous status, so setting HD_CONNECTED twice in a row calls the
    // callback only once.
    if (status.exchange(newStatus) == newStatus)
        return;
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (statusCallback)
        statusCallback(newStatus, interfaceId);
}

// tx and rx are counted independently, and both may be set; the bytes are added once per call
// either way.
void HardwareInterface::countFrame(bool tx, bool rx, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(statisticsMutex);
    if (tx)
        ++statistics.txCount;
    if (rx)
        ++statistics.rxCount;
    statistics.byteCount += bytes;
    statistics.lastActivity = std::chrono::steady_clock::now();
}

void HardwareInterface::recordError(const HardwareError& error)
{
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        errorHistory.push_back(error);
        // Only the newest kMaxErrorHistory entries are kept: at 101 entries the oldest one is
        // erased.
        if (errorHistory.size() > kMaxErrorHistory)
            errorHistory.erase(errorHistory.begin(),
                               errorHistory.begin() + static_cast<std::ptrdiff_t>(errorHistory.size() - kMaxErrorHistory));
    }
    // The error count is taken under statisticsMutex only after errorMutex is released, so the two
    // leaf locks are never nested.
    std::lock_guard<std::mutex> lock(statisticsMutex);
    ++statistics.errorCount;
}

void HardwareInterface::reportError(const HardwareError& error)
{
    // The error goes into the history and count first, so it is recorded even when no error
    // callback is set.
    recordError(error);
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (errorCallback)
        errorCallback(error);
}

void HardwareInterface::dispatchMessage(const std::shared_ptr<BaseMessage>& frame)
{
    {
        std::lock_guard<std::mutex> lock(statisticsMutex);
        ++statistics.rxCount;
        // A null frame still counts as one received frame, with zero bytes.
        statistics.byteCount += frame ? frame->data.size() : 0;
        statistics.lastActivity = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (messageCallback)
        messageCallback(frame);
}

HardwareStatistics HardwareInterface::baseStatistics()
{
    std::lock_guard<std::mutex> lock(statisticsMutex);
    // Returns a copy, so the caller reads a consistent snapshot without holding the lock.
    return statistics;
}

void HardwareInterface::baseResetStatistics()
{
    std::lock_guard<std::mutex> lock(statisticsMutex);
    statistics.txCount = 0;
    statistics.rxCount = 0;
    statistics.errorCount = 0;
    statistics.byteCount = 0;
    // Resetting also restarts the measuring period; lastActivity starts equal to startTime.
    statistics.startTime = std::chrono::steady_clock::now();
    statistics.lastActivity = statistics.startTime;
}

std::vector<HardwareError> HardwareInterface::baseErrorHistory(size_t count)
{
    std::lock_guard<std::mutex> lock(errorMutex);
    // n is min(count, size), and the newest n entries are returned oldest first: with 5 stored and
    // count 3, entries 2 to 4; count 0 gives an empty vector.
    const size_t n = count < errorHistory.size() ? count : errorHistory.size();
    return std::vector<HardwareError>(errorHistory.end() - static_cast<std::ptrdiff_t>(n), errorHistory.end());
}

} // namespace Drivers
