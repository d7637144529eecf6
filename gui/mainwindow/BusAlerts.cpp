/*
 * Turns CAN bus health snapshots and device counters into texts for the user. busHealthLine builds
 * one combined line from every channel at a given time. DeviceAlertTracker compares each reported
 * counter with the value it last saw, so a repeated report of the same count gives no second
 * alert.
 */
#include "gui/mainwindow/BusAlerts.h"

#include <QCoreApplication>
#include <QStringList>

namespace GUI::MainWindow {

namespace {

// Uses the main window's translation context, so these strings are translated together with the
// window's own.
QString windowText(const char* source)
{
    return QCoreApplication::translate("GUI::MainWindow::MainWindow", source);
}

} // namespace

BusHealthLine busHealthLine(const Core::Hardware::CanBusHealth& health, int64_t nowMs)
{
    using Core::Hardware::CanErrorInfo;
    QStringList texts;
    QStringList tips;
    BusHealthLine line;
    // Each channel adds at most one text and one tip, and a channel in none of the states below
    // adds nothing. If every channel is fine, text and tip are empty and severe stays false.
    for (uint8_t channel = 0; channel < Core::Hardware::CanBusHealth::kChannelCount; ++channel) {
        const Core::Hardware::ChannelHealthSnapshot snapshot = health.channelHealth(channel, nowMs);
        // Channels are numbered from one for the user: index 0 is shown as CAN1.
        const QString name = QStringLiteral("CAN%1").arg(channel + 1);
        const int tec = snapshot.txErrorCount;
        const int rec = snapshot.rxErrorCount;
        // Checked first, so a channel that only sees acknowledgment errors is reported as such
        // even when its error state is also passive or bus off.
        if (snapshot.onlyAckErrors) {
            texts << windowText("%1: no other node acknowledges").arg(name);
            tips << windowText("%1 only sees acknowledgment errors and no frames from other nodes. Check that "
                               "another node is connected and powered, that it uses the same baud rate, and the "
                               "termination resistor.")
                        .arg(name);
            line.severe = true;
        } else if (snapshot.errorState == CanErrorInfo::kStateBusOff) {
            texts << windowText("%1: bus off").arg(name);
            tips << windowText("%1 went bus off (too many transmit errors) and recovers automatically. Usually the "
                               "baud rate does not match or CAN_H / CAN_L are swapped or shorted.")
                        .arg(name);
            line.severe = true;
        } else if (snapshot.errorState == CanErrorInfo::kStatePassive) {
            texts << windowText("%1: error passive (TEC %2 / REC %3)").arg(name).arg(tec).arg(rec);
            tips << windowText("%1 has many errors. Check the baud rate, the wiring and the termination resistor; "
                               "see the error frames on the Messages page.")
                        .arg(name);
            line.severe = true;
        } else if (snapshot.errorState == CanErrorInfo::kStateWarning) {
            // A warning is shown but, unlike the states above, does not set severe.
            texts << windowText("%1: error warning (TEC %2 / REC %3)").arg(name).arg(tec).arg(rec);
            tips << windowText("%1 has errors. See the error frames on the Messages page.").arg(name);
        }
    }
    // E.g. CAN2 error passive with TEC 130 and REC 5, plus CAN3 in warning, gives "CAN2: error
    // passive (TEC 130 / REC 5)  CAN3: error warning (...)" with severe true.
    line.text = texts.join(QStringLiteral("  "));
    line.toolTip = tips.join(QLatin1Char('\n'));
    return line;
}

std::optional<DeviceAlert> DeviceAlertTracker::stallRecovery(uint32_t count, uint32_t lastStallMs)
{
    // An unchanged count is a report that was already given.
    if (count == m_lastStallCount)
        return std::nullopt;
    m_lastStallCount = count;
    // The new count is stored first, so a drop to zero becomes the base without an alert. Any
    // other change, up or down, gives one alert.
    if (count == 0)
        return std::nullopt;
    DeviceAlert alert;
    alert.statusText = windowText("The PC stalled for %1 s and the device stopped its channels. They have been "
                                  "restarted; frames during the stall are missing.")
                           .arg(lastStallMs / 1000.0, 0, 'f', 1);
    alert.logText = "程序停顿 " + std::to_string(lastStallMs) + " ms, 设备停过通道, 已自动恢复";
    return alert;
}

std::optional<DeviceAlert> DeviceAlertTracker::droppedFrames(uint32_t count)
{
    if (count < m_lastDroppedCount) {
        // The device counts anew (a reconnect, a reset): what it reports now is the new base.
        m_lastDroppedCount = count;
        return std::nullopt;
    }
    if (count == m_lastDroppedCount)
        return std::nullopt;
    // count is greater than the stored value here, so the unsigned difference cannot wrap. E.g.
    // stored 40 and count 55 give 15 new drops and "55 in total".
    const uint32_t newDrops = count - m_lastDroppedCount;
    m_lastDroppedCount = count;
    DeviceAlert alert;
    alert.statusText = windowText("The device dropped %1 frames because the PC did not read them in time (%2 in "
                                  "total since connecting).")
                           .arg(newDrops)
                           .arg(count);
    alert.logText = "设备上传队列丢帧 " + std::to_string(newDrops) + " 帧 (累计 " + std::to_string(count) + ")";
    return alert;
}

} // namespace GUI::MainWindow
