#pragma once

// Helpers shared by the log file tests: message builders and frame comparison.

#include "core/bus/Message.h"
#include "core/logfiles/LogImport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace LogTest {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;

// 2024-03-05 12:00:00 UTC in message ticks: a whole second, so dates carry the base exactly.
constexpr int64_t kBase = 1709640000LL * 10000000LL;
constexpr int64_t kMicro = 10;          // ticks per microsecond
constexpr int64_t kMilli = 10000;       // ticks per millisecond

// A file to import with the frames it must give and the byte its import must name as damaged.
constexpr uint64_t kIntact = Core::LogFiles::LogImport::kIntact;
struct DamageCase {
    const char* name;
    std::string file;
    std::size_t frames;
    uint64_t damagedAt;
};

inline Message can(uint32_t id, bool extended, std::vector<uint8_t> data, int64_t timestamp, uint8_t channel = 0,
    int32_t direction = 0)
{
    Message m(FrameId(id, extended), "m", static_cast<uint16_t>(data.size()), Protocol::CAN);
    m.setData(data);
    m.timestamp = timestamp;
    m.channel = channel;
    m.direction = direction;
    return m;
}

inline Message remote(uint32_t id, bool extended, uint16_t dlc, int64_t timestamp, uint8_t channel = 0)
{
    Message m(FrameId(id, extended), "m", dlc, Protocol::CAN);
    m.remote = true;
    m.timestamp = timestamp;
    m.channel = channel;
    return m;
}

inline Message canFd(uint32_t id, bool extended, std::vector<uint8_t> data, bool brs, bool esi, int64_t timestamp,
    uint8_t channel = 0, int32_t direction = 0)
{
    Message m = can(id, extended, std::move(data), timestamp, channel, direction);
    m.fd = true;
    m.brs = brs;
    m.esi = esi;
    return m;
}

inline Message errorFrame(std::vector<uint8_t> payload, int64_t timestamp, uint8_t channel = 0)
{
    Message m(FrameId(0, false), "ErrorFrame", static_cast<uint16_t>(payload.size()), Protocol::CAN);
    m.setData(payload);
    m.frameKind = Message::kFrameCanError;
    m.timestamp = timestamp;
    m.channel = channel;
    return m;
}

inline Message lin(uint32_t id, std::vector<uint8_t> data, int32_t kind, int64_t timestamp, uint32_t baud = 0,
    bool enhanced = true, uint8_t channel = 0, int32_t direction = 0)
{
    Message m(FrameId(id, false), "l", static_cast<uint16_t>(data.size()), Protocol::LIN);
    m.setData(data);
    m.frameKind = kind;
    m.timestamp = timestamp;
    m.linBaudRate = baud;
    m.enhancedChecksum = enhanced;
    m.channel = channel;
    m.direction = direction;
    return m;
}

inline std::vector<uint8_t> bytes(std::size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(start + i * 7);
    return v;
}

inline bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The lines of a text log, each without its CR LF.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The fields a log file must carry through a write and a read.
inline void expectSameFrame(const Message& expected, const Message& actual, const std::string& context)
{
    SCOPED_TRACE(context);
    EXPECT_EQ(expected.id(), actual.id());
    EXPECT_EQ(expected.extended(), actual.extended());
    EXPECT_EQ(expected.remote, actual.remote);
    EXPECT_EQ(expected.fd, actual.fd);
    EXPECT_EQ(expected.brs, actual.brs);
    EXPECT_EQ(expected.esi, actual.esi);
    EXPECT_EQ(expected.length(), actual.length());
    EXPECT_EQ(expected.data(), actual.data());
    EXPECT_EQ(expected.channel, actual.channel);
    EXPECT_EQ(expected.frameKind, actual.frameKind);
    EXPECT_EQ(expected.protocol() == Protocol::LIN, actual.protocol() == Protocol::LIN);
}

} // namespace LogTest
