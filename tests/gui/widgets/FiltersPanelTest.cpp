// The Filters page driven as a user drives it: what the filter engine then lets through, the
// expression check, the signals the main window listens to, and the page's settings through a
// saved project. Also pictures of the page in both themes and languages, for a person to look at:
// captures/filters_<theme>_<language>.png in the build folder.

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "gui/support/PageCapture.h"
#include "gui/support/TabFromView.h"
#include "core/projects/Project.h"

#include "core/filters/FilterEngine.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/widgets/FiltersPanel.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Managers::FilterEngine;
using Core::Models::FilterRuleConfig;
using GUI::Widgets::FiltersPanel;
using TestSupport::LogCapture;

namespace {

// Only the properties the rules and quick filters in these tests look at; the identifier also
// decides the frame format in message().
struct Frame {
    uint32_t id;
    Protocol protocol;
    int32_t direction;
};

// Identifiers above 0x7FF are made extended, so 0x18FEF100 is an extended frame and 0x7FF a
// standard one; the name and the other constructor arguments are fixed because no test filters on
// them.
Message message(const Frame& f)
{
    Message m(FrameId(f.id, f.id > 0x7FF), "F", 8, f.protocol);
    m.direction = f.direction;
    return m;
}

Frame can(uint32_t id) { return {id, Protocol::CAN, Message::kDirectionRx}; }

// Only the fields a table row shows are set; the panel gives ids by row position when it reads the
// table back.
FilterRuleConfig rule(const char* type, uint32_t idMin, uint32_t idMax, const char* name, bool enabled = true)
{
    FilterRuleConfig r;
    r.type = type;
    r.idMin = idMin;
    r.idMax = idMax;
    r.name = name;
    r.enabled = enabled;
    return r;
}

// The application and a log in a folder of its own, before any widget is made; the log runs at
// Debug level so the page's rebuild lines can be seen.
void startApplication()
{
    // The log folder must exist before capture starts, and both before the application, so that
    // messages from startup are kept.
    TestSupport::startLogInTemporaryFolder();
    LogCapture::forWholeProcess();
    TestSupport::guiApp();
}

// Placed as the fixture's first member so that, members being built in declaration order, the
// application exists before the engine and the panel.
struct ApplicationFirst {
    ApplicationFirst() { startApplication(); }
};

class FiltersPanelTest : public ::testing::Test {
protected:
    // The engine is initialised before being handed over; with no engine the panel still edits but
    // never reports filtering as on.
    FiltersPanelTest()
    {
        engine->initialize();
        panel.setFilterEngine(engine);
    }

    // A missing widget is reported as a failure naming it, and null is returned; EXPECT is used
    // because ASSERT cannot return a value.
    template <typename T>
    T* child(const char* name)
    {
        T* widget = panel.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTableWidget* table() { return child<QTableWidget>("ruleTable"); }
    QPlainTextEdit* expressionEditor() { return child<QPlainTextEdit>("editAdvanced"); }

    // The identifiers of the frames the engine lets through, in the order given.
    std::vector<uint32_t> passed(const std::vector<Frame>& frames)
    {
        std::vector<uint32_t> ids;
        for (const Frame& f : frames) {
            if (engine->filterMessage(message(f)))
                ids.push_back(f.id);
        }
        return ids;
    }

    // Clearing first means each case starts from empty text; the keys are typed one by one and
    // confirmed with Return, as a user does.
    void typeQuickId(const QString& text)
    {
        QLineEdit* edit = child<QLineEdit>("editId");
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // A focus-out event is sent straight to the editor, so the check on leaving runs without
    // showing the window or moving real focus.
    void leaveExpressionEditor()
    {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(expressionEditor(), &focusOut);
    }

    ApplicationFirst application;
    std::shared_ptr<FilterEngine> engine = std::make_shared<FilterEngine>(nullptr);
    FiltersPanel panel;
};

TEST_F(FiltersPanelTest, StartsWithTheFormAndItsTexts)
{
    EXPECT_EQ(panel.objectName(), "FiltersPanel");
    EXPECT_EQ(child<QGroupBox>("quickFiltersGroup")->title(), "Quick Filters");
    EXPECT_EQ(child<QGroupBox>("ruleFiltersGroup")->title(), "Filter Rules (Pass / Block by ID range)");
    EXPECT_EQ(child<QPushButton>("addRuleButton")->text(), "Add Rule");
    EXPECT_EQ(child<QLineEdit>("editId")->placeholderText(), "e.g. 0x100 or 100-1FF (hex)");
    EXPECT_TRUE(expressionEditor()->placeholderText().startsWith("e.g.  id == 0x100 && dlc > 4"));
    for (const char* name : {"comboBus", "comboDir"}) {
        auto* combo = child<QComboBox>(name);
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), "All");
        // Item 0 carries empty data, which means no filter on that field; the other items carry
        // their own text as data, and that data is what busFilter and directionFilter return.
        EXPECT_TRUE(combo->itemData(0).toString().isEmpty());
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(combo->itemData(i).toString(), combo->itemText(i));
    }
    EXPECT_EQ(child<QComboBox>("comboBus")->itemText(1), "CAN");
    EXPECT_EQ(child<QComboBox>("comboDir")->itemText(2), "Tx");

