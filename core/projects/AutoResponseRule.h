#pragma once

#include <QString>

#include <cstdint>

namespace Core::Models {

// One rule of the auto-response page: when a frame with `rxId` (and data matching `match`)
// arrives on `rxChannel`, answer with `txId`/`txData` on `txChannel` after `delayMs`.
// The texts are kept as typed; the page parses them when it installs the rule.
struct AutoResponseRule {
    QString name;
    bool enabled = true;
    QString rxChannel = QStringLiteral("CAN1");
    QString rxId;
    bool rxExtended = false;
    QString match;
    QString txChannel = QStringLiteral("CAN1");
    QString txId;
    bool txExtended = false;
    QString txData;
    int32_t delayMs = 0;

    bool operator==(const AutoResponseRule& other) const;
    bool operator!=(const AutoResponseRule& other) const { return !(*this == other); }
};

} // namespace Core::Models
