// Frames a user sets on the Transmit page, byte for byte through the program, on a virtual X screen:
// the messages of a sample DBC (classic and CAN FD, extended and standard identifiers, big- and
// little-endian, float and 64-bit signals) added to the list, their physical values set in the
// signal editor, sent once and cyclically on the simulated CAN device opened as CAN FD; the
// Messages page shows each as set, decoded; the traffic logged to an ASC and then a BLF file from
// the Logging page, each log replayed to the bus from the Replay page (back onto the device's one
// CAN channel) while a second log records what the replay sends. Read back with the program's own log readers, the replay sent every
// logged frame with its identifier, FD flags, length and data, in order. Every click lands where
// the program's UI test server places the widget; pictures go to captures/ in the build folder.

#include "LiveProgram.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

using namespace AppTest;

namespace {

const QString kFoobarDbc = QStringLiteral(TARVO_SAMPLES_DIR "/dbc/cantools/foobar.dbc");

using Frames = std::vector<Core::Bus::Message>;

// A row of the transmit list as the picker adds it, the signal values the user types into the
// signal editor (row of the signal, typed text), and what the monitor shows for its frames.
struct SentRow {
    const char* name;
    QString id;     // as the monitor shows it
    QString type;   // the monitor's Type column
    QVector<QPair<int, QString>> values;
    QString decoded; // the monitor's Signals column
};

const SentRow kRows[] = {
    // Big-endian 12-bit signal with offset and scale; a big-endian float.
    {"Foo", "0x12330", "Ext", {{0, "260.5"}, {1, "3.5"}}, "Foo=260.5 degK; Bar=3.5 m"},
    {"Fum", "0x12331", "Ext", {{0, "7"}}, "Fum=7; Fam=Disabled"},
    // A little-endian float.
    {"Bar", "0x12332", "Ext", {{0, "1.25"}}, "Binary32=1.25"},
    // 64 bytes of CAN FD with bit rate switch; two 64-bit signals (the monitor's summary keeps four
    // significant digits).
    {"CanFd", "0x12333", "Ext/FD/BRS", {{0, "305419896"}, {1, "42"}}, "Fie=3.054e+08; Fas=42"},
    {"FOOBAR", "0x30C", "Std", {{0, "1"}}, "ACC_02_CRC=1"},
};

// Frames each row sends cyclically per log.
constexpr int kCyclicCount = 10;

// An identifier as the monitor shows it.
QString idText(uint32_t id)
{
    return "0x" + QString::number(id, 16).toUpper();
}

bool isTx(const Core::Bus::Message& frame)
{
    return frame.direction == Core::Bus::Message::kDirectionTx;
}

// Where the time stamps go back, if anywhere: the frame before and the frame that is earlier.
std::string timeGoesBack(const Frames& frames)
{
    const auto later = std::adjacent_find(frames.begin(), frames.end(), [](const Core::Bus::Message& a, const Core::Bus::Message& b) {
        return b.timestamp < a.timestamp;
    });
    if (later == frames.end())
        return {};
    return "frame " + std::to_string(later - frames.begin()) + " (identifier " + std::to_string(later->frameId().id)
        + ", direction " + std::to_string(later->direction) + ", at " + std::to_string(later->timestamp)
        + ") is followed by identifier " + std::to_string(std::next(later)->frameId().id) + ", direction "
        + std::to_string(std::next(later)->direction) + ", at " + std::to_string(std::next(later)->timestamp);
}

// The frames of a log that the replay logged as sent, in order.
Frames sentFrames(const Frames& frames)
{
    Frames sent;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(sent), isTx);
    return sent;
}