    QTableWidget* rules = table();
    ASSERT_EQ(rules->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << rules->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"On", "Action", "ID Min", "ID Max", "Name"}));
    EXPECT_TRUE(rules->verticalHeader()->isHidden());
    EXPECT_EQ(rules->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(rules->toolTip().endsWith("Block wins; if any Pass rule exists it acts as a whitelist."));
    // A fresh panel with no quick filter and no rules reports filtering as off.
    EXPECT_FALSE(panel.isFilteringEnabled());
}

// Traced with All directions: "1FF-100" keeps 0x100, all three 0x150 frames (CAN Rx, CAN FD, CAN
// Tx) and 0x1FF; "150" with CAN and Tx keeps only the Tx frame; "-100" with LIN keeps only the LIN
// frame 0x10.
TEST_F(FiltersPanelTest, QuickFilterTypedByTheUserSelectsFrames)
{
    const Frame lin10{0x10, Protocol::LIN, Message::kDirectionRx};
    const Frame fd150{0x150, Protocol::CAN_FD, Message::kDirectionRx};
    const Frame tx150{0x150, Protocol::CAN, Message::kDirectionTx};
    const std::vector<Frame> traffic = {can(0x10), lin10, can(0x100), can(0x150), fd150, tx150, can(0x1FF), can(0x200)};
    const struct {
        const char* id;
        int bus;        // combo index: 0 All, 1 CAN, 2 LIN
        int direction;  // 0 All, 1 Rx, 2 Tx
        std::vector<uint32_t> passed;
        bool active;
    } cases[] = {
        {"100", 0, 0, {0x100}, true},
        {"1FF-100", 0, 0, {0x100, 0x150, 0x150, 0x150, 0x1FF}, true},
        {"0x150", 1, 0, {0x150, 0x150}, true},  // "CAN" is classic CAN only, not CAN FD
        {"150", 1, 2, {0x150}, true},
        {"-100", 2, 0, {0x10}, true},  // a leading dash is no range: only the bus applies
        {"nonsense", 0, 0, {0x10, 0x10, 0x100, 0x150, 0x150, 0x150, 0x1FF, 0x200}, false},
        {"", 0, 0, {0x10, 0x10, 0x100, 0x150, 0x150, 0x150, 0x1FF, 0x200}, false},
    };
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    for (const auto& c : cases) {
        child<QComboBox>("comboBus")->setCurrentIndex(c.bus);
        child<QComboBox>("comboDir")->setCurrentIndex(c.direction);
        // Cleared per case so that last() belongs to this case's typing.
        enabled.clear();
        typeQuickId(c.id);
        EXPECT_EQ(passed(traffic), c.passed) << c.id;
        EXPECT_EQ(panel.isFilteringEnabled(), c.active) << c.id;
        ASSERT_FALSE(enabled.isEmpty()) << c.id;
        EXPECT_EQ(enabled.last().at(0).toBool(), c.active) << c.id;
    }
    // The last two cases build no active filter, which the panel logs at Debug level.
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(LogCapture::Level::Debug,
                                                       "Filter rules updated from UI, active=0"));
}

