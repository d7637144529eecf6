// The Databases page in the real program, as a new user meets it on a virtual X screen: an LDF and
// a DBC file of the shared samples added, the project explorer listing them down to their
// signals; the LDF bound to LIN1 decodes the simulated LIN device's frames there and, bound to
// LIN2 instead, no longer does; the DBC removed, a broken LDF marked in the explorer and its
// reason shown on the page; the project saved, and after a restart the LDF is back with its
// channel and decodes again, and the broken file is still listed.

#include "LiveProgram.h"

#include <algorithm>

using namespace AppTest;

namespace {

const QString kLinSample = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/ldf/ldfparser/lin13.ldf")).canonicalFilePath();
const QString kCanSample = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/dbc/opendbc/hyundai_2015_ccan.dbc")).canonicalFilePath();

// The page's box of a channel clicked, and waited for until it reads `checked`.
bool setChannel(LiveProgram& live, const QString& channel, bool checked)
{
    const WidgetTest box = showing("QCheckBox", channel);
    if (!live.waitFor(box))
        return false;
    if (firstWidget(live.dump(), box).value("checked").toBool() != checked && !live.click(box))
        return false;
    return live.waitFor([box, checked](const QJsonObject& w) { return box(w) && w.value("checked").toBool() == checked; });
}

// The monitor emptied, then its 0x20 frames of LIN1 once `done` holds for them (the device sends
// one every half second, its first bit being the LDF's RearFogLampInd).
QVector<QJsonObject> frames20(LiveProgram& live, const std::function<bool(const QVector<QJsonObject>&)>& done)
{
    live.showTab(0);
    live.click(named("clearButton"));
    QVector<QJsonObject> found;
    live.waitForRows("messageTableView", [&](const QVector<QJsonObject>& rows) {
        found.clear();
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                     [](const QJsonObject& row) { return row.value("ID") == "0x20" && row.value("Channel") == "LIN1"; });
        return found.size() >= 2 && done(found);
    }, 10000);
    return found;
}

bool decoded(const QVector<QJsonObject>& rows)
{
    return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const QJsonObject& row) {
        const bool on = row.value("Data").toString().toInt(nullptr, 16) & 1;
        return row.value("Msg Name") == "VL1_CEM_Frm1"
            && row.value("Signals").toString().startsWith(on ? "RearFogLampInd=on;" : "RearFogLampInd=off;");
    });
}

bool undecoded(const QVector<QJsonObject>& rows)
{
    return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const QJsonObject& row) {
        return row.value("Msg Name").toString().isEmpty() && row.value("Signals").toString().isEmpty();
    });
}

} // namespace

TEST(DatabasesOnScreen, SampleDatabasesBoundToChannelsDecodeAndComeBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (kLinSample.isEmpty() || kCanSample.isEmpty())
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    const QString broken = program.root() + "/broken.ldf";
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LIN_description_file;\nLIN_protocol_version = \"2.1\";\nFrames {\n  Half: 0x10, Node, 2 {\n");
    }
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();

        ASSERT_TRUE(live.addDatabase(kLinSample));
        ASSERT_TRUE(live.addDatabase(kCanSample));
        EXPECT_EQ(live.treeItem("projectTree", "0x20  VL1_CEM_FRM1").left(18), "0x20  VL1_CEM_FRM1");
        EXPECT_FALSE(live.treeItem("projectTree", "RearFogLampInd").isEmpty()) << "the LDF's signals are listed";
        EXPECT_TRUE(live.treeItem("projectTree", "CF_Ems_IdlStpFCO").contains("@bit58")) << "the DBC's signals are listed";
        live.grab("databases_live_added.png");

        ASSERT_TRUE(live.openFromExplorer("hyundai_2015_ccan.dbc"));
        ASSERT_TRUE(setChannel(live, "CAN1", true));
        ASSERT_TRUE(live.openFromExplorer("lin13.ldf"));
        EXPECT_TRUE(live.waitFor(showing("QLabel", "lin13.ldf   |   Frames: 7   |   Signals: 49")));
        ASSERT_TRUE(setChannel(live, "LIN1", true));

        ASSERT_TRUE(live.connectDevice("Simulated LIN"));
        EXPECT_TRUE(decoded(frames20(live, decoded))) << "bound to LIN1, the LDF decodes LIN1";
        live.grab("databases_live_decoded.png");

        ASSERT_TRUE(live.openFromExplorer("lin13.ldf"));
        ASSERT_TRUE(setChannel(live, "LIN1", false));
        ASSERT_TRUE(setChannel(live, "LIN2", true));
        EXPECT_TRUE(undecoded(frames20(live, undecoded))) << "bound to LIN2 only, the LDF leaves LIN1 alone";
        ASSERT_TRUE(live.openFromExplorer("lin13.ldf"));
        ASSERT_TRUE(setChannel(live, "LIN2", false));
        ASSERT_TRUE(setChannel(live, "LIN1", true));

        ASSERT_TRUE(live.openFromExplorer("hyundai_2015_ccan.dbc"));
        ASSERT_TRUE(live.click(showing("QPushButton", "Remove")));
        EXPECT_TRUE(live.waitForTreeItem("projectTree", "hyundai_2015_ccan.dbc", false));

        ASSERT_TRUE(live.addDatabase(broken));
        EXPECT_TRUE(live.waitForTreeItem("projectTree", "(parse failed)")) << "the broken file is marked";
        EXPECT_TRUE(live.waitFor(showing("QLabel", "broken.ldf could not be read: Frames section: unexpected EOF")))
            << "the page says why";
        live.grab("databases_live_broken.png");

        ASSERT_TRUE(live.saveNewProject("bench.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QJsonArray databases = program.projectFile("bench.tws").value("databases").toObject().value("dbc").toArray();
    QStringList saved;
    for (const QJsonValue& database : databases) {
        const QJsonObject entry = database.toObject();
        saved << QFileInfo(entry.value("path").toString()).fileName() + " " + entry.value("channels").toVariant().toStringList().join(',');
    }
    EXPECT_EQ(saved, QStringList({"lin13.ldf LIN1", "broken.ldf "})) << "the removed DBC is gone, the broken file kept";

    // Started again: the LDF is back with its channel and decodes; the broken file is marked again.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openFromExplorer("lin13.ldf"));
    const auto boxReads = [&again](const QString& channel, bool checked) {
        return again.waitFor([channel, checked](const QJsonObject& w) {
            return showing("QCheckBox", channel)(w) && w.value("checked").toBool() == checked;
        });
    };
    EXPECT_TRUE(boxReads("LIN1", true));
    EXPECT_TRUE(boxReads("LIN2", false));
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws")) << "the page showing the project's binding is no change";
    EXPECT_TRUE(again.waitForTreeItem("projectTree", "(parse failed)"));
    EXPECT_TRUE(again.treeItem("projectTree", "hyundai").isEmpty());
    ASSERT_TRUE(again.connectDevice("Simulated LIN"));
    EXPECT_TRUE(decoded(frames20(again, decoded)));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
