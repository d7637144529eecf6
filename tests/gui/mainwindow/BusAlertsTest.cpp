/*
 * Checks how bus health and device counters become user-facing alerts: busHealthLine turns
 * per-channel CanBusHealth state into one status text, a tool tip and a severity flag, and
 * DeviceAlertTracker turns rising counters into one-time alerts. The health tests apply every
 * report at 1000 ms and then read the line at a later time, so time-limited alerts can be checked
 * on both sides of their window. The tracker tests feed a sequence of counter readings and compare
 * the alert each reading returns, or its absence.
 */
#include "gui/mainwindow/BusAlerts.h"
#include "support/CanErrorReports.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Core::Hardware::CanBusHealth;
using Core::Hardware::CanErrorInfo;
using GUI::MainWindow::busHealthLine;
using GUI::MainWindow::DeviceAlertTracker;

namespace {

// A state report (no error frames) unless frames are given; other errors than acknowledgment.
CanErrorInfo stateReport(uint8_t state, uint8_t tec, uint8_t rec, uint16_t frames = 0,
                         uint8_t flags = CanErrorInfo::kFlagBitDominant)
{
    // With frames at 0 the report carries only the error state and counters; the default flags
    // exclude acknowledgment, so only cases that pass kFlagAck can raise the acknowledgment alert.
    return TestSupport::deviceReport(state, flags, frames, tec, rec);
}

} // namespace

TEST(BusHealthLine, AlertsPerChannelInChannelOrder)
{
    struct Case {
        const char* name;
        // Channels are zero-based, while the texts are one-based: channel 1 reads "CAN2".
        std::vector<std::pair<uint8_t, CanErrorInfo>> reports; // channel, report at t = 1000 ms
        int64_t nowMs;
        QString text;
        int toolTipLines;
        bool severe;
    };
    // Error warning alone is not severe; passive or bus off is. Several channels are joined with
    // two spaces in channel order. The acknowledgment alert holds 1900 ms after the report but has
    // given way to the state text 2100 ms after.
    const std::vector<Case> cases = {
        {"all unknown", {}, 2000, QString(), 0, false},
        {"error active", {{0, stateReport(CanErrorInfo::kStateActive, 5, 0)}}, 2000, QString(), 0, false},
        {"warning alone is amber", {{1, stateReport(CanErrorInfo::kStateWarning, 96, 3)}}, 2000,
         "CAN2: error warning (TEC 96 / REC 3)", 1, false},
        {"warning and bus off",
         {{0, stateReport(CanErrorInfo::kStateWarning, 100, 0)}, {2, stateReport(CanErrorInfo::kStateBusOff, 255, 0)}},
         2000, "CAN1: error warning (TEC 100 / REC 0)  CAN3: bus off", 2, true},
        {"error passive", {{3, stateReport(CanErrorInfo::kStatePassive, 128, 7)}}, 2000,
         "CAN4: error passive (TEC 128 / REC 7)", 1, true},
        {"acknowledgment only, within the window",
         {{0, stateReport(CanErrorInfo::kStateWarning, 120, 0, 3, CanErrorInfo::kFlagAck)}}, 2900,
         "CAN1: no other node acknowledges", 1, true},
        {"acknowledgment only, window passed",
         {{0, stateReport(CanErrorInfo::kStateWarning, 120, 0, 3, CanErrorInfo::kFlagAck)}}, 3100,
         "CAN1: error warning (TEC 120 / REC 0)", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanBusHealth health;
        for (const auto& [channel, report] : c.reports)
            health.applyErrorInfo(channel, report, 1000);
        const auto line = busHealthLine(health, c.nowMs);
        EXPECT_EQ(line.text, c.text);
        // Splitting an empty string yields one element, so an empty tool tip is counted as 0 lines
        // explicitly.
        EXPECT_EQ(line.toolTip.isEmpty() ? 0 : line.toolTip.split('\n').size(), c.toolTipLines);
        EXPECT_EQ(line.severe, c.severe);
    }
}

TEST(BusHealthLine, FrameFromAnotherNodeEndsTheAcknowledgmentAlert)
{
    CanBusHealth health;
    // The acknowledgment alert appears even for an error-active channel, and still holds 500 ms
    // later.
    health.applyErrorInfo(0, stateReport(CanErrorInfo::kStateActive, 8, 0, 1, CanErrorInfo::kFlagAck), 1000);
    EXPECT_EQ(busHealthLine(health, 1500).text, "CAN1: no other node acknowledges");
    // A received frame counts as an answer from another node, which ends the alert before its
    // window runs out.
    health.noteFrame(0, 1600);
    EXPECT_TRUE(busHealthLine(health, 1700).text.isEmpty());
}

TEST(DeviceAlerts, DroppedFramesOncePerIncreaseAndRebasedWhenTheCountGoesBack)
{
    struct Step {
        uint32_t count;
        std::optional<QString> text;
    };
    const auto dropped = [](int news, int total) {
        return QString("The device dropped %1 frames because the PC did not read them in time (%2 in total since "
                       "connecting).")
            .arg(news)
            .arg(total);
    };
    // Trace: 0 raises nothing; 5 reports 5 new of 5; a repeated 5 raises nothing; 12 reports 7
    // new; 3 is lower, so no alert and 3 becomes the new base; 4 then reports 1 new of 4.
    const std::vector<Step> steps = {
        {0, std::nullopt}, {5, dropped(5, 5)},  {5, std::nullopt}, {12, dropped(7, 12)},
        {3, std::nullopt}, {4, dropped(1, 4)}, {4, std::nullopt},
    };
    DeviceAlertTracker tracker;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const auto alert = tracker.droppedFrames(steps[i].count);
        ASSERT_EQ(alert.has_value(), steps[i].text.has_value());
        if (alert) {
            EXPECT_EQ(alert->statusText, *steps[i].text);
        }
    }
}

TEST(DeviceAlerts, StallRecoveryOncePerChangeWithOneDecimalSeconds)
{
    DeviceAlertTracker tracker;
    // A zero stall count raises nothing.
    EXPECT_FALSE(tracker.stallRecovery(0, 0));
    const auto first = tracker.stallRecovery(1, 1500);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->statusText, "The PC stalled for 1.5 s and the device stopped its channels. They have been "
                                 "restarted; frames during the stall are missing.");
    // The status text gives seconds with one decimal (1500 ms → 1.5 s); the log text keeps
    // milliseconds.
    EXPECT_EQ(first->logText, "程序停顿 1500 ms, 设备停过通道, 已自动恢复");
    EXPECT_FALSE(tracker.stallRecovery(1, 1500));
    // After the count returns to 0, a following 1 counts as a change again.
    EXPECT_FALSE(tracker.stallRecovery(0, 0)); // a new device starts from zero: no alert
    const auto second = tracker.stallRecovery(1, 40);
    ASSERT_TRUE(second);
    // 40 ms rounds to 0.0 s, yet still raises an alert.
    EXPECT_TRUE(second->statusText.startsWith("The PC stalled for 0.0 s"));
}