// With the disabled pass rule, no pass rule is active, so nothing is whitelisted: only the block
// on 0x100..0x1FF applies and 0x150 alone is dropped.
TEST_F(FiltersPanelTest, RuleTableBecomesTheEngineRulesAtEveryEdit)
{
    const std::vector<Frame> traffic = {can(0x150), can(0x200), can(0x350), can(0x18FEF100)};
    QSignalSpy changed(&panel, &FiltersPanel::filtersChanged);
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    panel.setRules({rule("block", 0x100, 0x1FF, "Noise"), rule("pass", 0x300, 0x3FF, "Body", false)});
    // Filling the table rebuilds once, not once per cell.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(passed(traffic), (std::vector<uint32_t>{0x200, 0x350, 0x18FEF100}));

    QTableWidget* rules = table();
    EXPECT_EQ(rules->item(0, 1)->text(), "Block");
    EXPECT_EQ(rules->item(0, 2)->text(), "0X100");
    EXPECT_EQ(rules->item(0, 3)->text(), "0X1FF");
    EXPECT_EQ(rules->item(1, 0)->checkState(), Qt::Unchecked);
    // The On column is toggled by its check state and cannot be edited as text.
    EXPECT_FALSE(rules->item(0, 0)->flags() & Qt::ItemIsEditable);

    // Each edit takes effect at once.
    const struct {
        int row;
        int column;
        const char* text;  // nullptr: tick the row on
        std::vector<uint32_t> passed;
    } edits[] = {
        {1, 0, nullptr, {0x350}},                    // a pass rule makes a whitelist
        {1, 2, "200", {0x200, 0x350}},               // pass 0x200..0x3FF
        {0, 1, "pass", {0x150, 0x200, 0x350}},       // no block rule left
        {0, 1, "BLOCK", {0x200, 0x350}},             // any case blocks
        {0, 3, "zz", {}},                            // unreadable ID Max: block 0x100..0x7FF
        {1, 2, "1FFFFFFF", {0x18FEF100}},            // reversed: pass 0x3FF..0x1FFFFFFF
    };
    for (const auto& e : edits) {
        changed.clear();
        if (e.text)
            rules->item(e.row, e.column)->setText(e.text);
        else
            rules->item(e.row, e.column)->setCheckState(Qt::Checked);
        // Each single cell edit rebuilds exactly once.
        EXPECT_EQ(changed.count(), 1) << e.row << "/" << e.column;
        EXPECT_EQ(passed(traffic), e.passed) << e.row << "/" << e.column << " " << (e.text ? e.text : "on");
    }
    // Reading the table back applies the same fallback and swap as the edits did, so the stored
    // records show 0x7FF and the ordered range.
    const QVector<FilterRuleConfig> records = panel.rulesFromTable();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].type, "block");
    EXPECT_EQ(records[0].idMax, 0x7FFu);
    EXPECT_EQ(records[1].idMin, 0x3FFu);
    EXPECT_EQ(records[1].idMax, 0x1FFFFFFFu);

    // Renaming rebuilds too, without changing what passes.
    changed.clear();
    rules->item(0, 4)->setText("Renamed");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(panel.rulesFromTable()[0].name, "Renamed");
}

