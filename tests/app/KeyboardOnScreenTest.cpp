// The real program driven by the keyboard on a virtual X screen, as a user who keeps the hands on
// the keys: a new project, the Transmit page opened from the explorer with Return, the list tab
// chosen with the arrow keys, a row added with Space, its identifier and data edited in the table
// (F2 or typing opens the editor, Return commits, Escape reverts), Tab out of the table, Ctrl+S;
// started again, the project comes back with the row.

#include "LiveProgram.h"

using namespace AppTest;

namespace {

bool holdsTheEditedRow(const QVector<QJsonObject>& rows)
{
    return rows.size() == 1 && rows[0].value("ID") == "0X321" && rows[0].value("Data") == "DE AD";
}

} // namespace

TEST(KeyboardOnScreen, ATransmitRowMadeWithKeysIsSavedAndComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    const QString projectFile = program.root() + "/keys.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.click(named("createProjectBtn")));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - Untitled"));

        // The project's entry clicked, then Down to Transmit and Return.
        ASSERT_TRUE(live.clickItem("projectTree", "Untitled"));
        ASSERT_TRUE(live.waitFor(hasKeyboard("projectTree")));
        ASSERT_TRUE(live.input({"key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Return", "sleep", "300"}));
        ASSERT_TRUE(live.isCurrent({{"object", "centerTabs"}, {"text", "Transmit"}}));

        // Tab to the page's own tabs, Right to the list, Tab to Add Message and Space.
        ASSERT_TRUE(tabUntil(live, [](const QJsonObject& w) {
            return w.value("class") == "QTabBar" && w.value("tabs").toArray().contains("Message List");
        }));
        ASSERT_TRUE(live.input({"key", "Right", "sleep", "200"}));
        ASSERT_TRUE(live.isCurrent({{"object", "tabWidget"}, {"text", "Message List"}}));
        ASSERT_TRUE(tabUntil(live, hasKeyboard("addMessageButton")));
        ASSERT_TRUE(live.input({"key", "space", "sleep", "200"}));
        ASSERT_EQ(live.waitForRows("messageTableWidget", [](const QVector<QJsonObject>& rows) { return rows.size() == 1; }).size(), 1);

        // Into the table: F2 on the identifier, typing on the data; Return commits each.
        ASSERT_TRUE(tabUntil(live, hasKeyboard("messageTableWidget")));
        ASSERT_TRUE(live.input({"key", "Home", "key", "Right", "key", "F2", "sleep", "200", "key", "ctrl+a", "type",
                                "0x321", "key", "Return", "sleep", "200", "key", "Right", "key", "Right", "key", "Right",
                                "type", "DE AD", "key", "Return", "sleep", "200"}));
        EXPECT_TRUE(holdsTheEditedRow(live.waitForRows("messageTableWidget", holdsTheEditedRow)));
        // Escape leaves the cell as it was.
        ASSERT_TRUE(live.input({"key", "F2", "sleep", "200", "key", "ctrl+a", "type", "11", "key", "Escape", "sleep", "200"}));
        ASSERT_TRUE(live.waitFor(hasKeyboard("messageTableWidget")));
        EXPECT_EQ(live.cellText("messageTableWidget", 0, 4), "DE AD");
        // Tab leaves the table.
        ASSERT_TRUE(live.input({"key", "Tab", "sleep", "200"}));
        EXPECT_TRUE(live.waitFor([](const QJsonObject& w) {
            return w.value("focus").toBool() && w.value("name") != "messageTableWidget";
        }));
        ASSERT_TRUE(live.screenshot("keyboard_transmit_row.png"));

        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        ASSERT_TRUE(live.waitFor(named("fileNameEdit")) && live.waitForActiveDialog());
        ASSERT_TRUE(live.input({"key", "ctrl+a", "type", "keys.tws", "key", "Return"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - keys.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QJsonArray saved = savedTransmitList(projectFile);
    ASSERT_EQ(saved.size(), 1) << "the project file holds the row";
    EXPECT_EQ(saved[0].toObject().value("canId").toString(), "0X321");
    EXPECT_EQ(saved[0].toObject().value("data").toString(), "DE AD");

    // Started again, the project opens with its row.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(again.clickTab("tabWidget", "Message List"));
    EXPECT_TRUE(holdsTheEditedRow(again.waitForRows("messageTableWidget", holdsTheEditedRow)));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
