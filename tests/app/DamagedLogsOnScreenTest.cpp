// Damaged and foreign log files on the Replay page, as a user meets them on a virtual X screen: a
// BLF file cut off in the middle loads the frames before the cut and a box names the byte where
// it is damaged; a text file named .blf is refused with the reason, and the loaded log stays.

#include "LiveProgram.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The file chosen with Open Log..., once the box it raises shows: its main text and explanation.
std::pair<QString, QString> openLog(AppTest::LiveProgram& live, const QString& name)
{
    using namespace AppTest;
    if (!live.click(named("rpOpenBtn")) || !live.chooseFile(name))
        return {QStringLiteral("<no chooser>"), QString()};
    const QString text = live.messageBoxText();
    const QString info = firstWidget(live.dump(), named("tarvoMessageInfo")).value("text").toString();
    return {text, info};
}

} // namespace

TEST(DamagedLogsOnScreen, ACutLogLoadsWhatItHoldsAndAForeignFileIsRefusedWithTheReason)
{
    using namespace AppTest;
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    // A log of several containers, cut off three quarters of the way in.
    std::vector<Core::Bus::Message> frames;
    for (uint32_t i = 0; i < 8000; ++i) {
        Core::Bus::Message m(Core::Bus::FrameId(0x100 + i % 64, false), "m", 8, Core::Bus::Protocol::CAN);
        m.setData({static_cast<uint8_t>(i), 1, 2, 3, 4, 5, 6, 7});
        m.timestamp = 638000000000000000 + static_cast<int64_t>(i) * 10000;
        frames.push_back(m);
    }
    const QString whole = program.root() + "/whole.blf";
    ASSERT_TRUE(Core::Services::LogRecorder::exportToFile(whole.toStdString(), frames));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cut = program.root() + "/cut.blf";
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(bytes.size() * 3 / 4));
    cutFile.close();
    const Core::LogFiles::LogImport read = Core::Services::LogRecorder::importLog(cut.toStdString());
    ASSERT_TRUE(read.damaged());
    ASSERT_GT(read.messages.size(), 1000u);
    QFile text(program.root() + "/notes.blf");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("date Tue Mar 05 13:00:00.000 2024\nbase hex  timestamps absolute\n");
    text.close();

    LiveProgram live(program);
    ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
    ASSERT_TRUE(live.openPage("Replay", "Replay"));

    const auto [damagedText, damagedInfo] = openLog(live, "cut.blf");
    EXPECT_EQ(damagedText, cut);
    EXPECT_TRUE(damagedInfo.startsWith(QStringLiteral("The file is damaged at byte %1: %2 frames could be read")
                                           .arg(read.damagedAt)
                                           .arg(read.messages.size())))
        << damagedInfo.toStdString();
    ASSERT_TRUE(live.grab("damaged_logs_cut.png"));
    ASSERT_TRUE(live.closeMessageBox());
    const QString loaded = QStringLiteral("Stopped \u00b7 0 / %1 frames").arg(read.messages.size());
    EXPECT_FALSE(live.textOnceItHolds("rpStatus", [&](const QString& t) { return t == loaded; }).isEmpty());

    const auto [refusedText, refusedInfo] = openLog(live, "notes.blf");
    EXPECT_EQ(refusedText, QStringLiteral("Cannot read the log file:\n") + program.root() + "/notes.blf");
    EXPECT_EQ(refusedInfo, QStringLiteral("The file is not a BLF log file."));
    ASSERT_TRUE(live.closeMessageBox());
    EXPECT_EQ(firstWidget(live.dump(), named("rpStatus")).value("text").toString(), loaded) << "the loaded log stays";
    EXPECT_EQ(firstWidget(live.dump(), named("rpPathEdit")).value("text").toString(), cut);
    ASSERT_TRUE(live.grab("damaged_logs_refused.png"));
    EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
}