TEST_F(FiltersPanelTest, AddAndRemoveRulesRenumberTheEngineRules)
{
    const std::vector<Frame> traffic = {can(0x150), can(0x350), can(0x900)};
    QSignalSpy changed(&panel, &FiltersPanel::filtersChanged);
    auto* add = child<QPushButton>("addRuleButton");
    auto* remove = child<QPushButton>("removeRuleButton");

    // Nothing selected: Remove does nothing.
    remove->click();
    // A click with no current row emits nothing.
    EXPECT_EQ(changed.count(), 0);

    add->click();
    EXPECT_EQ(changed.count(), 1);
    QTableWidget* rules = table();
    ASSERT_EQ(rules->rowCount(), 1);
    EXPECT_EQ(rules->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(rules->item(0, 1)->text(), "Pass");
    EXPECT_EQ(rules->item(0, 2)->text(), "0X0");
    EXPECT_EQ(rules->item(0, 3)->text(), "0X7FF");
    EXPECT_EQ(rules->item(0, 4)->text(), "Rule 1");
    // The new row is an enabled Pass over 0..0x7FF, so it whitelists the classic range and 0x900
    // is dropped.
    EXPECT_EQ(passed(traffic), (std::vector<uint32_t>{0x150, 0x350}));  // a whitelist of 0..0x7FF

    // The table is replaced, not appended to: after this it has two rows, and one after the
    // removal.
    panel.setRules({rule("block", 0x100, 0x1FF, "A"), rule("block", 0x300, 0x3FF, "B")});
    EXPECT_EQ(passed(traffic), (std::vector<uint32_t>{0x900}));
    // Removing the first row makes the second "rule_0": the engine must not keep the old one.
    rules->setCurrentCell(0, 4);
    changed.clear();
    remove->click();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(rules->rowCount(), 1);
    EXPECT_EQ(panel.rulesFromTable()[0].id, "rule_0");
    EXPECT_EQ(panel.rulesFromTable()[0].name, "B");
    // Only block 0x300..0x3FF is left; had the old "rule_0" (block 0x100..0x1FF) stayed in the
    // engine, 0x150 would still be dropped.
    EXPECT_EQ(passed(traffic), (std::vector<uint32_t>{0x150, 0x900}));

    add->click();
    // Default names follow the row position, so the second row is "Rule 2" although rules have
    // been both added and removed.
    EXPECT_EQ(rules->item(1, 4)->text(), "Rule 2");
}

// Tab and Shift+Tab leave the rules, and Tab leaves the expression, for the page's other controls.
TEST_F(FiltersPanelTest, TabLeavesTheRulesAndTheExpression)
{
    // A row gives the table an item to hold focus.
    child<QPushButton>("addRuleButton")->click();
    for (bool back : {false, true}) {
        QWidget* next = TestSupport::focusAfterTabFromView(table(), back);
        EXPECT_NE(next, table()) << (back ? "Shift+Tab" : "Tab");
    }
    expressionEditor()->setFocus();
    QTest::keyClicks(expressionEditor(), "id == 0x100");
    // Tab moves focus out of the editor instead of inserting a tab, so the text stays as typed.
    QTest::keyClick(expressionEditor(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), expressionEditor());
    EXPECT_EQ(expressionEditor()->toPlainText(), "id == 0x100");
}

// The text is trimmed before being handed on, and whitespace alone becomes empty and counts as
// valid; an error shows in the tooltip with a red border, and both are cleared when the text is
// valid.
TEST_F(FiltersPanelTest, ExpressionIsCheckedWhenTheUserLeavesTheEditor)
{
    const struct {
        const char* typed;
        const char* handedOn;
        const char* error;  // nullptr: valid
    } cases[] = {
        {"  id == 0x100 && dlc > 4  ", "id == 0x100 && dlc > 4", nullptr},
        {"id = 5", "id = 5", "unexpected character '='"},
        {"id == 5 5", "id == 5 5", "expected end of expression"},
        {"(id == 1 || bus == lin", "(id == 1 || bus == lin", "expected ')'"},
        {"dir > rx", "dir > rx", "dir only supports == / !="},
        {"data[64] == 0", "data[64] == 0", "data index out of range"},
        {"speed == 3", "speed == 3", "unknown field 'speed'"},
        {" \n\t", "", nullptr},
    };
    QPlainTextEdit* editor = expressionEditor();
    QSignalSpy handed(&panel, &FiltersPanel::advancedExpressionChanged);
    for (const auto& c : cases) {
        handed.clear();
        editor->setPlainText(c.typed);
        // Setting the text alone does not check it; the check waits for focus to leave.
        EXPECT_EQ(handed.count(), 0) << "checked while typing: " << c.typed;
        leaveExpressionEditor();
        ASSERT_EQ(handed.count(), 1) << c.typed;
        EXPECT_EQ(handed.at(0).at(0).toString(), c.handedOn);
        if (c.error) {
            EXPECT_EQ(editor->toolTip(), QString("Expression error: ") + c.error);
            EXPECT_EQ(editor->styleSheet(), "QPlainTextEdit { border: 1px solid #e81123; }");
        } else {
            EXPECT_TRUE(editor->toolTip().isEmpty()) << c.typed;
            EXPECT_TRUE(editor->styleSheet().isEmpty()) << c.typed;
        }
    }
    // Set from a project: checked at once and handed on, so the window applies it.
    handed.clear();
    // A project value is checked and handed on at once, with no focus change.
    panel.setAdvancedExpression("bus == j1939");
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(editor->toolTip(), "Expression error: invalid value 'j1939' for bus");
}

// Each call gives exactly one rebuild and one filteringEnabled, whatever its content; combo
// entries are matched on exact data, so "can" and "rx" select All, and the id is stored trimmed.
TEST_F(FiltersPanelTest, SettersFillThePageWithoutRunningItsOwnSlots)
{
    QSignalSpy changed(&panel, &FiltersPanel::filtersChanged);
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    const struct {
        const char* id;
        const char* bus;
        const char* direction;
        const char* busShown;
        const char* directionShown;
        bool active;
    } cases[] = {
        {"1FF-100", "LIN", "Tx", "LIN", "Tx", true},
        {"", "can", "rx", "", "", false},  // data is matched exactly; unknown gives "All"
        {"", "", "", "", "", false},
        {"  7DF ", "CAN", "", "CAN", "", true},
    };
    for (const auto& c : cases) {
        changed.clear();
        enabled.clear();
        panel.setQuickFilter(c.id, c.bus, c.direction);
        EXPECT_EQ(changed.count(), 1) << c.id << c.bus;
        ASSERT_EQ(enabled.count(), 1) << c.id << c.bus;
        EXPECT_EQ(enabled.at(0).at(0).toBool(), c.active);
        EXPECT_EQ(panel.busFilter(), c.busShown);
        EXPECT_EQ(panel.directionFilter(), c.directionShown);
        EXPECT_EQ(panel.idFilterText(), QString(c.id).trimmed());
    }
}

// All three kinds are set, and "id ==" is invalid, so the tooltip starts non-empty.
TEST_F(FiltersPanelTest, ClearEmptiesThePageAndTheEngine)
{
    panel.setQuickFilter("100", "CAN", "Rx");
    panel.setRules({rule("block", 0, 0x7FF, "All classic")});
    panel.setAdvancedExpression("id ==");
    ASSERT_TRUE(panel.isFilteringEnabled());
    ASSERT_FALSE(expressionEditor()->toolTip().isEmpty());

    QSignalSpy changed(&panel, &FiltersPanel::filtersChanged);
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    QSignalSpy handed(&panel, &FiltersPanel::advancedExpressionChanged);
    // Called by name through Qt's meta-object system, as the Clear button does, so it must stay a
    // declared slot.
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "onClearClicked"));

    EXPECT_TRUE(panel.idFilterText().isEmpty());
    EXPECT_TRUE(panel.busFilter().isEmpty());
    EXPECT_TRUE(panel.directionFilter().isEmpty());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(expressionEditor()->toPlainText().isEmpty());
    EXPECT_TRUE(expressionEditor()->toolTip().isEmpty());
    EXPECT_FALSE(panel.isFilteringEnabled());
    ASSERT_FALSE(enabled.isEmpty());
    EXPECT_FALSE(enabled.last().at(0).toBool());
    // At least one rebuild, since clearing several controls may rebuild more than once.
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(handed.count(), 1);
    EXPECT_TRUE(handed.at(0).at(0).toString().isEmpty());
    // After clearing, every frame passes, on any bus or direction.
    EXPECT_EQ(passed({can(0x100), can(0x7FF), {0x20, Protocol::LIN, Message::kDirectionTx}}),
              (std::vector<uint32_t>{0x100, 0x7FF, 0x20}));
}

