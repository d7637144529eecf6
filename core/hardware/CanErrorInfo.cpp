/*
 * Turns the interface's error frames into CanErrorInfo, and packs a CanErrorInfo into its own
 * 8-byte payload and reads it back. fromDeviceStatus accepts two device forms. One is the full
 * 8-byte report with identifier 0, which carries the device's own state. The other is a 4-byte
 * counter report whose identifier names the error kind and whose state is worked out from the
 * counters. encode writes every field and decode reads each one back, so a stored report compares
 * equal to the report it came from.
 */
#include "core/hardware/CanErrorInfo.h"

#include <algorithm>

namespace Core::Hardware {

namespace {

// Only the identifiers 1, 2, 4 and 8 name a kind; any other identifier gives kErrorNone, and so no
// flag bit.
uint8_t codeForStatusIdentifier(uint32_t frameId)
{
    switch (frameId) {
    case 1: return CanErrorInfo::kErrorBitRecessive;
    case 2: return CanErrorInfo::kErrorForm;
    case 4: return CanErrorInfo::kErrorStuff;
    case 8: return CanErrorInfo::kErrorOther;
    default: return CanErrorInfo::kErrorNone;
    }
}

// The larger counter decides: tec 100 and rec 20 give 100, so Warning, while 128 or more gives
// Passive; bus off is never derived here.
uint8_t stateFromCounters(uint8_t tec, uint8_t rec)
{
    const uint8_t larger = std::max(tec, rec);
    if (larger >= 128)
        return CanErrorInfo::kStatePassive;
    if (larger >= 96)
        return CanErrorInfo::kStateWarning;
    return CanErrorInfo::kStateActive;
}

} // namespace

CanErrorInfo CanErrorInfo::fromDeviceStatus(uint32_t frameId, const std::vector<uint8_t>& data)
{
    CanErrorInfo info;
    if (frameId == 0 && data.size() == 8) {
        info.errorCode = data[0];
        info.errorState = data[1];
        info.txErrorCount = data[2];
        info.rxErrorCount = data[3];
        // Little-endian: the bytes 0x03 and 0x01 give 259 error frames.
        info.errorFrameCount = static_cast<uint16_t>(data[4] | (data[5] << 8));
        // Bits 0-6 are the seven error kinds; 0x40 ("other error") counts, so a report of
        // acknowledgment and other errors is never taken as acknowledgment-only.
        info.errorFlags = static_cast<uint8_t>(data[6] & 0x7F);
        info.countersValid = true;
        info.stateReported = true;
        return info;
    }
    if (data.size() == 4) {
        info.errorCode = codeForStatusIdentifier(frameId);
        // Sets the kind's bit (code - 1): identifier 1 gives kErrorBitRecessive (4), so 1 << 3 =
        // 0x08, which is kFlagBitRecessive. errorFrameCount keeps its default of 1.
        info.errorFlags = info.errorCode == kErrorNone ? 0 : static_cast<uint8_t>(1u << (info.errorCode - 1));
        info.txErrorCount = data[3];
        // The counter form carries the receive count before the transmit count, the reverse of the
        // 8-byte report.
        info.rxErrorCount = data[2];
        info.countersValid = true;
        // stateReported stays false in this form, so the derived state is never taken for one the
        // device reported itself.
        info.errorState = stateFromCounters(info.txErrorCount, info.rxErrorCount);
    }
    return info;
}

CanErrorInfo CanErrorInfo::decode(const std::vector<uint8_t>& payload)
{
    CanErrorInfo info;
    if (payload.size() != kPayloadSize)
        return info;
    info.errorCode = payload[0];
    info.errorState = payload[1];
    info.txErrorCount = payload[2];
    info.rxErrorCount = payload[3];
    info.errorFrameCount = static_cast<uint16_t>(payload[4] | (payload[5] << 8));
    info.errorFlags = payload[6];
    info.countersValid = (payload[7] & 0x01) != 0;
    info.stateReported = (payload[7] & 0x02) != 0;
    return info;
}

std::vector<uint8_t> CanErrorInfo::encode() const
{
    return {errorCode,
            errorState,
            txErrorCount,
            rxErrorCount,
            static_cast<uint8_t>(errorFrameCount & 0xFF),
            static_cast<uint8_t>(errorFrameCount >> 8),
            errorFlags,
            static_cast<uint8_t>((countersValid ? 0x01 : 0) | (stateReported ? 0x02 : 0))};
}

bool CanErrorInfo::operator==(const CanErrorInfo& other) const noexcept
{
    return errorCode == other.errorCode && errorState == other.errorState && txErrorCount == other.txErrorCount
        && rxErrorCount == other.rxErrorCount && countersValid == other.countersValid
        && stateReported == other.stateReported && errorFrameCount == other.errorFrameCount
        && errorFlags == other.errorFlags;
}

} // namespace Core::Hardware
