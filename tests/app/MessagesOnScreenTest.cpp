// The message monitor with a database in the real program, as a new user meets it on a virtual X
// screen: a new project, a DBC file of the shared samples added on the Databases page, the
// simulated CAN device connected, the monitor's rows named and decoded by the database, the page
// switched to physical values in overwrite mode, the project saved and the program left; started
// again, the project opens with its database, which decodes again, and the page keeps its mode.

#include "LiveProgram.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace AppTest;

namespace {

const QString kSampleDbc = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/dbc/opendbc/hyundai_2015_ccan.dbc")).canonicalFilePath();

// At least two EMS20 (0x200) rows, each with its FCO signal (bits 0-15, 0.128 ul per bit) the
// value of its two data bytes: the database decodes the live frames.
bool decodesEms20(const QVector<QJsonObject>& rows)
{
    int checked = 0;
    for (const QJsonObject& row : rows) {
        if (row.value("ID").toString() != "0x200")
            continue;
        if (row.value("Msg Name").toString() != "EMS20")
            return false;
        const QStringList bytes = row.value("Data").toString().split(' ', Qt::SkipEmptyParts);
        const QRegularExpressionMatch fco =
            QRegularExpression("FCO=([0-9.]+) ul").match(row.value("Signals").toString());
        if (bytes.size() != 2 || !fco.hasMatch())
            return false;
        const double raw = bytes[0].toInt(nullptr, 16) + 256 * bytes[1].toInt(nullptr, 16);
        // Shown with four significant digits.
        if (std::abs(fco.captured(1).toDouble() - raw * 0.128) > raw * 0.128 * 5e-4 + 0.06)
            return false;
        ++checked;
    }
    return checked >= 2;
}

bool checked(LiveProgram& live, const WidgetTest& widget)
{
    return live.waitFor(widget) && firstWidget(live.dump(), widget).value("checked").toBool();
}

} // namespace

TEST(MessagesOnScreen, ADatabaseFromTheSamplesDecodesLiveFramesAndComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (kSampleDbc.isEmpty())
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    const QString projectFile = program.root() + "/mine.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.click(named("createProjectBtn")));
        ASSERT_TRUE(live.openFromExplorer("Databases"));
        ASSERT_TRUE(live.click(showing("QPushButton", QStringLiteral("Add Database\u2026"))));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", kSampleDbc}));
        live.grab("messages_live_dbc_chosen.png");
        ASSERT_TRUE(live.input({"key", "Return", "sleep", "1000"}));
        live.grab("messages_live_dbc_added.png");
        ASSERT_TRUE(live.openFromExplorer("hyundai_2015_ccan.dbc"));

        ASSERT_TRUE(live.connectSimulatedCan());
        ASSERT_TRUE(live.showTab(0));
        EXPECT_TRUE(decodesEms20(live.waitForRows("messageTableView", decodesEms20)));
        const QVector<QJsonObject> rows = live.waitForRows("messageTableView", [](const QVector<QJsonObject>& all) {
            return std::any_of(all.begin(), all.end(), [](const QJsonObject& r) { return r.value("ID") == "0x400"; });
        });
        for (const QJsonObject& row : rows) {
            if (row.value("ID") == "0x400") {
                EXPECT_EQ(row.value("Msg Name").toString(), "CLU_CFG11");
            } else if (row.value("ID") == "0x100") {
                EXPECT_EQ(row.value("Msg Name").toString(), "") << "the database has no 0x100";
            }
        }

        // Physical values, one row per frame: the page's settings.
        ASSERT_TRUE(live.click(showing("QRadioButton", "Physical")));
        ASSERT_TRUE(live.click(showing("QPushButton", "Overwrite")));
        EXPECT_TRUE(checked(live, showing("QRadioButton", "Physical")));
        EXPECT_TRUE(checked(live, showing("QPushButton", "Overwrite")));
        const QVector<QJsonObject> overwritten = live.waitForRows("messageTableView", [](const QVector<QJsonObject>& all) {
            return !all.isEmpty() && all.size() <= 6;
        });
        EXPECT_LE(overwritten.size(), 6) << "one row for each of the device's six frames";

        // Saved under a name in the folder the dialog opens on, then the program left.
        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "mine.tws", "key", "Return"}));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - mine.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    QFile saved(projectFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonArray dbc =
        QJsonDocument::fromJson(saved.readAll()).object().value("databases").toObject().value("dbc").toArray();
    ASSERT_EQ(dbc.size(), 1);
    EXPECT_EQ(QFileInfo(dbc[0].toObject().value("path").toString()).canonicalFilePath(),
              QFileInfo(kSampleDbc).canonicalFilePath());

    // Started again: the last project opens with its database, and the page with its settings.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openFromExplorer("hyundai_2015_ccan.dbc")) << "the explorer lists the database";
    ASSERT_TRUE(again.showTab(0));
    EXPECT_TRUE(checked(again, showing("QRadioButton", "Physical")));
    EXPECT_TRUE(checked(again, showing("QPushButton", "Overwrite")));
    ASSERT_TRUE(again.connectSimulatedCan());
    ASSERT_TRUE(again.showTab(0));
    // Overwrite mode: the one 0x200 row is updated in place, named and decoded again.
    const auto ems20 = [](const QVector<QJsonObject>& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const QJsonObject& r) {
            return r.value("ID") == "0x200" && r.value("Msg Name") == "EMS20"
                && r.value("Signals").toString().contains(QRegularExpression("^FCO=[0-9.]+ ul; "));
        });
    };
    EXPECT_TRUE(ems20(again.waitForRows("messageTableView", ems20))) << "the database decodes again";
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