TEST_F(FiltersPanelTest, ApplyRebuildsAndChecksTogether)
{
    expressionEditor()->setPlainText("id == 0x");
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    QSignalSpy handed(&panel, &FiltersPanel::advancedExpressionChanged);
    // Apply rebuilds once and checks the expression once, without focus leaving the editor.
    ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "onApplyClicked"));
    EXPECT_EQ(enabled.count(), 1);
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(expressionEditor()->toolTip(), "Expression error: invalid number near '0x'");
}

// The three edits each report a change (setQuickFilter, setRules and Add), filteringEnabled is
// never sent, and the table keeps both rows: one from setRules and one added.
TEST(FiltersPanel, WithoutAnEngineEditsButBuildsNoRules)
{
    startApplication();
    FiltersPanel panel;
    QSignalSpy changed(&panel, &FiltersPanel::filtersChanged);
    QSignalSpy enabled(&panel, &FiltersPanel::filteringEnabled);
    panel.setQuickFilter("100", "CAN", "");
    panel.setRules({rule("block", 1, 2, "x")});
    panel.findChild<QPushButton*>("addRuleButton")->click();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(enabled.count(), 0);
    EXPECT_FALSE(panel.isFilteringEnabled());
    EXPECT_EQ(panel.rulesFromTable().size(), 2);
}

