/*
 * Gives automation its bus operations: sending through a bounded queue served by one worker
 * thread, a history of received frames, named numeric values and a log line. The constructor
 * subscribes onRxFrame to the event bus and starts the worker; sendFrame builds a CAN or LIN frame
 * from the channel text and queues it, and transmitWorker hands queued frames to
 * HardwareHub::transmit. The destructor unsubscribes, sets the stop flag and joins the worker.
 * Transmit queue, history and values each have their own mutex.
 */
#include "core/scripting/PlatformApi.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/logging/LogManager.h"

#include <utility>

namespace Core::Scripting {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

PlatformApi::PlatformApi(std::shared_ptr<Hardware::HardwareHub> hub,
                         std::shared_ptr<Infrastructure::Events::EventBus> eventBus, size_t historyCapacity)
    : m_hub(std::move(hub)), m_eventBus(std::move(eventBus)), m_historyCapacity(historyCapacity == 0 ? 1 : historyCapacity)
{
    if (m_eventBus) {
        m_rxHandlerId = m_eventBus->generateHandlerId();
        m_eventBus->subscribe<Hardware::RxFrameEvent>(
            m_rxHandlerId, [this](const Hardware::RxFrameEvent& event) { onRxFrame(event); });
    }
    // The worker starts only after the handler is subscribed; if the thread cannot start, the
    // handler is removed before the exception leaves.
    try {
        m_worker = std::thread([this] { transmitWorker(); });
    } catch (...) {
        // No destructor runs for a failed constructor: the handler must not outlive it.
        if (m_eventBus) {
            m_eventBus->unsubscribe(m_rxHandlerId);
        }
        throw;
    }
}

PlatformApi::~PlatformApi()
{
    // Unsubscribing first means no received frame reaches the object while the worker is being
    // stopped.
    if (m_eventBus && !m_rxHandlerId.empty()) {
        m_eventBus->unsubscribe(m_rxHandlerId);
        m_rxHandlerId.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_transmitMutex);
        // Setting the flag under the lock keeps the worker from missing the notification between
        // its check and its wait.
        m_stopping = true;
    }
    m_transmitCondition.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::optional<PlatformApi::ChannelRef> PlatformApi::parseChannelId(const std::string& channelId)
{
    // Example: "LIN2" has 3 letters and number 2, giving bus "LIN", index 1; "CAN", "1" and "CAN0"
    // are refused.
    size_t letters = 0;
    while (letters < channelId.size() && isAsciiLetter(channelId[letters])) {
        ++letters;
    }
    if (letters == 0 || letters == channelId.size()) {
        return std::nullopt;
    }
    unsigned number = 0;
    for (size_t i = letters; i < channelId.size(); ++i) {
        const char c = channelId[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
        // Stops long digit runs before they overflow; every such number is out of range anyway.
        if (number > kMaxChannelNumber) {
            return std::nullopt;
        }
    }
    if (number < 1) {
        return std::nullopt;
    }
    // The number is 1 to 256 here, so the 0-based index 0 to 255 fits the byte.
    return ChannelRef{channelId.substr(0, letters), static_cast<uint8_t>(number - 1)};
}

bool PlatformApi::send(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data, uint8_t length)
{
    std::vector<uint8_t> bytes = data;
    // A length of 3 with 8 bytes sends the first 3; a length above the data size sends the data as
    // given. Identifier 0x800 and up goes out extended.
    if (length < bytes.size()) {
        bytes.resize(length);
    }
    return sendFrame(channelId, id, bytes, id > 0x7FF);
}

bool PlatformApi::sendFrame(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data,
                            bool extended)
{
    if (!m_hub) {
        return false;
    }
    const std::optional<ChannelRef> channel = parseChannelId(channelId);
    if (!channel) {
        LogManager::getInstance().warning("PlatformApi::sendFrame 非法 channelId: " + channelId);
        return false;
    }
    if (data.size() > kMaxDataLength) {
        LogManager::getInstance().warning("PlatformApi::sendFrame " + std::to_string(data.size()) +
                                          " data bytes do not fit one frame on " + channelId);
        return false;
    }

    std::shared_ptr<Drivers::BaseMessage> frame;
    // The comparison is case-sensitive: "lin1" builds a CAN frame on index 0.
    if (channel->bus == "LIN") {
        frame = std::make_shared<Drivers::LINMessage>(id, channel->index, data);
    } else {
        auto can = std::make_shared<Drivers::CANMessage>(id, channel->index, data, false);
        can->isExtended = extended;
        frame = std::move(can);
    }

    // A sender faster than the device loses frames here: said, but at most once a second, so
    // that a script sending without pause does not flood the log as well.
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_transmitMutex);
        // With the queue full, the oldest waiting frame goes: the 1025th frame pushes out the
        // first.
        while (m_transmitQueue.size() >= kTransmitQueueCapacity) {
            m_transmitQueue.pop_front();
            ++m_droppedSends;
        }
        m_transmitQueue.push_back(std::move(frame));
        const auto now = std::chrono::steady_clock::now();
        // Dropped frames accumulate until a second has passed since the last warning, and the
        // warning is written after the lock is released.
        if (m_droppedSends > 0 && now >= m_nextDropWarning) {
            dropped = std::exchange(m_droppedSends, 0);
            m_nextDropWarning = now + std::chrono::seconds(1);
        }
    }
    m_transmitCondition.notify_one();
    if (dropped > 0) {
        LogManager::getInstance().warning("PlatformApi::sendFrame the send queue was full: " + std::to_string(dropped) +
                                          " waiting frame(s) dropped");
    }
    // True only means queued; a frame can still be dropped by the full queue or at shutdown, or
    // fail in the hub.
    return true;
}

