#pragma once

// The Hardware page's device and channel records. Plain values: the page edits them, hands
// them to the main window on connect and restores them from a project.

#include <QString>
#include <QVector>

#include <cstdint>

namespace GUI::Widgets {

// One channel of a device and its settings; the defaults are those of a freshly found channel.
struct ChannelConfig {
    QString id;      // "CAN1", "LIN2", ...: matched against a project's channel id
    QString name;    // English name, shown through DevicePanel::channelDisplayName
    QString busType; // "CAN" or "LIN"
    bool enabled = false;
    uint32_t baudRate = 500000;
    int32_t channelIndex = 1; // one-based on the page; the drivers count from 0
    bool connected = false;
    bool linMaster = true;
    bool terminator = false;
    bool linShowNoResponse = false;
    // Custom nominal timing; prescaler 0 means the device's own timing for baudRate.
    uint16_t samplePoint = 0;
    uint8_t prescaler = 0;
    uint8_t propSeg = 0;
    uint8_t phaseSeg1 = 0;
    uint8_t phaseSeg2 = 0;
    uint8_t sjw = 0;
    bool canFd = false;
    uint32_t dataBaudRate = 2000000;
    // Custom data-phase timing; dataPrescaler 0 means none.
    uint8_t dataPrescaler = 0;
    uint8_t dataPhaseSeg1 = 0;
    uint8_t dataPhaseSeg2 = 0;
    uint8_t dataSjw = 0;
    bool rxFilterOn = false;
    int32_t rxFilterMode = 1; // 1 only the listed IDs, 2 all but the listed IDs
    QString rxFilterIds;      // the ID list as typed, trimmed
};

// One device found by the enumeration.
struct DeviceInfo {
    QString id;
    QString name;
    QString serialNumber;
    QString manufacturer; // "Tarvo", "PEAK Systems", "Simulation"
    QString vendor;       // "TARVO", "PEAK", "SIMULATION"
    QVector<ChannelConfig> channels; // CAN channels first, then LIN channels
    // The CAN channels open as CAN FD; also selects the 80 MHz nominal controller clock.
    bool supportsCanFd = false;
};

// Copies a channel's settings, everything but what names the channel (id, bus, number, display
// name, connected state), between records that call them alike: the page's ChannelConfig and
// the project's channel record.
template <typename From, typename To>
void copyChannelSettings(const From& from, To& to)
{
    to.enabled = from.enabled;
    to.baudRate = static_cast<decltype(to.baudRate)>(from.baudRate);
    to.linMaster = from.linMaster;
    to.terminator = from.terminator;
    to.linShowNoResponse = from.linShowNoResponse;
    to.samplePoint = from.samplePoint;
    to.prescaler = from.prescaler;
    to.propSeg = from.propSeg;
    to.phaseSeg1 = from.phaseSeg1;
    to.phaseSeg2 = from.phaseSeg2;
    to.sjw = from.sjw;
    to.canFd = from.canFd;
    to.dataBaudRate = static_cast<decltype(to.dataBaudRate)>(from.dataBaudRate);
    to.dataPrescaler = from.dataPrescaler;
    to.dataPhaseSeg1 = from.dataPhaseSeg1;
    to.dataPhaseSeg2 = from.dataPhaseSeg2;
    to.dataSjw = from.dataSjw;
    to.rxFilterOn = from.rxFilterOn;
    to.rxFilterMode = from.rxFilterMode;
    to.rxFilterIds = from.rxFilterIds;
}

// Firmware and hardware versions of a connected device of the maker (major.minor.patch).
struct DeviceDetails {
    bool valid = false;
    QString firmwareVersion;
    QString hardwareVersion;
};

} // namespace GUI::Widgets
