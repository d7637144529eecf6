/*
 * Tests for CAN-style messages, frame identifiers, devices and the bus enumeration texts.
 * errorText runs an action and returns the text of any std::invalid_argument it throws, or an
 * empty string when nothing is thrown, so each refusal is checked by its exact message and an
 * empty expectation means the input was accepted. The Message tests cover per-protocol length
 * limits on both constructors, the given-length constructor's zero-filled data and current
 * timestamp, the byte-taking constructor's moved-in storage and given time, setData and setLength,
 * frame format, and how copying and moving treat the signal map. The Device tests check name
 * limits and status changes through the log lines that LogCapture records.
 */
#include "core/bus/Device.h"
#include "core/bus/Message.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Core::Bus;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// Only std::invalid_argument is caught; any other exception escapes and fails the test on its own.
std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(MessageLength, LimitPerProtocol)
{
    struct Case {
        Protocol protocol;
        uint16_t largest;
        const char* refusal;
    };
    // CAN and CAN FD allow 64 bytes, LIN 8 and J1939 1785; MCNET, FLEXRAY and the undefined value
    // 42 share the 64-byte limit with a message that names no protocol.
    const Case cases[] = {
        {Protocol::CAN, 64, "CAN message data length cannot exceed 64 bytes"},
        {Protocol::CAN_FD, 64, "CAN FD message data length cannot exceed 64 bytes"},
        {Protocol::LIN, 8, "LIN message data length cannot exceed 8 bytes"},
        {Protocol::J1939, 1785, "J1939 message data length cannot exceed 1785 bytes"},
        {Protocol::MCNET, 64, "Message data length cannot exceed 64 bytes"},
        {Protocol::FLEXRAY, 64, "Message data length cannot exceed 64 bytes"},
        {static_cast<Protocol>(42), 64, "Message data length cannot exceed 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(protocolToString(c.protocol));
        Message atLimit(FrameId(1, false), "m", c.largest, c.protocol);
        EXPECT_EQ(atLimit.length(), c.largest);
        EXPECT_EQ(atLimit.data().size(), c.largest);
        // uint16_t promotes to int here, so largest + 1 is 1786 for J1939 rather than a wrapped
        // value.
        EXPECT_EQ(errorText([&] { Message(FrameId(1, false), "m", c.largest + 1, c.protocol); }), c.refusal);
        // Bytes at hand: the same limit on their count.
        EXPECT_EQ(Message(FrameId(1, false), "m", c.protocol, std::vector<uint8_t>(c.largest, 7), 0).length(), c.largest);
        EXPECT_EQ(errorText([&] { Message(FrameId(1, false), "m", c.protocol, std::vector<uint8_t>(c.largest + 1u), 0); }),
            c.refusal);

        // setLength applies the same limit and leaves the message as it was on refusal.
        Message grown(FrameId(1, false), "m", 1, c.protocol);
        grown.setData({0xAB});
        // A refused length changes nothing: the length stays 1 and the single byte stays 0xAB, as
        // the next two checks show.
        EXPECT_EQ(errorText([&] { grown.setLength(c.largest + 1); }), c.refusal);
        EXPECT_EQ(grown.length(), 1);
        EXPECT_EQ(grown.data(), std::vector<uint8_t>{0xAB});
        // Growing to exactly the limit is accepted and resizes the data to match.
        grown.setLength(c.largest);
        EXPECT_EQ(grown.data().size(), c.largest);
    }
}

TEST(MessageLength, EmptyNameIsReportedBeforeLength)
{
    // 500 bytes would also break the LIN limit of 8, yet the empty name is the error reported, so
    // the name is checked first.
    EXPECT_EQ(errorText([] { Message(FrameId(1, false), "", 500, Protocol::LIN); }), "Message name cannot be empty");
    EXPECT_EQ(errorText([] { Message(FrameId(1, false), "", Protocol::LIN, std::vector<uint8_t>(500), 0); }),
        "Message name cannot be empty");
}

// Worked number: 65541 is 65536 + 5, and a 16-bit cut would leave 5, well inside the J1939 limit,
// so the check must use the full count.
TEST(MessageLength, ByteCountBeyondSixteenBitsIsRefusedNotWrapped)
{
    // 65536 + 5 bytes would read as a length of 5 if the count were cut to the length field.
    EXPECT_EQ(errorText([] { Message(FrameId(1, false), "m", Protocol::J1939, std::vector<uint8_t>(65541), 0); }),
        "J1939 message data length cannot exceed 1785 bytes");
}

TEST(Message, BytesAtHandAreTakenWithTheGivenTime)
{
    std::vector<uint8_t> bytes {0x11, 0x22, 0x33};
    const uint8_t* storage = bytes.data();
    // An extended FrameId gives the extended frame format, and the name may be passed as a
    // string_view.
    const Message m(FrameId(0x18FEF100, true), std::string_view("0x18FEF100"), Protocol::CAN, std::move(bytes), 42);
    EXPECT_EQ(m.timestamp, 42);
    EXPECT_EQ(m.length(), 3);
    EXPECT_EQ(m.data(), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    // Equal data pointers show the vector's own buffer became the message's storage.
    EXPECT_EQ(m.data().data(), storage) << "the bytes are moved in, not copied";
    EXPECT_EQ(m.name(), "0x18FEF100");
    EXPECT_EQ(m.frameFormat(), Message::kFormatExtended);
    EXPECT_EQ(m.protocol(), Protocol::CAN);
    EXPECT_EQ(m.channel, 0);
    EXPECT_EQ(m.direction, 0);
    EXPECT_FALSE(m.remote || m.fd || m.brs || m.esi);
    EXPECT_EQ(m.frameKind, 0);
    EXPECT_TRUE(m.enhancedChecksum);
    EXPECT_TRUE(m.signalsByName.empty());

    // Empty data and a negative time are both taken as given.
    const Message empty(FrameId(0, false), "ErrorFrame", Protocol::CAN, {}, -5);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(empty.data().empty());
    EXPECT_EQ(empty.timestamp, -5);
}

TEST(Message, DefaultsOfNewMessage)
{
    // The timestamp is bracketed by readings taken just before and after construction.
    const int64_t before = Message::currentTimestamp();
    Message m(FrameId(0x123, false), "m", 3, Protocol::CAN);
    const int64_t after = Message::currentTimestamp();
    EXPECT_EQ(m.data(), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(m.channel, 0);
    EXPECT_EQ(m.direction, 0);
    EXPECT_EQ(m.frameFormat(), 0);
    EXPECT_FALSE(m.remote || m.fd || m.brs || m.esi);
    EXPECT_EQ(m.frameKind, 0);
    EXPECT_TRUE(m.enhancedChecksum);
    EXPECT_EQ(m.linBaudRate, 0u);
    EXPECT_EQ(m.cycleTimeMs, 0u);
    EXPECT_TRUE(m.signalsByName.empty());
    EXPECT_GE(m.timestamp, before);
    EXPECT_LE(m.timestamp, after);
    // 100 ns ticks since 1970: any date after 2020 is above 1.5e16.
    EXPECT_GT(m.timestamp, 15'000'000'000'000'000LL);
}

TEST(Message, SetDataAndSetLength)
{
    Message m(FrameId(1, false), "m", 8, Protocol::CAN);
    // Seven bytes against a length of eight is refused and the zeroed data stays.
    EXPECT_EQ(errorText([&] { m.setData(std::vector<uint8_t>(7, 1)); }), "Data size does not match message data length");
    EXPECT_EQ(m.data(), std::vector<uint8_t>(8, 0));
    m.setData(m.data()); // its own bytes: nothing changes

    // Taking bytes over: refused sizes leave both sides as they were.
    std::vector<uint8_t> wrong(7, 1);
    // The refused size is checked before the vector is taken over, so the caller's seven bytes are
    // still there.
    EXPECT_EQ(errorText([&] { m.setData(std::move(wrong)); }), "Data size does not match message data length");
    EXPECT_EQ(wrong, std::vector<uint8_t>(7, 1));
    EXPECT_EQ(m.data(), std::vector<uint8_t>(8, 0));
    std::vector<uint8_t> right {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t* storage = right.data();
    m.setData(std::move(right));
    EXPECT_EQ(m.data(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m.data().data(), storage);
    EXPECT_EQ(m.length(), 8);

    Message s(FrameId(1, false), "m", 3, Protocol::CAN);
    s.setData({0x11, 0x22, 0x33});
    // Shrinking cuts the tail and growing pads with zeros: {0x11, 0x22, 0x33} becomes {0x11,
    // 0x22}, then {0x11, 0x22, 0, 0, 0}.
    s.setLength(2);
    EXPECT_EQ(s.data(), (std::vector<uint8_t>{0x11, 0x22}));
    s.setLength(5);
    EXPECT_EQ(s.data(), (std::vector<uint8_t>{0x11, 0x22, 0, 0, 0}));

    // An empty name is refused and the old name kept.
    EXPECT_EQ(errorText([&] { s.setName(""); }), "Message name cannot be empty");
    EXPECT_EQ(s.name(), "m");
}

TEST(Message, FrameFormatFollowsIdentifier)
{
    Message ext(FrameId(0x18FEF100, true), "e", 8, Protocol::CAN);
    EXPECT_EQ(ext.frameFormat(), Message::kFormatExtended);
    EXPECT_TRUE(ext.extended());

    // Standard form refused for a 29-bit identifier; the message keeps its extended form.
    EXPECT_EQ(errorText([&] { ext.setFrameFormat(Message::kFormatStandard); }), "Standard frame ID exceeds 11-bit limit");
    EXPECT_EQ(ext.frameFormat(), Message::kFormatExtended);

    Message std11(FrameId(0x100, false), "s", 8, Protocol::CAN);
    // Standard to extended is always possible and updates the identifier's extended flag.
    std11.setFrameFormat(Message::kFormatExtended);
    EXPECT_TRUE(std11.frameId().extended);
    // Setting a standard identifier brings the format back to standard, since the format follows
    // the identifier.
    std11.setFrameId(FrameId(0x7FF, false));
    EXPECT_EQ(std11.frameFormat(), Message::kFormatStandard);
}

TEST(Message, CopyIsDeepAndMoveEmptiesSource)
{
    Message source(FrameId(0x42, false), "src", 2, Protocol::CAN);
    source.setData({1, 2});
    source.channel = 3;
    source.fd = true;
    auto a = std::make_shared<Signal>();
    a->name = "a";
    a->factor = 0.5;
    auto b = std::make_shared<Signal>();
    b->name = "b";
    b->valueEntries.push_back({"on", 1, 1, ""});
    source.signalsByName["a"] = a;
    source.signalsByName["b"] = b;

    // Copying gives each signal a new Signal object with the same contents, so the later change of
    // factor in the copy leaves a at 0.5.
    Message copy(source);
    ASSERT_EQ(copy.signalsByName.size(), 2u);
    for (const auto& [name, signal] : source.signalsByName) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(copy.signalsByName.count(name));
        EXPECT_NE(copy.signalsByName[name].get(), signal.get());
        EXPECT_EQ(copy.signalsByName[name]->name, signal->name);
    }
    copy.signalsByName["a"]->factor = 2.0;
    EXPECT_EQ(a->factor, 0.5);
    EXPECT_EQ(copy.signalsByName["b"]->valueEntries.size(), 1u);
    EXPECT_EQ(copy.channel, 3);
    EXPECT_TRUE(copy.fd);
    EXPECT_EQ(copy.timestamp, source.timestamp);

    Message assigned(FrameId(1, false), "other", 0, Protocol::LIN);
    // Copy assignment is deep as well, and assigning a message to itself through a reference keeps
    // both signals.
    assigned = source;
    EXPECT_EQ(assigned.protocol(), Protocol::CAN);
    EXPECT_EQ(assigned.data(), (std::vector<uint8_t>{1, 2}));
    EXPECT_NE(assigned.signalsByName["a"].get(), a.get());
    const Message& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.signalsByName.size(), 2u);

    // Moving hands over the same Signal objects and leaves the source with no name, no data,
    // length 0 and no signals.
    Message moved(std::move(source));
    EXPECT_EQ(moved.signalsByName["a"].get(), a.get()); // moving never copies signals
    EXPECT_EQ(moved.name(), "src");
    EXPECT_TRUE(source.name().empty());
    EXPECT_TRUE(source.data().empty());
    EXPECT_EQ(source.length(), 0);
    EXPECT_TRUE(source.signalsByName.empty());

    Message target(FrameId(1, false), "t", 0, Protocol::CAN);
    // Move assignment empties the moved-from message's signals the same way.
    target = std::move(moved);
    EXPECT_EQ(target.name(), "src");
    EXPECT_EQ(target.data(), (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(moved.signalsByName.empty());
}

// A message without signals holds no map; the empty map still behaves as a map.
TEST(MessageSignals, TheEmptyMapBehavesAsAMap)
{
    // Every lookup on the empty map answers as an empty standard map would, including at()
    // throwing std::out_of_range.
    Message m(FrameId(1, false), "m", 0, Protocol::CAN);
    const Message& view = m;
    EXPECT_TRUE(m.signalsByName.begin() == m.signalsByName.end());
    EXPECT_TRUE(view.signalsByName.begin() == view.signalsByName.end());
    EXPECT_TRUE(m.signalsByName.find("a") == m.signalsByName.end());
    EXPECT_TRUE(view.signalsByName.find("a") == view.signalsByName.end());
    EXPECT_EQ(0u, m.signalsByName.count("a"));
    EXPECT_EQ(0u, m.signalsByName.erase("a"));
    EXPECT_THROW((void)view.signalsByName.at("a"), std::out_of_range);

    auto signal = std::make_shared<Signal>();
    EXPECT_TRUE(m.signalsByName.emplace("a", signal).second);
    // Inserting under an existing key is refused and keeps the first value.
    EXPECT_FALSE(m.signalsByName.insert({"a", nullptr}).second);
    ASSERT_EQ(1u, m.signalsByName.size());
    EXPECT_EQ(signal, m.signalsByName.find("a")->second);
    EXPECT_EQ(signal, view.signalsByName.at("a"));
    std::size_t seen = 0;
    for (const auto& entry : view.signalsByName)
        seen += entry.second == signal ? 1 : 0;
    EXPECT_EQ(1u, seen);
    m.signalsByName.erase(m.signalsByName.find("a"));
    EXPECT_TRUE(m.signalsByName.empty());
    m.signalsByName["b"] = signal;
    m.signalsByName.clear();
    EXPECT_TRUE(m.signalsByName.begin() == m.signalsByName.end());
}

TEST(FrameIdLimits, RangePerWidth)
{
    struct Case {
        uint32_t id;
        bool extended;
        const char* refusal; // empty: accepted
    };
    // 0x7FF is the largest standard identifier and 0x1FFFFFFF the largest extended one; 0x800 is
    // refused as standard but accepted as extended.
    const Case cases[] = {
        {0, false, ""},
        {0x7FF, false, ""},
        {0x800, false, "Standard frame ID exceeds 11-bit limit"},
        {0xFFFFFFFF, false, "Standard frame ID exceeds 11-bit limit"},
        {0x800, true, ""},
        {0x1FFFFFFF, true, ""},
        {0x20000000, true, "Extended frame ID exceeds 29-bit limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(errorText([&] { FrameId(c.id, c.extended); }), c.refusal);
        // isValid agrees with the constructor: valid exactly when the constructor throws nothing.
        EXPECT_EQ(FrameId::isValid(c.id, c.extended), std::string(c.refusal).empty());
    }
}

TEST(BusModelTexts, EnumerationTexts)
{
    EXPECT_EQ(protocolToString(Protocol::CAN_FD), "CAN_FD");
    EXPECT_EQ(protocolToString(Protocol::FLEXRAY), "FLEXRAY");
    // The undefined protocol value 6 reads as "UNKNOWN", while the undefined device type and
    // status read as "Unknown".
    EXPECT_EQ(protocolToString(static_cast<Protocol>(6)), "UNKNOWN");
    EXPECT_EQ(deviceTypeName(static_cast<DeviceType>(12)), "Unknown");
    EXPECT_EQ(deviceTypeName(DeviceType::Simulation), "Simulation");
    EXPECT_EQ(deviceTypeName(DeviceType::IView), "iVIEW");
    EXPECT_EQ(deviceStatusName(static_cast<DeviceStatus>(4)), "Unknown");
}

TEST(Device, NameLimits)
{
    EXPECT_EQ(errorText([] { Device("", DeviceType::Unknown, Protocol::CAN); }), "Device name cannot be empty");
    // 255 characters is the longest accepted name; 256 is refused.
    EXPECT_EQ(errorText([] { Device(std::string(255, 'x'), DeviceType::Unknown, Protocol::CAN); }), "");
    EXPECT_EQ(errorText([] { Device(std::string(256, 'x'), DeviceType::Unknown, Protocol::CAN); }), "Device name too long");
}

TEST(Device, StatusChangesAndSideEffects)
{
    // The capture is created before the device so that the creation line is recorded.
    TestSupport::LogCapture log;
    Device device("PCAN", DeviceType::PeakUsbCan, Protocol::CAN);
    EXPECT_TRUE(log.contains(Level::Debug, "Device created: PCAN Type: PEAK USB CAN Bus: CAN"));
    EXPECT_EQ(device.status(), DeviceStatus::Disconnected);
    EXPECT_EQ(device.bitrate, 500000);
    EXPECT_EQ(device.channel, -1);

    log.reset();
    // Setting the status it already has logs nothing.
    device.setStatus(DeviceStatus::Disconnected);
    EXPECT_TRUE(log.lines().empty());

    device.errors = {"e1"};
    device.statistics.messagesReceived = 7;
    // Connecting clears the error list but keeps the statistics, as the received count of 7 shows.
    device.setStatus(DeviceStatus::Connected);
    EXPECT_TRUE(log.contains(Level::Info, "Device 'PCAN' status changed from Disconnected to Connected"));
    EXPECT_TRUE(device.errors.empty());
    EXPECT_EQ(device.statistics.messagesReceived, 7u);

    log.reset();
    device.setStatus(DeviceStatus::Disconnected);
    // Disconnecting logs the change and then the statistics reset, in that order, and zeroes the
    // counts.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Device 'PCAN' status changed from Connected to Disconnected",
                                                     "Device 'PCAN' statistics reset"}));
    EXPECT_EQ(device.statistics.messagesReceived, 0u);
    EXPECT_EQ(device.deviceStatusName(), "Disconnected");
}
