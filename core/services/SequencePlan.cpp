/*
 * Turns an edited list of sequence steps into a playable schedule, and each step into a bus
 * message. The constructor keeps only enabled steps with their clamped delays; next hands them out
 * one at a time through a cursor, adding up elapsed time and counting rounds until the loop count
 * is reached, or without end when it is zero. The parse helpers check channel, identifier and data
 * text, and buildMessage combines them, padding CAN FD payloads to a valid length. cloneFrame
 * copies a driver frame as a freshly timestamped received frame.
 */
#include "core/services/SequencePlan.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

using Core::Models::SequenceStep;

namespace Core::Services {

namespace {

// Payload sizes a CAN FD frame can carry above 8 bytes, in ascending order.
constexpr int kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};

} // namespace

SequencePlan::SequencePlan(const QVector<SequenceStep>& steps, int loopCount)
    : loops(std::max(0, loopCount))
{
    for (int i = 0; i < steps.size(); ++i) {
        if (!steps[i].enabled)
            continue;
        order.append(i);
        // delays stays parallel to order: delays[k] belongs to the step at index order[k].
        delays.append(clampDelay(steps[i].delayMs));
    }
    // A plan with no enabled steps starts finished, so next returns false at once.
    finished = order.isEmpty();
}

int SequencePlan::clampDelay(int delayMs)
{
    return std::clamp(delayMs, 0, kMaxDelayMs);
}

bool SequencePlan::parseChannel(const QString& text, bool& isLin, int& channel)
{
    // Accepts a CAN or LIN prefix in any letter case followed by a decimal number from 1 to 32;
    // "can2" gives CAN with channel 1. The outputs are written only on success.
    const QString upper = text.trimmed().toUpper();
    bool lin = false;
    if (upper.startsWith(QLatin1String("CAN")))
        lin = false;
    else if (upper.startsWith(QLatin1String("LIN")))
        lin = true;
    else
        return false;
    bool ok = false;
    const int number = upper.mid(3).toInt(&ok, 10);
    if (!ok || number < 1 || number > 32)
        return false;
    isLin = lin;
    channel = number - 1;
    return true;
}

uint32_t SequencePlan::idLimit(bool isLin, bool extended)
{
    // These are the 6-bit LIN, 11-bit standard CAN and 29-bit extended CAN identifier ranges; the
    // extended flag is ignored for LIN.
    return isLin ? 0x3F : (extended ? 0x1FFFFFFF : 0x7FF);
}

bool SequencePlan::parseId(const QString& text, uint32_t limit, uint32_t& value)
{
    // Hex with an optional 0x prefix: "0x1A" gives 26. A bare prefix leaves no digits and fails,
    // as does any value above the limit.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const qulonglong parsed = digits.toULongLong(&ok, 16);
    if (digits.isEmpty() || !ok || parsed > limit)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool SequencePlan::parseData(const QString& text, std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> parsed;
    // Whitespace-separated hex bytes of at most two digits each: "1 ff 0A" gives 01 FF 0A, and
    // empty text gives an empty payload. bytes is replaced only on success.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2)
            return false;
        parsed.push_back(static_cast<uint8_t>(value));
    }
    bytes = std::move(parsed);
    return true;
}

bool SequencePlan::buildMessage(const SequenceStep& step, Core::Bus::Message& message, QString* error)
{
    // The literals are only marked with QT_TR_NOOP, so tr translates them here, and only when an
    // error string is requested.
    const auto fail = [error](const char* text) {
        if (error)
            *error = tr(text);
        return false;
    };
    bool isLin = false;
    int channel = 0;
    if (!parseChannel(step.channel, isLin, channel))
        return fail(QT_TR_NOOP("Unknown channel"));

    uint32_t id = 0;
    if (!parseId(step.canId, idLimit(isLin, step.extended), id))
        return fail(QT_TR_NOOP("Invalid ID"));

    std::vector<uint8_t> bytes;
    if (!parseData(step.data, bytes))
        return fail(QT_TR_NOOP("Invalid data"));
    // FD applies only to CAN; a LIN step with canFd set is built as classic.
    const bool fd = !isLin && step.canFd;
    if (bytes.size() > (fd ? 64u : 8u))
        return fail(QT_TR_NOOP("Too many data bytes"));
    // Payloads above 8 bytes are zero-padded up to the next FD length: 13 bytes become 16, 33
    // become 48. The size check above keeps the search from running past 64.
    if (fd && bytes.size() > 8) {
        const size_t padded = *std::find_if(std::begin(kFdLengths), std::end(kFdLengths),
                                            [&](int length) { return size_t(length) >= bytes.size(); });
        bytes.resize(padded, 0);
    }
    const QString trimmedName = step.name.trimmed();
    // A name of only whitespace falls back to "Sequence"; any other name is kept untrimmed.
    const std::string name = trimmedName.isEmpty() ? std::string("Sequence") : step.name.toStdString();
    try {
        const bool extended = !isLin && step.extended;
        Core::Bus::Message built(Core::Bus::FrameId{id, extended}, name,
                                 static_cast<uint16_t>(bytes.size()),
                                 isLin ? Core::Bus::Protocol::LIN : Core::Bus::Protocol::CAN);
        // FD frames are never remote.
        built.remote = fd ? false : step.remote;
        // A CAN remote frame asks for as many bytes as the step gives and carries none.
        if (built.remote && !isLin)
            std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        built.setData(bytes);
        built.channel = static_cast<uint8_t>(channel);
        built.fd = fd;
        built.brs = fd && step.brs;
        message = std::move(built);
    } catch (const std::exception&) {
        // An exception from building the frame becomes the "Invalid frame" error and leaves
        // message untouched.
        return fail(QT_TR_NOOP("Invalid frame"));
    }
    return true;
}

std::shared_ptr<Drivers::BaseMessage> SequencePlan::cloneFrame(const std::shared_ptr<Drivers::BaseMessage>& frame)
{
    // Only CAN and LIN frames are copied, and any other type gives null; the copy is marked as
    // received and stamped with the current steady time.
    std::shared_ptr<Drivers::BaseMessage> copy;
    if (auto can = std::dynamic_pointer_cast<Drivers::CANMessage>(frame))
        copy = std::make_shared<Drivers::CANMessage>(*can);
    else if (auto lin = std::dynamic_pointer_cast<Drivers::LINMessage>(frame))
        copy = std::make_shared<Drivers::LINMessage>(*lin);
    else
        return nullptr;
    copy->isTx = false;
    copy->timestamp = Drivers::steadyNowNs();
    return copy;
}

bool SequencePlan::next(SequenceCursor& cursor)
{
    // Reports the current step and its start time, then adds that step's delay. With delays 10 and
    // 20 and loops 2, the four calls report times 0, 10, 30 and 40 in rounds 0, 0, 1 and 1, and
    // the fifth call returns false.
    if (finished)
        return false;
    cursor.stepIndex = order[position];
    cursor.elapsedMs = elapsedMs;
    cursor.round = round;
    cursor.position = position;
    elapsedMs += delays[position];
    if (++position == order.size()) {
        position = 0;
        ++round;
    }
    if (loops > 0 && round >= loops)
        finished = true;
    return true;
}

} // namespace Core::Services
