#pragma once

#include <QString>

#include <cstdint>

namespace Core::Models {

// One step of a transmit sequence: a frame sent on `channel`, then a pause of `delayMs`.
// Identifier and data stay the texts the user typed.
struct SequenceStep {
    bool enabled = true;
    QString name;
    QString channel = QStringLiteral("CAN1");
    QString canId = QStringLiteral("0x100");
    bool extended = false;
    bool remote = false;
    bool canFd = false;
    bool brs = false;
    QString data;
    int32_t delayMs = 100;

    bool operator==(const SequenceStep& other) const;
    bool operator!=(const SequenceStep& other) const { return !(*this == other); }
};

} // namespace Core::Models
