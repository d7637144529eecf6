#pragma once

#include "core/projects/AutoResponseRule.h"
#include "core/projects/SequenceStep.h"
#include "core/projects/TransmitMessageConfig.h"

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace Core::Models {

// The records a project keeps for each workspace page, with the values a new project starts with.

// One channel of a device connection: the hardware page's channel settings.
struct ProjectChannelConfig {
    QString channelId;  // "CAN1", "LIN1", ...
    QString busType;    // "CAN" or "LIN"
    bool enabled = false;
    int32_t baudRate = 500000;
    int32_t channelIndex = 0;
    bool linMaster = true;
    bool terminator = false;
    bool linShowNoResponse = false;
    // Custom bit timing; all six 0 means the device's own timing for baudRate.
    uint16_t samplePoint = 0;
    uint8_t prescaler = 0;
    uint8_t propSeg = 0;
    uint8_t phaseSeg1 = 0;
    uint8_t phaseSeg2 = 0;
    uint8_t sjw = 0;
    bool canFd = false;
    int32_t dataBaudRate = 2000000;
    // Custom data-phase timing; dataPrescaler 0 means none.
    uint8_t dataPrescaler = 0;
    uint8_t dataPhaseSeg1 = 0;
    uint8_t dataPhaseSeg2 = 0;
    uint8_t dataSjw = 0;
    bool rxFilterOn = false;
    int32_t rxFilterMode = 1;  // 1 or 2
    QString rxFilterIds;

    bool operator==(const ProjectChannelConfig& other) const;
    bool operator!=(const ProjectChannelConfig& other) const { return !(*this == other); }
};

struct HardwareConnectionConfig {
    QString id;
    QString vendor;
    QString deviceId;
    QString deviceName;
    QVector<ProjectChannelConfig> channels;
    bool autoConnect = false;

    bool operator==(const HardwareConnectionConfig& other) const;
    bool operator!=(const HardwareConnectionConfig& other) const { return !(*this == other); }
};

// One row of the filters page's rule table (not the filter engine's own rule record).
struct FilterRuleConfig {
    QString id;
    QString name;
    QString type = QStringLiteral("pass");  // "pass" or "block"
    uint32_t idMin = 0;
    uint32_t idMax = 0x7FF;
    QStringList channels;
    bool enabled = true;

    bool operator==(const FilterRuleConfig& other) const;
    bool operator!=(const FilterRuleConfig& other) const { return !(*this == other); }
};

struct FilterConfig {
    bool enabled = true;
    QVector<FilterRuleConfig> rules;
    QString quickId;
    QString quickBus;
    QString quickDir;
    QString advancedExpr;  // filter expression text

    bool operator==(const FilterConfig& other) const;
    bool operator!=(const FilterConfig& other) const { return !(*this == other); }
};

struct LayoutConfig {
    QString windowState = QStringLiteral("normal");  // "normal", "maximized" or "fullscreen"
    QRect geometry{100, 100, 1600, 900};
    bool leftDockVisible = true;
    int32_t leftDockWidth = 250;
    bool rightDockVisible = true;
    int32_t rightDockWidth = 300;
    bool bottomDockVisible = true;
    int32_t bottomDockHeight = 200;
    QString theme = QStringLiteral("light");
    QString language = QStringLiteral("en_US");

    bool operator==(const LayoutConfig& other) const;
    bool operator!=(const LayoutConfig& other) const { return !(*this == other); }
};

struct TransmitConfig {
    QVector<TransmitMessageConfig> messages;
    QVector<AutoResponseRule> autoresp;
    QVector<SequenceStep> sequence;
    int32_t sequenceLoops = 1;
    QString linSchedule;  // name of the selected LIN schedule table
    QJsonObject linScheduleCustom;  // the LIN schedule page's own form, kept whole

    bool operator==(const TransmitConfig& other) const;
    bool operator!=(const TransmitConfig& other) const { return !(*this == other); }
};

struct LoggingConfig {
    bool enabled = false;
    QString format = QStringLiteral("asc");
    QString directory;
    bool autoStart = false;
    QString filenamePattern = QStringLiteral("log_%Y%m%d_%H%M%S");

    bool operator==(const LoggingConfig& other) const;
    bool operator!=(const LoggingConfig& other) const { return !(*this == other); }
};

// One database file of the saved list; no channels means every channel.
struct DatabaseRef {
    QString path;
    QStringList channels;

    bool operator==(const DatabaseRef& other) const { return path == other.path && channels == other.channels; }
    bool operator!=(const DatabaseRef& other) const { return !(*this == other); }
};

} // namespace Core::Models
