#pragma once

#include "core/hardware/CanErrorInfo.h"

#include <cstdint>

namespace TestSupport {

// A decoded CAN error report as the device sends it: state and counters reported, `frames` error
// frames of the kinds in `flags` (0 frames: a state report only).
inline Core::Hardware::CanErrorInfo deviceReport(uint8_t state, uint8_t flags, uint16_t frames = 1, uint8_t tec = 0,
                                                 uint8_t rec = 0)
{
    Core::Hardware::CanErrorInfo info;
    info.errorState = state;
    info.errorFlags = flags;
    info.errorFrameCount = frames;
    info.txErrorCount = tec;
    info.rxErrorCount = rec;
    info.countersValid = true;
    info.stateReported = true;
    return info;
}

} // namespace TestSupport