bool PlatformApi::stopping() const
{
    std::lock_guard<std::mutex> lock(m_transmitMutex);
    return m_stopping;
}

void PlatformApi::transmitWorker()
{
    std::unique_lock<std::mutex> lock(m_transmitMutex);
    for (;;) {
        // The stop flag comes first: frames still waiting at shutdown are dropped.
        if (m_stopping) {
            return;
        }
        if (m_transmitQueue.empty()) {
            // The loop re-checks the stop flag and the queue after every wake, so a spurious wake
            // does no harm.
            m_transmitCondition.wait(lock);
            continue;
        }
        std::shared_ptr<Drivers::BaseMessage> frame = std::move(m_transmitQueue.front());
        m_transmitQueue.pop_front();
        // The lock is released during transmit so senders and the destructor never wait for the
        // driver.
        lock.unlock();
        if (frame && m_hub) {
            // A failure is the hub's to report; automation does not retry.
            m_hub->transmit(frame);
        }
        // The frame is released before the lock is retaken, so the frame is never freed under the
        // lock.
        frame.reset();
        lock.lock();
    }
}

void PlatformApi::onRxFrame(const Hardware::RxFrameEvent& event)
{
    const Drivers::BaseMessage* frame = event.message.get();
    if (!frame) {
        return;
    }
    ReceivedFrame entry;
    entry.id = frame->id;
    entry.channel = frame->channel;
    entry.data = frame->data;
    entry.length = static_cast<uint8_t>(frame->data.size());
    entry.bus = event.bus;
    entry.extended = frame->isExtended;
    entry.remote = frame->isRemote;

    std::lock_guard<std::mutex> lock(m_historyMutex);
    m_history.push_back(std::move(entry));
    // Oldest entries go first once the history exceeds its capacity.
    while (m_history.size() > m_historyCapacity) {
        m_history.pop_front();
    }
}

template <typename Pick>
std::vector<ReceivedFrame> PlatformApi::newestFirst(size_t maxCount, Pick pick)
{
    std::vector<ReceivedFrame> result;
    if (maxCount == 0) {
        return result;
    }
    std::lock_guard<std::mutex> lock(m_historyMutex);
    // Walks from the newest entry and stops after maxCount matches, so the result is newest first.
    for (auto it = m_history.rbegin(); it != m_history.rend() && result.size() < maxCount; ++it) {
        if (pick(*it)) {
            result.push_back(*it);
        }
    }
    return result;
}

std::vector<ReceivedFrame> PlatformApi::receivedFrames(size_t maxCount, const std::string& channelId)
{
    // Empty or unreadable channel text gives no channel reference, and the filter then passes
    // every entry; "CAN1" matches bus "CAN", channel 0.
    const std::optional<ChannelRef> channel =
        channelId.empty() ? std::nullopt : parseChannelId(channelId);
    return newestFirst(maxCount, [&channel](const ReceivedFrame& f) {
        return !channel || (f.bus == channel->bus && f.channel == channel->index);
    });
}

std::vector<ReceivedFrame> PlatformApi::receivedFramesById(uint32_t id, size_t maxCount)
{
    return newestFirst(maxCount, [id](const ReceivedFrame& f) { return f.id == id; });
}

void PlatformApi::setValue(const std::string& name, double value)
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    // A name set again keeps only its latest value.
    m_values[name] = value;
}

bool PlatformApi::getValue(const std::string& name, double& value)
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    const auto it = m_values.find(name);
    if (it == m_values.end()) {
        return false;
    }
    value = it->second;
    return true;
}

void PlatformApi::log(const std::string& text)
{
    LogManager::getInstance().info("[script] " + text);
}

} // namespace Core::Scripting
