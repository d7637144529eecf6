#pragma once

// The emulated PEAK LIN hardware: PLIN-USB channels on one LIN bus, PLIN-API clients connected
// to them, and nodes outside the host (a master sending headers, slaves answering them). A
// header on the bus is answered by the master that publishes with it, else by a slave channel
// whose frame table publishes the identifier with its response enabled, else by an outside
// responder; the frame then reaches the receive queue of every client connected to an
// initialised channel, as publisher where that channel sent the response, as subscriber
// elsewhere, and with error flags for a missing response or a wrong checksum.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace PlinStandin {

// The records as PLIN-API lays them out.
struct Msg {
    uint8_t frameId;
    uint8_t length;
    int32_t direction;
    int32_t checksumType;
    uint8_t data[8];
    uint8_t checksum;
};
struct RcvMsg {
    int32_t type;
    uint8_t frameId;
    uint8_t length;
    int32_t direction;
    int32_t checksumType;
    uint8_t data[8];
    uint8_t checksum;
    int32_t errorFlags;
    uint64_t timeStamp;
    uint16_t hardware;
};
struct FrameEntry {
    uint8_t frameId;
    uint8_t length;
    int32_t direction;
    int32_t checksumType;
    uint16_t flags;
    uint8_t initialData[8];
};
struct Version {
    int16_t major;
    int16_t minor;
    int16_t revision;
    int16_t build;
};
static_assert(sizeof(Msg) == 24 && sizeof(RcvMsg) == 48 && sizeof(FrameEntry) == 24 && sizeof(Version) == 8,
              "PLIN-API records");

// Error codes; 0 is success.
namespace Error {
constexpr uint32_t Ok = 0;
constexpr uint32_t RcvQueueEmpty = 3;
constexpr uint32_t IllegalChecksumType = 4;
constexpr uint32_t IllegalHardware = 5;
constexpr uint32_t IllegalClient = 6;
constexpr uint32_t WrongParameterType = 7;
constexpr uint32_t WrongParameterValue = 8;
constexpr uint32_t IllegalDirection = 9;
constexpr uint32_t IllegalLength = 10;
constexpr uint32_t IllegalBaudrate = 11;
constexpr uint32_t IllegalFrameId = 12;
constexpr uint32_t BufferInsufficient = 13;
constexpr uint32_t NotMaster = 14;
constexpr uint32_t OutOfResource = 1001;
} // namespace Error

// English text of an error code, or null.
const char* errorText(uint32_t code);

namespace Direction {
constexpr int32_t Disabled = 0;
constexpr int32_t Publisher = 1;
constexpr int32_t Subscriber = 2;
constexpr int32_t SubscriberAutoLength = 3;
} // namespace Direction

namespace ChecksumType {
constexpr int32_t Classic = 1;
constexpr int32_t Enhanced = 2;
constexpr int32_t Automatic = 3;
} // namespace ChecksumType

namespace ErrorFlag {
constexpr int32_t SlaveNotResponding = 0x08;
constexpr int32_t Timeout = 0x10;
constexpr int32_t Checksum = 0x20;
} // namespace ErrorFlag

constexpr uint8_t kModeSlave = 1;
constexpr uint8_t kModeMaster = 2;
constexpr uint16_t kResponseEnabled = 0x1;

// The protected identifier of a frame identifier (0 to 63): two parity bits on top.
uint8_t protectedId(uint8_t id);
// The LIN checksum over the data, with the protected identifier for the enhanced one.
uint8_t checksum(bool enhanced, uint8_t pid, const uint8_t* data, uint8_t length);

struct Hardware {
    uint16_t handle = 0;
    uint8_t mode = 0;
    uint16_t baud = 0;
    FrameEntry table[64] = {};
};

struct Client {
    std::string name;
    std::set<uint16_t> hardware;
    uint64_t filter = ~0ULL;
    std::deque<RcvMsg> queue;
};

struct Responder {
    std::vector<uint8_t> data;
    bool classic = false;
};

class World {
public:
    static World& get();

    void reset(uint32_t hardwareCount);
    Hardware* hardwareLocked(uint16_t handle);
    Client* clientLocked(uint8_t handle);
    // The header of `id` on the bus, from `master` (null: a master outside the host) with the
    // master's message when it publishes the response itself.
    void frameLocked(uint8_t id, const Hardware* master, const Msg* masterMsg);
    // Puts a message into the queue of every client of the hardware whose filter passes it.
    void deliverLocked(const Hardware& hardware, const RcvMsg& message);
    uint64_t nowUs() const;

    std::vector<Hardware> hardware;
    std::map<uint8_t, Client> clients;
    std::map<uint8_t, Responder> responders;
    std::mutex mutex;

private:
    World() { reset(1); }
};

} // namespace PlinStandin
