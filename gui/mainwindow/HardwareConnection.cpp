#include "gui/mainwindow/HardwareConnection.h"

namespace GUI::MainWindow {

Core::Hardware::ConnectedDevice connectedDeviceFrom(const GUI::Widgets::DeviceInfo& device, const QString& displayName,
                                                    const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    Core::Hardware::ConnectedDevice info;
    info.deviceId = device.id;
    info.deviceName = displayName;
    info.vendorKey = device.vendor;
    for (const GUI::Widgets::ChannelConfig& channel : channels) {
        const bool lin = channel.busType == QLatin1String("LIN");
        // CAN FD channels are CAN channels to every page that lists them.
        info.channels.append({lin ? QStringLiteral("LIN") : QStringLiteral("CAN"), channel.channelIndex});
        if (lin && !channel.linMaster)
            info.linSlaveChannels.insert(channel.channelIndex);
    }
    return info;
}

QString channelNames(const QVector<Core::Hardware::ChannelRef>& channels)
{
    QStringList names;
    for (const Core::Hardware::ChannelRef& channel : channels)
        names.append(channel.busType + QString::number(channel.channelIndex));
    return names.join(QStringLiteral(", "));
}

Core::Models::ProjectChannelConfig projectChannelFrom(const GUI::Widgets::ChannelConfig& channel)
{
    Core::Models::ProjectChannelConfig saved;
    saved.channelId = channel.id;
    saved.busType = channel.busType;
    saved.enabled = channel.enabled;
    saved.baudRate = static_cast<int32_t>(channel.baudRate);
    saved.channelIndex = channel.channelIndex;
    saved.linMaster = channel.linMaster;
    saved.terminator = channel.terminator;
    saved.linShowNoResponse = channel.linShowNoResponse;
    saved.samplePoint = channel.samplePoint;
    saved.prescaler = channel.prescaler;
    saved.propSeg = channel.propSeg;
    saved.phaseSeg1 = channel.phaseSeg1;
    saved.phaseSeg2 = channel.phaseSeg2;
    saved.sjw = channel.sjw;
    saved.canFd = channel.canFd;
    saved.dataBaudRate = static_cast<int32_t>(channel.dataBaudRate);
    saved.dataPrescaler = channel.dataPrescaler;
    saved.dataPhaseSeg1 = channel.dataPhaseSeg1;
    saved.dataPhaseSeg2 = channel.dataPhaseSeg2;
    saved.dataSjw = channel.dataSjw;
    saved.rxFilterOn = channel.rxFilterOn;
    saved.rxFilterMode = channel.rxFilterMode;
    saved.rxFilterIds = channel.rxFilterIds;
    return saved;
}

QStringList busKindWords(const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    QStringList words;
    for (const GUI::Widgets::ChannelConfig& channel : channels) {
        const QString word = channel.busType == QLatin1String("LIN") ? QStringLiteral("lin")
                             : channel.canFd                         ? QStringLiteral("canfd")
                                                                     : QStringLiteral("can");
        if (!words.contains(word))
            words.append(word);
    }
    return words;
}

} // namespace GUI::MainWindow
