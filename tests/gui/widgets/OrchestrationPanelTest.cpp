/*
 * Tests drive the orchestration panel through its named child widgets, as a user would, and check
 * the engine's rules, the rules table, the status label and the diagram's scene items. The fixture
 * builds an event bus, a platform API on it, an engine sharing both, and then a panel on that
 * engine. typeFrameRule fills the frame-trigger editor, and addFrameRule then clicks Add. The
 * items helper keeps only scene items whose data slot 0 holds a value, so scene items without that
 * data are not counted. One test calls the static triggerText directly, and one builds a panel
 * with no engine at all.
 */
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "gui/support/GuiTestApp.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/OrchestrationPanel.h"
#include "infrastructure/events/EventBus.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using Core::Scripting::OrchestrationEngine;
using Core::Scripting::OrchestrationRule;
using GUI::Widgets::OrchestrationPanel;

namespace {

// The defaults give an unconditional frame rule: byteIndex -1 adds no byte condition, so
// triggerText shows only "CAN 0X123". Brace lists in the tests fill the fields in this order: bus,
// id, byteIndex, mask, value, channel, actionId, data.
struct FrameRuleInput {
    const char* bus = "CAN";
    const char* id = "0x123";
    int byteIndex = -1;
    const char* mask = "";
    const char* value = "";
    const char* channel = "CAN1";
    const char* actionId = "124";
    const char* data = "01 02";
};

class OrchestrationPanelTest : public ::testing::Test {
protected:
    // A missing child fails the current test with its object name in the message, and null is
    // returned.
    template <typename T>
    T* child(const char* name) const
    {
        T* found = panel.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void typeFrameRule(const FrameRuleInput& in)
    {
        // Index 0 selects the frame-trigger editor. The signal tests switch to index 1.
        child<QComboBox>("modeChoice")->setCurrentIndex(0);
        auto* bus = child<QComboBox>("triggerBusChoice");
        // The combo must be editable first: on a non-editable QComboBox, setCurrentText only
        // selects an existing entry, so a bus such as "" would not be entered.
        bus->setEditable(true);
        bus->setCurrentText(in.bus);
        child<QLineEdit>("triggerIdEdit")->setText(in.id);
        child<QSpinBox>("byteIndexSpin")->setValue(in.byteIndex);
        child<QLineEdit>("maskEdit")->setText(in.mask);
        child<QLineEdit>("valueEdit")->setText(in.value);
        auto* channel = child<QComboBox>("actionChannelChoice");
        channel->setEditable(true);
        channel->setCurrentText(in.channel);
        child<QLineEdit>("actionIdEdit")->setText(in.actionId);
        child<QLineEdit>("actionDataEdit")->setText(in.data);
    }
    void addFrameRule(const FrameRuleInput& in)
    {
        typeFrameRule(in);
        child<QPushButton>("addRuleButton")->click();
    }
    QStringList row(int r) const
    {
        // A missing cell reads as an empty string, so a row always has one entry per column and
        // compares whole against a QStringList.
        auto* table = child<QTableWidget>("rulesTable");
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return cells;
    }
    // Scene items of one type that stand for rules, with their rule lists, in drawing order.
    template <typename Item>
    std::vector<Item*> items() const
    {
        std::vector<Item*> out;
        // Ascending order is the stacking order, so index 0 is the item drawn first.
        const QList<QGraphicsItem*> all = panel.scene()->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : all) {
            // qgraphicsitem_cast checks the item's type(), which drops items of other classes.
            // Items with no data in slot 0 are dropped as well.
            if (auto* typed = qgraphicsitem_cast<Item*>(item); typed && item->data(0).isValid())
                out.push_back(typed);
        }
        return out;
    }

    // Members initialise in declaration order, so the QApplication exists before the panel widget
    // is built, and the engine exists before the panel that takes it.
    QApplication& app = TestSupport::guiApp();
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<Core::Scripting::PlatformApi> platform =
        std::make_shared<Core::Scripting::PlatformApi>(nullptr, bus, 16);
    std::shared_ptr<OrchestrationEngine> engine = std::make_shared<OrchestrationEngine>(bus, platform);
    OrchestrationPanel panel{engine};
};

} // namespace

