/*
 * Turns a device's channel records into a driver choice and a DeviceConfiguration whose parameters
 * are plain strings. enabledChannels filters the channel list, driverChoiceFor picks the device
 * kind by vendor key and the bus from the first enabled channel, and buildDriverConfiguration
 * splits the enabled channels into CAN and LIN lists. Each channel becomes a colon-separated
 * entry, and entries are joined with commas (receive filters with "|"). Every entry carries the
 * drivers' 0-based channel index, converted from the page's 1-based number.
 */
#include "gui/widgets/DriverConfiguration.h"

#include "gui/widgets/RxFilterIds.h"

#include <QStringList>

#include <initializer_list>

namespace GUI::Widgets {

namespace {

const QString kCan = QStringLiteral("CAN");
const QString kLin = QStringLiteral("LIN");

// The drivers count channels from 0, the page from 1.
QString driverIndex(const ChannelConfig& channel)
{
    return QString::number(channel.channelIndex - 1);
}

QString joined(std::initializer_list<QString> fields)
{
    return QStringList(fields).join(QLatin1Char(':'));
}

QString canChannelEntry(const ChannelConfig& channel, bool deviceSupportsCanFd)
{
    // Every entry starts with index:baud, e.g. page channel 1 at 500000 gives "0:500000".
    QString entry = joined({driverIndex(channel), QString::number(channel.baudRate)});
    // FD fields are written only when the channel asks for FD and the device supports it.
    const bool fd = channel.canFd && deviceSupportsCanFd;
    // The FD fields sit after the timing fields, so an FD entry writes the timing too (zeros
    // when there is no custom timing).
    if (channel.samplePoint != 0 || channel.prescaler != 0 || fd) {
        entry += QLatin1Char(':') + joined({QString::number(channel.samplePoint), QString::number(channel.prescaler),
                                            QString::number(channel.propSeg), QString::number(channel.phaseSeg1),
                                            QString::number(channel.phaseSeg2), QString::number(channel.sjw)});
    }
    if (fd) {
        // Adds eight fields: a constant 1, the data bit rate, then the data timing with constant 0
        // in the third and fifth places. An FD entry therefore has 2 + 6 + 8 = 16 fields.
        entry += QLatin1Char(':') +
                 joined({QStringLiteral("1"), QString::number(channel.dataBaudRate), QStringLiteral("0"),
                         QString::number(channel.dataPrescaler), QStringLiteral("0"),
                         QString::number(channel.dataPhaseSeg1), QString::number(channel.dataPhaseSeg2),
                         QString::number(channel.dataSjw)});
    }
    return entry;
}

QString linChannelEntry(const ChannelConfig& channel)
{
    // For example, page channel 2 as master at 19200 gives "1:m:19200", and as a slave showing
    // missing responses gives "1:s:19200:n".
    QString entry = driverIndex(channel) + (channel.linMaster ? QStringLiteral(":m:") : QStringLiteral(":s:")) +
                    QString::number(channel.baudRate);
    if (!channel.linMaster && channel.linShowNoResponse)
        entry += QStringLiteral(":n");
    return entry;
}

void setKey(Drivers::DeviceConfiguration& configuration, const char* key, const QStringList& values, QChar separator)
{
    // An empty list writes no key at all, so the key is absent rather than empty.
    if (!values.isEmpty())
        configuration.parameters[key] = values.join(separator).toStdString();
}

} // namespace

QVector<ChannelConfig> enabledChannels(const DeviceInfo& device)
{
    QVector<ChannelConfig> enabled;
    for (const ChannelConfig& channel : device.channels) {
        if (channel.enabled)
            enabled.append(channel);
    }
    return enabled;
}

DriverChoice driverChoiceFor(const DeviceInfo& device)
{
    const QVector<ChannelConfig> enabled = enabledChannels(device);
    // Bus 1 only when the first enabled channel is LIN; no enabled channels gives bus 0.
    const uint8_t firstBus = !enabled.isEmpty() && enabled.first().busType == kLin ? 1 : 0;
    // The first vendor key always gets bus 0 whatever its channels are, and unknown vendors get
    // the unset kind.
    if (device.vendor == QLatin1String("TARVO"))
        return {0, Drivers::DeviceKind::TarvoAdapter};
    if (device.vendor == QLatin1String("PEAK"))
        return {firstBus, Drivers::DeviceKind::Peak};
    if (device.vendor == QLatin1String("SIMULATION"))
        return {firstBus, Drivers::DeviceKind::Simulation};
    return {0, Drivers::DeviceKind::Unset};
}

Drivers::DeviceConfiguration buildDriverConfiguration(const DeviceInfo& device)
{
    Drivers::DeviceConfiguration configuration;
    // The connection type follows driverChoiceFor, so a first-vendor device is "CAN" even with
    // only LIN channels enabled.
    configuration.connectionType = driverChoiceFor(device).busType == 1 ? "LIN" : "CAN";

    const QVector<ChannelConfig> enabled = enabledChannels(device);
    QVector<ChannelConfig> can;
    QVector<ChannelConfig> lin;
    for (const ChannelConfig& channel : enabled) {
        if (channel.busType == kCan)
            can.append(channel);
        else if (channel.busType == kLin)
            lin.append(channel);
    }
    if (!can.isEmpty())
        configuration.bitrate = static_cast<int32_t>(can.first().baudRate);
    else if (!enabled.isEmpty())
        configuration.bitrate = static_cast<int32_t>(enabled.first().baudRate);

    configuration.parameters["device_id"] = device.id.toStdString();
    // "channel" is the first enabled channel of either bus.
    if (!enabled.isEmpty())
        configuration.parameters["channel"] = driverIndex(enabled.first()).toStdString();

    QStringList indexes;
    QStringList canEntries;
    QStringList terminators;
    QStringList filters;
    for (const ChannelConfig& channel : can) {
        indexes << driverIndex(channel);
        canEntries << canChannelEntry(channel, device.supportsCanFd);
        if (channel.terminator)
            terminators << driverIndex(channel);
        // Filters are built only for the first vendor key and for channels with filtering on. A
        // list that fails to parse (nonzero error) is dropped without a message. Each filter reads
        // index/mode/ranges.
        if (device.vendor == QLatin1String("TARVO") && channel.rxFilterOn) {
            const RxFilterParseResult parsed = parseRxFilterIds(channel.rxFilterIds, kMaxRxFilterEntries);
            if (parsed.error == 0) {
                filters << QStringLiteral("%1/%2/%3")
                               .arg(driverIndex(channel))
                               .arg(channel.rxFilterMode)
                               .arg(rxFilterRangesText(parsed.ranges));
            }
        }
    }
    setKey(configuration, "channels", indexes, QLatin1Char(','));
    setKey(configuration, "can_channels", canEntries, QLatin1Char(','));
    // can_fd follows the first CAN channel's flag alone, without the device.supportsCanFd check
    // that canChannelEntry applies.
    if (!can.isEmpty() && can.first().canFd) {
        configuration.parameters["can_fd"] = "1";
        configuration.parameters["data_bitrate"] = std::to_string(can.first().dataBaudRate);
    }
    setKey(configuration, "can_terminators", terminators, QLatin1Char(','));
    setKey(configuration, "can_rx_filters", filters, QLatin1Char('|'));

    QStringList linEntries;
    for (const ChannelConfig& channel : lin)
        linEntries << linChannelEntry(channel);
    setKey(configuration, "lin_channels", linEntries, QLatin1Char(','));
    return configuration;
}

} // namespace GUI::Widgets
