#pragma once

#include "core/scripting/PlatformApi.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Platform operations that record the frames handed to them instead of queuing them for a hub;
// a channel text that does not parse, or data longer than a frame, is refused as the real ones
// refuse it.
class RecordingPlatform : public Core::Scripting::PlatformApi {
public:
    struct Sent {
        std::string channel;
        uint32_t id;
        std::vector<uint8_t> data;
        bool extended;
    };

    RecordingPlatform() : PlatformApi(nullptr, nullptr, 1) {}

    bool sendFrame(const std::string& channelId, uint32_t id, const std::vector<uint8_t>& data, bool extended) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back({channelId, id, data, extended});
        return parseChannelId(channelId).has_value() && data.size() <= kMaxDataLength;
    }
    std::vector<Sent> sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

} // namespace TestSupport
