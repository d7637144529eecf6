#pragma once

#include <cstdint>
#include <vector>

namespace Core::Hardware {

// One decoded CAN error report, whichever form the interface delivered it in, with an
// 8-byte payload encoding of its own (stored as the data of error rows and in TRC files).
struct CanErrorInfo {
    // errorCode values
    static constexpr uint8_t kErrorNone = 0;
    static constexpr uint8_t kErrorStuff = 1;
    static constexpr uint8_t kErrorForm = 2;
    static constexpr uint8_t kErrorAck = 3;
    static constexpr uint8_t kErrorBitRecessive = 4;
    static constexpr uint8_t kErrorBitDominant = 5;
    static constexpr uint8_t kErrorCrc = 6;
    static constexpr uint8_t kErrorOther = 7;

    // errorState values
    static constexpr uint8_t kStateActive = 0;
    static constexpr uint8_t kStateWarning = 1;
    static constexpr uint8_t kStatePassive = 2;
    static constexpr uint8_t kStateBusOff = 3;
    static constexpr uint8_t kStateUnknown = 255;

    // errorFlags bits: one per error kind, bit (code - 1)
    static constexpr uint8_t kFlagStuff = 0x01;
    static constexpr uint8_t kFlagForm = 0x02;
    static constexpr uint8_t kFlagAck = 0x04;
    static constexpr uint8_t kFlagBitRecessive = 0x08;
    static constexpr uint8_t kFlagBitDominant = 0x10;
    static constexpr uint8_t kFlagCrc = 0x20;
    static constexpr uint8_t kFlagOther = 0x40;

    static constexpr std::size_t kPayloadSize = 8;

    uint8_t errorCode = kErrorNone;
    uint8_t errorState = kStateUnknown;
    uint8_t txErrorCount = 0;
    uint8_t rxErrorCount = 0;
    bool countersValid = false;
    bool stateReported = false;
    // Number of error frames the report stands for; 0 is a pure status report.
    uint16_t errorFrameCount = 1;
    uint8_t errorFlags = 0;

    // Decodes a received error frame: the adapter's 8-byte report (identifier 0) or the
    // 4-byte counter form whose identifier is the error kind (1, 2, 4, 8). Anything else
    // gives the defaults.
    static CanErrorInfo fromDeviceStatus(uint32_t frameId, const std::vector<uint8_t>& data);
    // Reads the 8-byte payload written by encode; any other length gives the defaults.
    static CanErrorInfo decode(const std::vector<uint8_t>& payload);
    std::vector<uint8_t> encode() const;

    bool operator==(const CanErrorInfo& other) const noexcept;
    bool operator!=(const CanErrorInfo& other) const noexcept { return !(*this == other); }
};

} // namespace Core::Hardware