// Each frame of `replayed` is the frame of `logged` at its place: identifier, FD flags, length and data.
void expectSameFrames(const Frames& logged, const Frames& replayed)
{
    ASSERT_EQ(replayed.size(), logged.size()) << "every logged frame was replayed once";
    for (size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + ", identifier " + std::to_string(logged[i].frameId().id));
        EXPECT_EQ(replayed[i].frameId().id, logged[i].frameId().id);
        EXPECT_EQ(replayed[i].extended(), logged[i].extended());
        EXPECT_EQ(replayed[i].fd, logged[i].fd);
        EXPECT_EQ(replayed[i].brs, logged[i].brs);
        EXPECT_EQ(replayed[i].data(), logged[i].data());
    }
}

// The data bytes of a frame as the pages show them ("00 83 40").
QString bytesText(const std::vector<uint8_t>& data)
{
    QStringList bytes;
    for (uint8_t byte : data)
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(' ');
}

class Bench {
public:
    explicit Bench(LiveProgram& live) : m_live(live) {}

    // The "Sent" column of the transmit list, row by row.
    QVector<int> sentCounts()
    {
        QVector<int> counts;
        for (int row = 0; row < int(std::size(kRows)); ++row)
            counts << m_live.cellText("messageTableWidget", row, 8).toInt();
        return counts;
    }

    // Logging to `file` (in the program's folder) in the format, started from the Logging page.
    bool startLogging(const QString& format, const QString& file)
    {
        return m_live.openPage("Logging", "Logging") && m_live.choose("formatCombo", format)
            && m_live.typeInto(named("filePathEdit"), {"type", file, "key", "Tab"})
            && m_live.waitFor(showing("QLineEdit", file)) && m_live.click(named("startButton"))
            && waitForLabel("stateValueLabel", "Recording");
    }

    bool stopLogging()
    {
        return m_live.openPage("Logging", "Logging") && m_live.click(named("stopButton"))
            && waitForLabel("stateValueLabel", "Stopped");
    }

    // The list sent once, then ten times cyclically until the page stops by itself, and every
    // frame back as sent in the status bar's count.
    bool sendOnceAndCyclic()
    {
        const int rows = int(std::size(kRows));
        m_sent += rows;
        if (!m_live.openPage("Transmit", "Transmit") || !m_live.clickTab("tabWidget", "Message List")
            || !m_live.click(named("sendAllButton")) || !m_live.waitForSentCount(m_sent))
            return false;
        m_sent += kCyclicCount * rows;
        return m_live.click(named("startCyclicButton"))
            && LiveProgram::waitUntil([&] { return sentCounts() == QVector<int>(rows, kCyclicCount); })
            && m_live.waitFor([](const QJsonObject& w) {
                   return w.value("name") == "startCyclicButton" && w.value("visible").toBool() && w.value("enabled").toBool();
               })
            && m_live.waitForSentCount(m_sent);
    }

    // The log opened on the Replay page and played to the bus, until the page has sent all of it
    // and every frame is back as sent.
    bool replay(const QString& path, int frames)
    {
        if (!m_live.openPage("Replay", "Replay") || !m_live.openDialog(named("rpOpenBtn"), "fileNameEdit")
            || !m_live.input({"type", path, "key", "Return"})
            || !waitForLabel("rpStatus", QStringLiteral("Stopped \u00b7 0 / %1 frames").arg(frames), true))
            return false;
        // The box of "Send to bus" is at its left end; the rest of its wide row takes no click.
        const QJsonObject box = firstWidget(m_live.dump(), named("rpSendToBus"));
        if (!box.value("checked").toBool()
            && !m_live.clickAt(box.value("x").toInt() + 8, box.value("y").toInt() + box.value("h").toInt() / 2))
            return false;
        return m_live.waitFor([](const QJsonObject& w) { return w.value("name") == "rpSendToBus" && w.value("checked").toBool(); })
            && m_live.waitFor([](const QJsonObject& w) { return w.value("name") == "rpMap_0" && w.value("current") == "CAN1"; })
            && m_live.click(named("rpPlayBtn"))
            && waitForLabel("rpStatus", QStringLiteral("Stopped \u00b7 %1 / %1 frames \u00b7 %1 sent to bus").arg(frames), true)
            && m_live.waitForSentCount(m_sent += frames);
    }

private:
    bool waitForLabel(const QString& name, const QString& text, bool startsWith = false)
    {
        return !m_live
                    .textOnceItHolds(name, [&](const QString& shown) { return startsWith ? shown.startsWith(text) : shown == text; })
                    .isEmpty();
    }