TEST(FiltersPanel, SpeaksChineseAfterALanguageSwitch)
{
    // Settings are isolated so that the language switch does not touch the user's own settings;
    // English is loaded first so that the starting texts are known.
    TestSupport::IsolatedSettings settings;
    startApplication();
    I18nManager& i18n = I18nManager::instance();
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    FiltersPanel panel;
    panel.setQuickFilter("", "LIN", "Rx");
    auto* bus = panel.findChild<QComboBox*>("comboBus");
    auto* group = panel.findChild<QGroupBox*>("quickFiltersGroup");
    auto* rules = panel.findChild<QTableWidget*>("ruleTable");

    ASSERT_TRUE(i18n.loadLanguage("zh_CN"));
    // Lets the language change reach the panel before its texts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(group->title(), QString::fromUtf8("快速过滤"));
    EXPECT_EQ(bus->itemText(0), QString::fromUtf8("全部"));
    // One character: the column is 36 pixels wide.
    EXPECT_EQ(rules->horizontalHeaderItem(0)->text(), QString::fromUtf8("开"));
    // Combo data is not translated, so the selected bus still reads "LIN".
    EXPECT_EQ(panel.busFilter(), "LIN");  // the selection and its data survive the switch
    EXPECT_TRUE(bus->itemData(0).toString().isEmpty());

    // Switching back proves the texts follow each change, and leaves later tests in English.
    ASSERT_TRUE(i18n.loadLanguage("en_US"));
    QCoreApplication::processEvents();
    EXPECT_EQ(group->title(), "Quick Filters");
    EXPECT_EQ(bus->itemText(0), "All");
}

