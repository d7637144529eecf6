// The view replay in real time: the single-shot pacing timer keeps a log's spacing on the steady
// clock, at its own speed and scaled, within what a loaded machine's timers allow.

#include "gui/widgets/ReplayPanel.h"

#include "gui/support/GuiTestApp.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/hardware/FrameEvents.h"
#include "infrastructure/events/EventBus.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ReplayPacingTiming, FramesGoOutAtTheLogsPaceOnTheSteadyClock)
{
    TestSupport::guiApp();
    TestSupport::TemporaryFolder dir;
    {
        QFile log(QString::fromStdString(dir.file("paced.asc")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Text));
        log.write("base hex  timestamps absolute\n"
                  "   0.000000 1  100  Rx   d 1 00\n   0.300000 1  100  Rx   d 1 01\n"
                  "   0.600000 1  100  Rx   d 1 02\n   1.200000 1  100  Rx   d 1 03\n");
    }
    struct Case {
        int speedIndex;
        double speed;
    };
    for (const Case& c : {Case{1, 1.0}, Case{2, 2.0}}) {
        SCOPED_TRACE(c.speed);
        GUI::Widgets::ReplayPanel page;
        auto bus = std::make_shared<Infrastructure::Events::EventBus>();
        std::vector<int64_t> at;
        bus->subscribe<Core::Hardware::RxFrameEvent>(
            "timing", [&](const Core::Hardware::RxFrameEvent&) { at.push_back(Drivers::steadyNowNs()); });
        page.setEventBus(bus);
        ASSERT_EQ(4, page.loadReplayFile(QString::fromStdString(dir.file("paced.asc"))));
        page.findChild<QComboBox*>("rpSpeed")->setCurrentIndex(c.speedIndex);
        const int64_t start = Drivers::steadyNowNs();
        page.findChild<QPushButton*>("rpPlayBtn")->click();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !page.isPlaying(); }, 10000));
        ASSERT_EQ(4u, at.size());
        const double due[] = {0.0, 300.0, 600.0, 1200.0};
        for (std::size_t i = 0; i < 4; ++i) {
            const double ms = static_cast<double>(at[i] - start) / 1e6;
            EXPECT_GE(ms, due[i] / c.speed - 1.0) << "frame " << i << " early";
            EXPECT_LE(ms, due[i] / c.speed + 150.0) << "frame " << i << " late";
        }
    }
}

} // namespace