    LiveProgram& m_live;
    int m_sent = 0;
};

TEST(TransmitLogReplayOnScreen, FramesSetFromTheDatabaseAreLoggedAndReplayedByteForByte)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!QFileInfo::exists(kFoobarDbc))
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    program.env().insert("HOME", program.root());
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program, kFoobarDbc));
    const QString root = program.root();
    std::map<QString, QString> dataById; // what the list sends, by the monitor's identifier
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        Bench bench(live);
        // The simulated CAN device, its channel opened as CAN FD.
        ASSERT_TRUE(live.selectDevice("Simulated CAN"));
        ASSERT_TRUE(live.click(named("channelFd_0")));
        ASSERT_TRUE(live.connectShownDevice({0}));

        // Every message of the DBC into the list, Ctrl+A in the picker.
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.click(named("txAddFromDbcButton")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.clickCell("dbcMultiPickerTable", 0, 0));
        ASSERT_TRUE(live.input({"key", "ctrl+a"}));
        ASSERT_TRUE(live.click(showing("QPushButton", "OK")) && live.waitFor(named("dbcMultiPickerTable"), false));
        ASSERT_EQ(live.waitForRows("messageTableWidget", [](const QVector<QJsonObject>& rows) {
                          return rows.size() == int(std::size(kRows));
                      }).size(),
                  int(std::size(kRows)));
        // The physical values typed into the signal editor; ten frames of each every 100 ms.
        for (int row = 0; row < int(std::size(kRows)); ++row) {
            SCOPED_TRACE(kRows[row].name);
            ASSERT_EQ(live.cellText("messageTableWidget", row, 0), kRows[row].name);
            ASSERT_TRUE(live.clickCell("messageTableWidget", row, 0));
            ASSERT_TRUE(live.waitFor(named("txSigTable")));
            for (const auto& [signal, typed] : kRows[row].values)
                ASSERT_TRUE(live.editCell("txSigTable", signal, 1, typed, typed));
            dataById[kRows[row].id] = live.cellText("messageTableWidget", row, 4);
        }
        EXPECT_EQ(dataById["0x12330"], "00 83 40 00 84 18 00 00") << "Foo 260.5 degK, Bar 3.5 m as 32-bit float";
        EXPECT_TRUE(dataById["0x12333"].startsWith("78 56 34 12 00 00 00 00 2A 00")) << dataById["0x12333"].toStdString();
        EXPECT_EQ(dataById["0x12333"].split(' ').size(), 64);
        ASSERT_TRUE(live.typeInto(named("countSpinBox"), {"type", QString::number(kCyclicCount), "key", "Tab"}));
        ASSERT_TRUE(live.screenshot("transmit_log_replay_list.png"));

        // Logged to ASC, then to BLF: once and ten times cyclically each.
        ASSERT_TRUE(bench.startLogging("ASC (*.asc)", "sent.asc"));
        ASSERT_TRUE(bench.sendOnceAndCyclic());
        ASSERT_TRUE(bench.stopLogging());
        ASSERT_TRUE(bench.startLogging("BLF (*.blf)", "sent.blf"));
        ASSERT_TRUE(bench.sendOnceAndCyclic());
        ASSERT_TRUE(bench.stopLogging());

        // The Messages page: the list's frames as sent, decoded with the values typed.
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        const QVector<QJsonObject> monitor = live.waitForRows("messageTableView", [](const QVector<QJsonObject>& rows) {
            return std::count_if(rows.begin(), rows.end(), [](const QJsonObject& r) { return r.value("Direction") == "Tx"; })
                >= 2 * (1 + kCyclicCount) * int(std::size(kRows));
        });
        ASSERT_TRUE(live.screenshot("transmit_log_replay_monitor.png"));
        for (const SentRow& row : kRows) {
            SCOPED_TRACE(row.name);
            const int shown = int(std::count_if(monitor.begin(), monitor.end(), [&](const QJsonObject& r) {
                return r.value("ID") == row.id && r.value("Direction") == "Tx";
            }));
            EXPECT_EQ(shown, 2 * (1 + kCyclicCount)) << "once and ten times cyclically, into each of the two logs";
            for (const QJsonObject& r : monitor) {
                if (r.value("ID") != row.id || r.value("Direction") != "Tx")
                    continue;
                EXPECT_EQ(r.value("Type").toString(), row.type);
                EXPECT_EQ(r.value("Data").toString(), dataById[row.id]);
                EXPECT_EQ(r.value("Length").toString().toInt(), dataById[row.id].split(' ').size());
                EXPECT_EQ(r.value("Msg Name").toString(), row.name);
                EXPECT_EQ(r.value("Signals").toString(), row.decoded);
            }
        }

        // Each log replayed to the bus while another log records the replay.
        const size_t ascFrames = Core::Services::LogRecorder::importFromFile((root + "/sent.asc").toStdString()).size();
        const size_t blfFrames = Core::Services::LogRecorder::importFromFile((root + "/sent.blf").toStdString()).size();
        ASSERT_GT(ascFrames, 0u);
        ASSERT_GT(blfFrames, 0u);
        ASSERT_TRUE(bench.startLogging("ASC (*.asc)", "replayed.asc"));
        ASSERT_TRUE(bench.replay(root + "/sent.asc", int(ascFrames)));
        ASSERT_TRUE(live.screenshot("transmit_log_replay_replayed_asc.png"));
        ASSERT_TRUE(bench.stopLogging());
        ASSERT_TRUE(bench.startLogging("BLF (*.blf)", "replayed.blf"));
        ASSERT_TRUE(bench.replay(root + "/sent.blf", int(blfFrames)));
        ASSERT_TRUE(bench.stopLogging());
        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }

    const struct {
        const char* log;
        const char* replayed;
    } logs[] = {{"sent.asc", "replayed.asc"}, {"sent.blf", "replayed.blf"}};
    for (const auto& c : logs) {
        SCOPED_TRACE(c.log);
        const Frames logged = Core::Services::LogRecorder::importFromFile((root + "/" + c.log).toStdString());
        EXPECT_EQ(timeGoesBack(logged), "");
        // Every frame the list sent is in the log, as sent.
        for (int row = 0; row < int(std::size(kRows)); ++row) {
            SCOPED_TRACE(kRows[row].name);
            const Frames ours = [&] {
                Frames found;
                std::copy_if(logged.begin(), logged.end(), std::back_inserter(found), [&](const Core::Bus::Message& f) {
                    return isTx(f) && idText(f.frameId().id) == kRows[row].id;
                });
                return found;
            }();
            EXPECT_EQ(int(ours.size()), 1 + kCyclicCount) << "once and cyclically, as the page counted";
            for (const Core::Bus::Message& frame : ours) {
                EXPECT_EQ(bytesText(frame.data()), dataById[kRows[row].id]);
                EXPECT_EQ(frame.fd, kRows[row].type.contains("FD"));
                EXPECT_EQ(frame.brs, kRows[row].type.contains("BRS"));
                EXPECT_EQ(frame.extended(), kRows[row].type.startsWith("Ext"));
            }
        }
        // The replay sent the whole log, frame by frame, in order.
        const Frames replayed = sentFrames(Core::Services::LogRecorder::importFromFile((root + "/" + c.replayed).toStdString()));
        EXPECT_EQ(timeGoesBack(replayed), "");
        expectSameFrames(logged, replayed);
    }
}

} // namespace
