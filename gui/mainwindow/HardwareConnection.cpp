/*
 * Plain conversions between the Hardware page's device and channel records and the session's and
 * project's records. Each function reads only its arguments and builds a new value, so the main
 * window and table tests call them the same way.
 */
#include "gui/mainwindow/HardwareConnection.h"

namespace GUI::MainWindow {

Core::Hardware::ConnectedDevice connectedDeviceFrom(const GUI::Widgets::DeviceInfo& device,
                                                    const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    Core::Hardware::ConnectedDevice info;
    info.deviceId = device.id;
    info.deviceName = device.name;
    info.vendorKey = device.vendor;
    for (const GUI::Widgets::ChannelConfig& channel : channels) {
        // Only a bus type of exactly "LIN" counts as LIN; every other value is listed as CAN.
        const bool lin = channel.busType == QLatin1String("LIN");
        // CAN FD channels are CAN channels to every page that lists them.
        info.channels.append({lin ? QStringLiteral("LIN") : QStringLiteral("CAN"), channel.channelIndex});
        // LIN master channels are left out of the slave set, so an empty set means every LIN
        // channel is a master.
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
    saved.channelIndex = channel.channelIndex;
    // The same copyChannelSettings call is used in both directions, so a setting copied there
    // round-trips through save and load.
    copyChannelSettings(channel, saved);
    return saved;
}

GUI::Widgets::ChannelConfig pageChannelFrom(const Core::Models::ProjectChannelConfig& saved)
{
    GUI::Widgets::ChannelConfig channel;
    channel.id = saved.channelId;
    channel.busType = saved.busType;
    channel.channelIndex = saved.channelIndex;
    copyChannelSettings(saved, channel);
    return channel;
}

QStringList busKindWords(const QVector<GUI::Widgets::ChannelConfig>& channels)
{
    QStringList words;
    for (const GUI::Widgets::ChannelConfig& channel : channels) {
        // canFd is read only for non-LIN channels. For example, LIN, CAN FD, CAN, CAN FD gives
        // "lin", "canfd", "can".
        const QString word = channel.busType == QLatin1String("LIN") ? QStringLiteral("lin")
                             : channel.canFd                         ? QStringLiteral("canfd")
                                                                     : QStringLiteral("can");
        if (!words.contains(word))
            words.append(word);
    }
    return words;
}

} // namespace GUI::MainWindow
