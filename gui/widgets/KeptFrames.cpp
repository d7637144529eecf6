/*
 * Packs each bus message into a compact Frame and unpacks it again. pack interns the name in
 * m_names and m_nameIndex, so a frame stores only a uint32_t index. It folds the boolean
 * attributes into one flag byte and keeps up to eight data bytes inline, using a heap buffer only
 * for longer payloads. message and data reverse this. The name table only grows until clear, so
 * the indices held by kept frames stay valid across dropFront and replace.
 */
#include "gui/widgets/KeptFrames.h"

#include <cstring>

namespace GUI::Widgets {

using Core::Bus::Message;

namespace {

// One bit in Frame::flags for each boolean of a Message, so all six fit in one byte.
enum Flag : uint8_t {
    kExtended = 0x01,
    kRemote = 0x02,
    kFd = 0x04,
    kBrs = 0x08,
    kEsi = 0x10,
    kEnhancedChecksum = 0x20,
};

} // namespace

KeptFrames::Frame KeptFrames::pack(const Message& message)
{
    Frame frame;
    frame.timestamp = message.timestamp;
    frame.id = message.id();
    frame.linBaudRate = message.linBaudRate;
    // A name not seen before is appended to m_names and its position is recorded, so
    // m_names[index] always matches the map entry.
    auto known = m_nameIndex.find(message.name());
    if (known == m_nameIndex.end()) {
        known = m_nameIndex.emplace(message.name(), static_cast<uint32_t>(m_names.size())).first;
        m_names.push_back(message.name());
    }
    frame.nameIndex = known->second;
    frame.length = message.length();
    frame.channel = message.channel;
    frame.protocol = static_cast<uint8_t>(message.protocol());
    frame.frameKind = static_cast<uint8_t>(message.frameKind);
    frame.direction = static_cast<int8_t>(message.direction);
    frame.flags = static_cast<uint8_t>((message.extended() ? kExtended : 0) | (message.remote ? kRemote : 0)
                                       | (message.fd ? kFd : 0) | (message.brs ? kBrs : 0)
                                       | (message.esi ? kEsi : 0)
                                       | (message.enhancedChecksum ? kEnhancedChecksum : 0));
    const std::vector<uint8_t>& data = message.data();
    // A payload of eight bytes or fewer, such as a classic CAN frame, stays in shortData. A
    // 64-byte payload gets a 64-byte heap buffer instead.
    if (data.size() <= sizeof frame.shortData) {
        if (!data.empty())
            std::memcpy(frame.shortData, data.data(), data.size());
    } else {
        frame.longData = std::make_unique<uint8_t[]>(data.size());
        std::memcpy(frame.longData.get(), data.data(), data.size());
    }
    return frame;
}

void KeptFrames::dropFront(std::size_t n)
{
    // Asking for more frames than are kept drops them all.
    n = std::min(n, m_frames.size());
    m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<std::ptrdiff_t>(n));
}

void KeptFrames::clear()
{
    m_frames.clear();
    // Asks the deque to release its blocks after holding up to 200,000 frames. Names are cleared
    // only here, because kept frames hold indices into them.
    m_frames.shrink_to_fit();
    m_names.clear();
    m_nameIndex.clear();
}

std::vector<uint8_t> KeptFrames::data(std::size_t index) const
{
    const Frame& frame = m_frames[index];
    // longData is set exactly when the payload outgrew shortData, so its presence picks the
    // source. frame.length bytes are copied out.
    const uint8_t* bytes = frame.longData ? frame.longData.get() : frame.shortData;
    return std::vector<uint8_t>(bytes, bytes + frame.length);
}

Message KeptFrames::message(std::size_t index) const
{
    const Frame& frame = m_frames[index];
    // The extended bit goes back into the FrameId, and the name comes back through its table
    // index.
    Message message(Core::Bus::FrameId(frame.id, (frame.flags & kExtended) != 0), m_names[frame.nameIndex],
                    static_cast<Core::Bus::Protocol>(frame.protocol), data(index), frame.timestamp);
    message.linBaudRate = frame.linBaudRate;
    message.channel = frame.channel;
    message.frameKind = frame.frameKind;
    message.direction = frame.direction;
    message.remote = (frame.flags & kRemote) != 0;
    message.fd = (frame.flags & kFd) != 0;
    message.brs = (frame.flags & kBrs) != 0;
    message.esi = (frame.flags & kEsi) != 0;
    message.enhancedChecksum = (frame.flags & kEnhancedChecksum) != 0;
    return message;
}

} // namespace GUI::Widgets
