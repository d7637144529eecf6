/*
 * Decides which bus messages each log format can store, so that writers can leave out those with
 * no record.
 */
#include "core/logfiles/LogFormatLimits.h"

namespace Core::Services {

using Core::Bus::Message;
using Core::Bus::Protocol;

bool isOversizedClassicFrame(LogFormat format, const Message& message)
{
    if (format == LogFormat::TRC && message.remote)
        return false;
    // LIN frames, CAN error frames and CAN FD frames never count as oversized here, whatever their
    // length.
    return message.protocol() != Protocol::LIN && message.frameKind != Message::kFrameCanError && !message.fd
        && message.length() > 8;
}

bool logFormatHolds(LogFormat format, const Message& message)
{
    if (format == LogFormat::TRC && message.protocol() == Protocol::LIN)
        return false;
    return !isOversizedClassicFrame(format, message);
}

} // namespace Core::Services
