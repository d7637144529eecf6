// The Filters page in the real program, as a new user sets it on a virtual X screen while the
// simulated CAN device sends: an identifier range in the quick filter, a block rule in the table
// and an expression narrow the monitor step by step; the project saved and the program left,
// started again, the page shows the same settings and they filter the traffic before the page is
// opened.

#include "LiveProgram.h"

#include <QJsonDocument>

#include <set>

using namespace AppTest;

namespace {

std::set<QString> identifiers(const QVector<QJsonObject>& rows)
{
    std::set<QString> ids;
    for (const QJsonObject& row : rows)
        ids.insert(row.value("ID").toString());
    return ids;
}

// The monitor emptied, then its identifiers once every frame of the device's slowest second has
// had time to arrive (the 0x500 frame comes once a second): `expected` is the set that must show.
std::set<QString> shownAfterClear(LiveProgram& live, const std::set<QString>& expected)
{
    live.showTab(0);
    live.click(showing("QPushButton", "Clear"));
    return identifiers(live.waitForRows("messageTableView", [&](const QVector<QJsonObject>& rows) {
        return identifiers(rows) == expected;
    }, 5000));
}

} // namespace

TEST(FiltersOnScreen, RangesRulesAndAnExpressionNarrowTheTrafficAndComeBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    ASSERT_NO_FATAL_FAILURE(writeLastProject(program));
    const QString project = program.root() + "/project/bench.tws";
    const std::set<QString> all = {"0x100", "0x200", "0x300", "0x400", "0x500", "0x7E8"};
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.connectSimulatedCan());
        EXPECT_EQ(shownAfterClear(live, all), all);

        ASSERT_TRUE(live.openFromExplorer("Filters"));
        ASSERT_TRUE(live.typeInto(named("editId"), {"type", "200-400", "key", "Return"}));
        EXPECT_EQ(shownAfterClear(live, {"0x200", "0x300", "0x400"}), (std::set<QString>{"0x200", "0x300", "0x400"}));

        // A rule: Block 0x300 to 0x300, its cells edited from the keyboard.
        ASSERT_TRUE(live.openFromExplorer("Filters"));
        ASSERT_TRUE(live.click(named("addRuleButton")));
        ASSERT_TRUE(live.clickFirstRow("ruleTable"));
        ASSERT_TRUE(live.input({"key", "Home", "key", "Right", "key", "F2", "key", "ctrl+a", "type", "block", "key", "Return",
                                "key", "Right", "key", "F2", "key", "ctrl+a", "type", "300", "key", "Return",
                                "key", "Right", "key", "F2", "key", "ctrl+a", "type", "300", "key", "Return"}));
        EXPECT_EQ(shownAfterClear(live, {"0x200", "0x400"}), (std::set<QString>{"0x200", "0x400"}));

        // An expression, applied when the focus leaves it.
        ASSERT_TRUE(live.openFromExplorer("Filters"));
        ASSERT_TRUE(live.click(named("editAdvanced")));
        ASSERT_TRUE(live.input({"type", "dlc ", "key", "equal", "key", "equal", "type", " 1"}));
        ASSERT_TRUE(live.click(named("editId")));
        EXPECT_EQ(shownAfterClear(live, {"0x400"}), std::set<QString>{"0x400"});

        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        EXPECT_TRUE(live.waitForTitle("Tarvo Studio - bench.tws")) << "saved: the title loses its mark";
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject filters = QJsonDocument::fromJson(file.readAll()).object().value("filters").toObject();
    EXPECT_EQ(filters.value("quickId").toString(), "200-400");
    EXPECT_EQ(filters.value("advancedExpr").toString(), "dlc == 1");
    const QJsonArray rules = filters.value("rules").toArray();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].toObject().value("type").toString(), "block");
    EXPECT_EQ(rules[0].toObject().value("idMin").toString(), "0X300");
    EXPECT_EQ(rules[0].toObject().value("idMax").toString(), "0X300");

    // Started again: the filters apply before the page is opened, and the page shows them.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.connectSimulatedCan());
    EXPECT_EQ(shownAfterClear(again, {"0x400"}), std::set<QString>{"0x400"});
    ASSERT_TRUE(again.openFromExplorer("Filters"));
    EXPECT_TRUE(again.waitFor(showing("QLineEdit", "200-400")));
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - bench.tws")) << "the page showing the project's filters is no change of it";
    const QVector<QJsonObject> shownRules = namedRows(again.request({{"cmd", "cells"}, {"object", "ruleTable"}}));
    ASSERT_EQ(shownRules.size(), 1);
    EXPECT_EQ(shownRules[0].value("Action").toString(), "Block");
    EXPECT_EQ(shownRules[0].value("ID Min").toString(), "0X300");
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
