/*
 * Keeps per-channel CAN health from error reports and received frames, and builds snapshots of it
 * at a given time. applyErrorInfo stores the error state, the error counters and the last error
 * times, noteFrame stores the last frame time, and channelHealth combines them. Channels at or
 * above kChannelCount are ignored.
 */
#include "core/hardware/CanBusHealth.h"

namespace Core::Hardware {

namespace {

// A negative time is never recent.
bool isRecent(int64_t timeMs, int64_t nowMs)
{
    // A time later than now (clock reads taken on different threads) still counts as recent.
    return timeMs >= 0 && nowMs - timeMs <= CanBusHealth::kRecentWindowMs;
}

} // namespace

void CanBusHealth::applyErrorInfo(uint8_t channel, const CanErrorInfo& info, int64_t timeMs)
{
    if (channel >= kChannelCount || !info.stateReported)
        return;
    CanChannelHealth& entry = m_channels[channel];
    // Counted only on entering bus-off, so repeated bus-off reports add one.
    if (info.errorState == CanErrorInfo::kStateBusOff && entry.errorState != CanErrorInfo::kStateBusOff)
        ++entry.busOffCount;
    entry.errorState = info.errorState;
    entry.txErrorCount = info.txErrorCount;
    entry.rxErrorCount = info.rxErrorCount;
    if (info.errorFrameCount == 0)
        return;
    // Only flags exactly equal to kFlagAck are recorded as an acknowledge error; any other
    // combination counts as another error.
    if (info.errorFlags == CanErrorInfo::kFlagAck)
        entry.lastAckErrorMs = timeMs;
    else
        entry.lastOtherErrorMs = timeMs;
}

void CanBusHealth::noteFrame(uint8_t channel, int64_t timeMs)
{
    if (channel < kChannelCount)
        m_channels[channel].lastFrameMs = timeMs;
}

ChannelHealthSnapshot CanBusHealth::channelHealth(uint8_t channel, int64_t nowMs) const
{
    ChannelHealthSnapshot snapshot;
    if (channel >= kChannelCount)
        return snapshot;
    const CanChannelHealth& entry = m_channels[channel];
    snapshot.errorState = entry.errorState;
    snapshot.txErrorCount = entry.txErrorCount;
    snapshot.rxErrorCount = entry.rxErrorCount;
    snapshot.busOffCount = entry.busOffCount;
    // True only when, within kRecentWindowMs, there were acknowledge errors but no other error and
    // no frame.
    snapshot.onlyAckErrors = isRecent(entry.lastAckErrorMs, nowMs) && !isRecent(entry.lastOtherErrorMs, nowMs)
        && !isRecent(entry.lastFrameMs, nowMs);
    return snapshot;
}

} // namespace Core::Hardware
