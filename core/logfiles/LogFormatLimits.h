#pragma once

#include "core/bus/Message.h"
#include "core/logfiles/LogRecorder.h"

namespace Core::Services {

// A frame that is not CAN FD yet carries more than 8 data bytes (a reassembled J1939 transfer, for
// instance): ASC, BLF and TRC have no record for it. TRC writes a remote frame from its length
// alone, so there its data do not count.
bool isOversizedClassicFrame(LogFormat format, const Core::Bus::Message& message);

// Whether a file of this format has a record for the message; the writers leave out the others.
bool logFormatHolds(LogFormat format, const Core::Bus::Message& message);

} // namespace Core::Services
