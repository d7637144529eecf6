// Triggered logging as a new user sets it up on a virtual X screen: the simulated CAN device
// connected, the Logging page's trigger turned on for the device's once-a-second message 0x500,
// 2 s kept before and 0.5 s recorded after each of two triggers a second apart. A file's window
// before reaches back to the previous trigger and no further, so the frames that followed the
// first trigger must be in both files alike. After a restart the page shows the trigger as it was
// set. Pictures of the screen go to captures/ in the build folder.

#include "LiveProgram.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct LoggedFrame {
    double seconds = 0; // from the file's time base
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

std::vector<LoggedFrame> readLog(const QString& path)
{
    const Core::LogFiles::LogImport log = Core::Services::LogRecorder::importLog(path.toStdString());
    std::vector<LoggedFrame> frames;
    for (const Core::Bus::Message& m : log.messages)
        frames.push_back({(m.timestamp - log.timeBase) / 1e7, m.frameId().id, m.data()});
    return frames;
}

// The place of the first frame with the identifier; -1 when none.
int firstWithId(const std::vector<LoggedFrame>& frames, uint32_t id)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

AppTest::WidgetTest enabledShowing(const QString& name, const QString& text)
{
    return [=](const QJsonObject& w) {
        return w.value("name") == name && w.value("visible").toBool() && w.value("enabled").toBool()
            && w.value("text").toString() == text;
    };
}

TEST(TriggeredLoggingOnScreen, TwoTriggerFilesWithTheirWindowsAndTheSettingsAfterARestart)
{
    using namespace AppTest;
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.env().insert("HOME", program.root());
    writeLastProject(program);
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));
        ASSERT_TRUE(live.openPage("Logging", "Logging"));
        ASSERT_TRUE(live.typeInto(named("filePathEdit"), {"type", "trig.asc"}));
        // The group's check box sits in its title, at the group's top left.
        const QJsonObject group = firstWidget(live.dump(), named("triggerGroup"));
        ASSERT_TRUE(live.clickAt(group.value("x").toInt() + 40, group.value("y").toInt() + 10));
        ASSERT_TRUE(live.waitFor(enabledShowing("triggerPreSpin", "2.0 s"))) << "the trigger is turned on";
        ASSERT_TRUE(live.typeInto(named("triggerIdEdit"), {"type", "500"}));
        ASSERT_TRUE(live.typeInto(named("triggerPostSpin"), {"type", "0.5", "key", "Tab"}));
        ASSERT_TRUE(live.waitFor(showing("QDoubleSpinBox", "0.5 s")));
        ASSERT_TRUE(live.typeInto(named("triggerCountSpin"), {"type", "2", "key", "Tab"}));
        ASSERT_TRUE(live.waitFor(enabledShowing("triggerCountSpin", "2")));
        ASSERT_TRUE(live.screenshot("triggered_logging_set.png"));
        ASSERT_TRUE(live.click(named("startButton")));
        ASSERT_FALSE(live.textOnceItHolds("stateValueLabel", [](const QString& text) {
                         return text == "Finished: 2 trigger(s) recorded";
                     }).isEmpty());
        EXPECT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("name") == "fileValueLabel" && w.value("text").toString().endsWith("trig_002.asc");
        }));
        ASSERT_TRUE(live.screenshot("triggered_logging_finished.png"));
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }

    const std::vector<LoggedFrame> first = readLog(program.root() + "/trig_001.asc");
    const std::vector<LoggedFrame> second = readLog(program.root() + "/trig_002.asc");
    EXPECT_FALSE(QFile::exists(program.root() + "/trig_003.asc"));
    // Each file: the trigger 2 s after its time base, nothing later than 0.5 s after it.
    for (const std::vector<LoggedFrame>* file : {&first, &second}) {
        ASSERT_FALSE(file->empty());
        EXPECT_LE(file->back().seconds, 2.5 + 1e-6);
    }
    const int trigger = firstWithId(first, 0x500);
    ASSERT_GE(trigger, 0);
    EXPECT_NEAR(2.0, first[static_cast<std::size_t>(trigger)].seconds, 1e-6);
    const int secondTrigger = firstWithId(second, 0x500);
    ASSERT_GE(secondTrigger, 0) << "the second trigger";
    EXPECT_NEAR(2.0, second[static_cast<std::size_t>(secondTrigger)].seconds, 1e-6);
    // The second file begins with the frame that followed the first trigger and from there holds
    // every frame of the first file, in order, at the same distance from each other.
    const std::size_t after = static_cast<std::size_t>(trigger) + 1;
    ASSERT_LT(after, first.size());
    ASSERT_GE(second.size(), first.size() - after);
    const double shift = first[after].seconds - second[0].seconds;
    for (std::size_t i = after; i < first.size(); ++i) {
        const LoggedFrame& both = second[i - after];
        EXPECT_EQ(first[i].id, both.id) << "frame " << i;
        EXPECT_EQ(first[i].data, both.data) << "frame " << i;
        EXPECT_NEAR(first[i].seconds - shift, both.seconds, 3e-6) << "frame " << i;
    }
    EXPECT_GT(secondTrigger, static_cast<int>(first.size() - after) - 1) << "the second trigger after the first file's end";

    // After a restart the page shows the trigger as it was set.
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.openPage("Logging", "Logging"));
        EXPECT_TRUE(live.waitFor(enabledShowing("triggerIdEdit", "500")));
        EXPECT_TRUE(live.waitFor(enabledShowing("triggerPreSpin", "2.0 s")));
        EXPECT_TRUE(live.waitFor(enabledShowing("triggerPostSpin", "0.5 s")));
        EXPECT_TRUE(live.waitFor(enabledShowing("triggerCountSpin", "2")));
        ASSERT_TRUE(live.screenshot("triggered_logging_restarted.png"));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
}

} // namespace
