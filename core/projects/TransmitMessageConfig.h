#pragma once

#include <QString>

#include <cstdint>

namespace Core::Models {

// One entry of a transmit list, as the transmit page edits it and as the project and the page's
// own message list files store it. Identifier and data stay the texts the user typed; the page
// converts them when it sends.
struct TransmitMessageConfig {
    QString id;
    QString name;
    QString canId;  // hexadecimal, with or without "0x"
    QString data;
    QString channel;  // channel name such as "CAN1"
    bool cyclic = false;
    int32_t interval = 100;  // ms
    bool remote = false;
    bool extended = false;
    bool canFd = false;
    bool brs = false;  // meaningful only with canFd

    bool operator==(const TransmitMessageConfig& other) const;
    bool operator!=(const TransmitMessageConfig& other) const { return !(*this == other); }
};

} // namespace Core::Models