// The capitals typed into the disabled second row are saved lowercased; the loaded config must
// equal the saved one, and a second panel and engine built from it must decide every probe frame
// as the first does.
TEST(FiltersPanel, SettingsSurviveASavedProject)
{
    startApplication();
    auto firstEngine = std::make_shared<FilterEngine>(nullptr);
    firstEngine->initialize();
    FiltersPanel first;
    first.setFilterEngine(firstEngine);
    first.setQuickFilter("0x100-0x3FF", "CAN", "Rx");
    first.setRules({rule("block", 0x150, 0x15F, "Noisy ECU"), rule("pass", 0x300, 0x3FF, "", false)});
    // The user types the action in capitals: saved as "block", shown as "Block" next time.
    first.findChild<QTableWidget*>("ruleTable")->item(1, 1)->setText("BLOCK");
    first.setAdvancedExpression("data[0] == 0xFF");

    Core::Models::FilterConfig saved;
    saved.quickId = first.idFilterText();
    saved.quickBus = first.busFilter();
    saved.quickDir = first.directionFilter();
    saved.rules = first.rulesFromTable();
    saved.advancedExpr = first.findChild<QPlainTextEdit*>("editAdvanced")->toPlainText();
    Core::Models::Project project;
    project.setFilters(saved);
    TestSupport::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.path()) + "/filters.tws";
    ASSERT_TRUE(project.saveToFile(path));

    const std::shared_ptr<Core::Models::Project> loaded = Core::Models::Project::loadFromFile(path);
    ASSERT_TRUE(loaded);
    const Core::Models::FilterConfig& read = loaded->filters();
    EXPECT_EQ(read, saved);

    auto secondEngine = std::make_shared<FilterEngine>(nullptr);
    secondEngine->initialize();
    FiltersPanel second;
    second.setFilterEngine(secondEngine);
    second.setQuickFilter(read.quickId, read.quickBus, read.quickDir);
    second.setRules(read.rules);
    second.setAdvancedExpression(read.advancedExpr);

    EXPECT_EQ(second.rulesFromTable(), saved.rules);
    EXPECT_EQ(second.findChild<QTableWidget*>("ruleTable")->item(1, 1)->text(), "Block");
    EXPECT_EQ(second.idFilterText(), "0x100-0x3FF");
    EXPECT_EQ(second.busFilter(), "CAN");
    EXPECT_EQ(second.directionFilter(), "Rx");
    EXPECT_EQ(second.findChild<QPlainTextEdit*>("editAdvanced")->toPlainText(), "data[0] == 0xFF");
    // Probes sit below, on and inside the quick range 0x100..0x3FF, inside the block 0x150..0x15F
    // and above it, in both directions since the quick filter keeps Rx only.
    for (uint32_t id : {0x0FFu, 0x100u, 0x155u, 0x200u, 0x3FFu, 0x400u}) {
        for (int32_t direction : {Message::kDirectionRx, Message::kDirectionTx}) {
            const Message m = message({id, Protocol::CAN, direction});
            EXPECT_EQ(secondEngine->filterMessage(m), firstEngine->filterMessage(m)) << id << " " << direction;
        }
    }
    // Anchors the comparison: the loop alone would also pass if both engines let everything
    // through or dropped everything.
    EXPECT_TRUE(secondEngine->filterMessage(message(can(0x200))));
    EXPECT_FALSE(secondEngine->filterMessage(message(can(0x155))));
}

// A quick filter, pass and block rules and an expression marked as wrong, in both languages.
TEST(FiltersPanelCapture, BothThemesAndLanguages)
{
    TestSupport::IsolatedSettings settings;
    startApplication();
    QApplication& app = TestSupport::guiApp();

    for (const char* language : {"en_US", "zh_CN"}) {
        ASSERT_TRUE(I18nManager::instance().loadLanguage(language));
        for (const char* theme : {"light", "dark"}) {
            ASSERT_TRUE(ThemeManager::instance().loadTheme(theme));
            ThemeManager::instance().applyToApplication(&app);
            GUI::Widgets::FiltersPanel panel;
            // A fixed size keeps captures from different runs comparable.
            panel.resize(560, 720);
            panel.setQuickFilter("100-1FF", "CAN", "");
            panel.setRules({rule("block", 0x7DF, 0x7EF, "Diagnostics"), rule("pass", 0x100, 0x3FF, "Powertrain"),
                            rule("pass", 0x18FEF100, 0x18FEF1FF, "J1939 engine", false)});
            // The single "=" makes the expression invalid, so each capture shows the error border.
            panel.setAdvancedExpression("id >= 0x100 && data[0] = 0xFF");
            panel.show();
            // Shows the selection colours of each theme in the capture.
            panel.findChild<QTableWidget*>("ruleTable")->selectRow(1);
            const QString name = QStringLiteral("filters_%1_%2.png").arg(theme, language);
            const QImage image = TestSupport::saveCapture(panel, name);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // A count above 10 guards against a blank or single-colour capture.
            EXPECT_GT(TestSupport::sampledColours(image, 5), 10u) << name.toStdString();
        }
    }
    // Restores English for the tests that follow.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
}

} // namespace