TEST_F(OrchestrationPanelTest, FrameRuleBecomesATableRowAndOneFlowCurve)
{
    // The default input gives the first rule the name R1, trigger 0x123 and action 0x124.
    // Identifiers show upper-cased with a 0X prefix.
    addFrameRule({});
    ASSERT_EQ(engine->ruleCount(), 1);
    EXPECT_EQ(row(0), (QStringList{"CAN 0X123", "CAN1", "0X124", "01 02"}));
    const OrchestrationRule rule = engine->rules().front();
    EXPECT_EQ(rule.name, "R1");
    EXPECT_EQ(rule.triggerId, 0x123u);
    EXPECT_EQ(rule.actionId, 0x124u);

    // Two node shapes, one curve and its arrow head.
    std::vector<QRectF> nodes;
    int curves = 0;
    for (QGraphicsPathItem* path : items<QGraphicsPathItem>()) {
        // Unfilled paths are the flow curves and filled ones are node shapes. The curve runs from
        // the first node's right edge at mid-height, 10 + 200 = 210 and 12 + 46 / 2 = 35, to the
        // second node's left edge at x 330.
        if (path->brush().style() == Qt::NoBrush) {
            ++curves;
            EXPECT_EQ(QPointF(path->path().elementAt(0)), QPointF(210, 35));
            EXPECT_EQ(path->path().currentPosition(), QPointF(330, 35));
        } else {
            nodes.push_back(path->path().boundingRect());
        }
    }
    EXPECT_EQ(curves, 1);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], QRectF(10, 12, 200, 46));
    EXPECT_EQ(nodes[1], QRectF(330, 12, 200, 46));
    EXPECT_EQ(items<QGraphicsPolygonItem>().size(), 1u);
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Engine: stopped · rules 1 · fired 0");
}

