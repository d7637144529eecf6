#pragma once

#include "core/bus/Message.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace GUI::Widgets {

// The messages behind the monitor's rows, in row order: what Save writes and what overwrite rows
// compare new data with. Up to 200,000 are kept, so each is held in about a third of a
// Core::Bus::Message: the fields a log file records, up to eight data bytes in place, and the
// name as an index into a table of the names seen (a bus carries few). Messages come back out
// with every one of those fields as they went in.
//
// GUI thread only.
class KeptFrames {
public:
    std::size_t size() const { return m_frames.size(); }
    bool empty() const { return m_frames.empty(); }

    void push_back(const Core::Bus::Message& message) { m_frames.push_back(pack(message)); }
    void replace(std::size_t index, const Core::Bus::Message& message) { m_frames[index] = pack(message); }
    void dropFront(std::size_t n);
    void clear();

    Core::Bus::Message message(std::size_t index) const;
    std::vector<uint8_t> data(std::size_t index) const;
    Core::Bus::Protocol protocol(std::size_t index) const
    {
        return static_cast<Core::Bus::Protocol>(m_frames[index].protocol);
    }

private:
    struct Frame {
        int64_t timestamp = 0;
        uint32_t id = 0;
        uint32_t linBaudRate = 0;
        uint32_t nameIndex = 0;
        uint16_t length = 0;
        uint8_t channel = 0;
        uint8_t protocol = 0;
        uint8_t frameKind = 0;
        uint8_t flags = 0;
        int8_t direction = 0;
        uint8_t shortData[8] {};
        std::unique_ptr<uint8_t[]> longData;  // only for more than eight bytes
    };

    Frame pack(const Core::Bus::Message& message);

    std::deque<Frame> m_frames;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, uint32_t> m_nameIndex;
};

} // namespace GUI::Widgets