TEST(OrchestrationTriggerText, FrameAndSignalRules)
{
    // Builds a frame rule. Signal fields keep their defaults.
    auto frame = [](const char* bus, uint32_t id, int index, uint8_t mask, uint8_t value) {
        OrchestrationRule rule;
        rule.triggerChannel = bus;
        rule.triggerId = id;
        rule.byteIndex = index;
        rule.byteMask = mask;
        rule.byteValue = value;
        return rule;
    };
    auto signal = [](const char* name, int op, double threshold) {
        OrchestrationRule rule;
        rule.signalName = name;
        rule.op = op;
        rule.threshold = threshold;
        return rule;
    };
    const struct {
        OrchestrationRule rule;
        const char* text;
    } cases[] = {
        {frame("CAN", 0x123, -1, 0xFF, 0), "CAN 0X123"},
        {frame("CAN", 0x123, 0, 0xFF, 0), "CAN 0X123 [B0&FF==00]"},
        {frame("LIN", 0x3c, 7, 0x0F, 0x0a), "LIN 0X3C [B7&0F==0A]"},
        {frame("can", 0x1abcdef0, -1, 0xFF, 0), "CAN 0X1ABCDEF0"},
        {signal("Speed", 4, 0.5), "Speed >= 0.5"},
        {signal("EngineRPM", 2, 3000), "EngineRPM > 3000"},
        {signal("T", 1, 1234567.0), "T != 1.23457e+06"},
        {signal("T", 9, -1), "T ? -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrchestrationPanel::triggerText(c.rule), c.text);
}

TEST_F(OrchestrationPanelTest, ByteConditionAndSignalRulesFromTheEditor)
{
    // "123" without a prefix still reads as hex 0x123. Byte index 0 with an empty mask and value
    // gives mask FF and value 00.
    addFrameRule({"CAN", "123", 0, "", "", "CAN2", "0x7FF", ""});
    // The data "de,ad" splits on the comma and shows as "DE AD".
    addFrameRule({"CAN", "0x123", 3, "zz", "0x1F0", "CAN1", "1", "de,ad"});
    child<QComboBox>("modeChoice")->setCurrentIndex(1);
    EXPECT_TRUE(child<QWidget>("signalTriggerGroup")->isVisibleTo(&panel));
    EXPECT_FALSE(child<QWidget>("frameTriggerGroup")->isVisibleTo(&panel));
    // The surrounding spaces are trimmed: the row shows "Speed".
    child<QLineEdit>("signalNameEdit")->setText("  Speed ");
    // Combo index 5 stores op code 1 ("!="), so combo order and op codes differ.
    child<QComboBox>("operatorChoice")->setCurrentIndex(5);
    child<QLineEdit>("thresholdEdit")->setText("0.5");
    child<QPushButton>("addRuleButton")->click();

    ASSERT_EQ(engine->ruleCount(), 3);
    EXPECT_EQ(row(0), (QStringList{"CAN 0X123 [B0&FF==00]", "CAN2", "0X7FF", ""}));
    // A mask that does not read falls back to FF; the value keeps its low byte.
    EXPECT_EQ(row(1), (QStringList{"CAN 0X123 [B3&FF==F0]", "CAN1", "0X1", "DE AD"}));
    EXPECT_EQ(row(2)[0], "Speed != 0.5");
    EXPECT_EQ(engine->rules()[2].op, 1);
}

TEST_F(OrchestrationPanelTest, RefusedRulesLeaveTheEngineUnchanged)
{
    addFrameRule({});
    struct Case {
        const char* what;
        FrameRuleInput input;
        const char* why; // on the status line
    };
    // Each refusal leaves the count at the one default rule and appends its reason to the status
    // line.
    const Case cases[] = {
        {"trigger identifier", {"CAN", "0xZZ", -1, "", "", "CAN1", "124", ""}, "the trigger identifier is not hexadecimal"},
        {"empty trigger identifier", {"CAN", "", -1, "", "", "CAN1", "124", ""}, "the trigger identifier is not hexadecimal"},
        {"action identifier", {"CAN", "123", -1, "", "", "CAN1", "x124", ""}, "the action identifier is not hexadecimal"},
        {"empty action identifier", {"CAN", "123", -1, "", "", "CAN1", "", ""}, "the action identifier is not hexadecimal"},
        {"nine data bytes", {"CAN", "123", -1, "", "", "CAN1", "124", "01 02 03 04 05 06 07 08 09"},
         "the action data is longer than one frame"},
    };
    for (const Case& c : cases) {
        addFrameRule(c.input);
        EXPECT_EQ(engine->ruleCount(), 1) << c.what;
        EXPECT_EQ(child<QLabel>("statusLabel")->text(),
                  QStringLiteral("Engine: stopped · rules 1 · fired 0 · Rule not added: ") + c.why);
    }
    // Eight bytes fit; the status line drops the refusal.
    addFrameRule({"CAN", "123", -1, "", "", "CAN1", "124", "01 02 03 04 05 06 07 08"});
    EXPECT_EQ(engine->ruleCount(), 2);
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Engine: stopped · rules 2 · fired 0");

    child<QComboBox>("modeChoice")->setCurrentIndex(1);
    // A blank name is refused. The status line then keeps only the later threshold refusal.
    child<QLineEdit>("signalNameEdit")->setText("   ");
    child<QLineEdit>("thresholdEdit")->setText("1");
    child<QPushButton>("addRuleButton")->click();
    child<QLineEdit>("signalNameEdit")->setText("Speed");
    child<QLineEdit>("thresholdEdit")->setText("fast");
    child<QPushButton>("addRuleButton")->click();
    EXPECT_EQ(engine->ruleCount(), 2);
    EXPECT_TRUE(child<QLabel>("statusLabel")->text().endsWith("Rule not added: the threshold is not a number"));
    // The editor keeps what was typed.
    EXPECT_EQ(child<QLineEdit>("thresholdEdit")->text(), "fast");
}

TEST_F(OrchestrationPanelTest, SharedTriggerNodeAndNamesAfterRemoval)
{
    // Both rules share bus CAN and id 0x123, so they share one trigger node: three nodes, not
    // four.
    addFrameRule({"CAN", "0x123", -1, "", "", "CAN1", "124", ""});
    addFrameRule({"CAN", "0x123", -1, "", "", "CAN2", "200", ""});
    int nodes = 0;
    for (QGraphicsPathItem* path : items<QGraphicsPathItem>()) {
        if (path->brush().style() != Qt::NoBrush) {
            ++nodes;
            continue;
        }
        EXPECT_EQ(QPointF(path->path().elementAt(0)), QPointF(210, 35)); // both curves leave the one trigger node
    }
    EXPECT_EQ(nodes, 3);
    // The trigger node carries both rules.
    bool found = false;
    for (QGraphicsPathItem* path : items<QGraphicsPathItem>()) {
        // The trigger node's data lists the indices of both rules, {0, 1}.
        if (path->data(0).toList() == QVariantList{0, 1})
            found = true;
    }
    EXPECT_TRUE(found);

    auto* table = child<QTableWidget>("rulesTable");
    table->setCurrentCell(0, 0);
    // Removing R1 leaves R2. The next rule added is also named R2, so names can repeat after a
    // removal.
    child<QPushButton>("removeRuleButton")->click();
    ASSERT_EQ(engine->ruleCount(), 1);
    EXPECT_EQ(engine->rules()[0].name, "R2");
    addFrameRule({});
    EXPECT_EQ(engine->rules()[1].name, "R2");
}

TEST_F(OrchestrationPanelTest, LanesRepeatColumnsEveryTenRules)
{
    // i % 2 alternates the bus between CAN and LIN. i % 3 == 0 sends rules 0, 3, 6 and 9 to LIN2
    // and the rest to CAN1.
    for (int i = 0; i < 12; ++i)
        addFrameRule({i % 2 ? "LIN" : "CAN", "100", -1, "", "", i % 3 ? "CAN1" : "LIN2", "1", ""});
    // Style 1 draws lanes with one line item per rule.
    panel.setDiagramStyle(1);
    std::vector<qreal> columns;
    std::vector<QLineF> lines;
    for (QGraphicsLineItem* line : items<QGraphicsLineItem>()) {
        columns.push_back(line->line().x1());
        lines.push_back(line->line());
    }
    ASSERT_EQ(columns.size(), 12u);
    // Rule columns start at x 104 and step 44. Rule 10 reuses column 0, so columns repeat every
    // ten rules.
    EXPECT_EQ(columns[0], 104);
    EXPECT_EQ(columns[1], 148);
    EXPECT_EQ(columns[10], columns[0]);
    EXPECT_EQ(columns[11], columns[1]);
    // Lanes: CAN, LIN (sources), then CAN1, LIN2 (targets); rule 0 goes CAN to LIN2.
    EXPECT_EQ(lines[0].y1(), 36);
    EXPECT_EQ(lines[0].y2(), 56 * 3 + 36);
    EXPECT_EQ(lines[1].y1(), 56 + 36);
    EXPECT_EQ(lines[1].y2(), 56 * 2 + 36);
}

TEST_F(OrchestrationPanelTest, UnusualBusGetsItsOwnLaneAfterThePreferredOnes)
{
    // The rule with the empty bus is added first, yet its lane comes after CAN's.
    addFrameRule({"", "100", -1, "", "", "CAN1", "1", ""});
    addFrameRule({"CAN", "100", -1, "", "", "CAN1", "1", ""});
    panel.setDiagramStyle(1);
    const auto lines = items<QGraphicsLineItem>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->line().y1(), 36);           // CAN first
    EXPECT_EQ(lines[0]->line().y1(), 56 + 36);      // the empty bus after it
    EXPECT_EQ(lines[0]->line().y2(), 56 * 2 + 36);  // CAN1
}

// A rule read from a project file may carry more data than one frame: it stays listed, and its
// row and the status line say it is never sent.
TEST_F(OrchestrationPanelTest, ARuleTooLongForOneFrameSaysItIsNeverSent)
{
    addFrameRule({});
    OrchestrationRule loaded;
    loaded.name = "Long";
    loaded.triggerChannel = "CAN";
    loaded.triggerId = 0x100;
    loaded.actionChannel = "CAN1";
    loaded.actionId = 0x200;
    loaded.actionData.assign(12, 0xAB);
    // addRule on the engine bypasses the editor's length check. refresh() is needed because the
    // panel is not told of this change.
    engine->addRule(loaded);
    panel.refresh();
    auto* table = child<QTableWidget>("rulesTable");
    ASSERT_EQ(table->rowCount(), 2);
    // All twelve bytes are listed, although only eight fit one frame.
    EXPECT_EQ(row(1), QStringList({"CAN 0X100", "CAN1", "0X200", "AB AB AB AB AB AB AB AB AB AB AB AB"}));
    for (int column = 0; column < table->columnCount(); ++column) {
        EXPECT_TRUE(table->item(0, column)->toolTip().isEmpty());
        EXPECT_EQ(table->item(1, column)->toolTip(), "Never sent: the action data is longer than one frame");
    }
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Engine: stopped · rules 2 · fired 0 · Never sent: Long");

    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    // Delivers the posted LanguageChange events now, so the tooltips are retranslated before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(table->item(1, 3)->toolTip(), QString::fromUtf8("不会发送：动作数据超过一帧的长度"));
    // Restoring English keeps the status texts checked below, and in later tests, in English.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    table->selectRow(1);
    child<QPushButton>("removeRuleButton")->click();
    // With the long rule removed, the status line drops its "Never sent" note.
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Engine: stopped · rules 1 · fired 0");
}

TEST_F(OrchestrationPanelTest, StartAndStopTheEngine)
{
    auto* toggle = child<QPushButton>("toggleEngineButton");
    // The toggle's text follows the engine's state: Start while stopped, Stop while running.
    EXPECT_EQ(toggle->text(), "Start");
    toggle->click();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(toggle->text(), "Stop");
    EXPECT_EQ(child<QLabel>("statusLabel")->text(), "Engine: running · rules 0 · fired 0");
    toggle->click();
    EXPECT_FALSE(engine->isRunning());
}

TEST(OrchestrationPanelWithoutEngine, ShowsUnavailableAndDoesNothing)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    // With no engine, the status shows "Engine unavailable". Add and toggle then change nothing.
    OrchestrationPanel panel(nullptr);
    EXPECT_EQ(panel.findChild<QLabel*>("statusLabel")->text(), "Engine unavailable");
    panel.findChild<QLineEdit*>("triggerIdEdit")->setText("1");
    panel.findChild<QLineEdit*>("actionIdEdit")->setText("1");
    panel.onAddRule();
    panel.onToggleEngine();
    EXPECT_EQ(panel.findChild<QTableWidget*>("rulesTable")->rowCount(), 0);
    const QList<QGraphicsItem*> items = panel.scene()->items();
    // The only scene item is the placeholder text, so the static_cast matches its type.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(static_cast<QGraphicsSimpleTextItem*>(items.first())->text(), "No rules yet — add one to see the flow");
}
