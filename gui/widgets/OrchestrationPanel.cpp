/*
 * Edits and shows the rules of an orchestration engine: an editor row builds one rule from a frame
 * trigger or a signal trigger plus a frame to send, a table lists the engine's rules in its own
 * order, and a graphics scene draws them as a flow or as lanes. An added rule goes from
 * `ruleFromEditor` to the engine, then `refresh` rebuilds the table, which rebuilds the diagram,
 * and rewrites the status line. `refreshTable` fills the never-sent names and `ruleFromEditor` the
 * refusal text, and `updateStatus` reads both, so the table must be rebuilt before the status. A
 * 500 ms timer rebuilds the table when the engine's rule count changes and rewrites the status on
 * every tick. Every scene item tied to rules keeps their row indexes as a list in data slot 0.
 */
#include "gui/widgets/OrchestrationPanel.h"

#include "core/scripting/OrchestrationEngine.h"
#include "gui/util/TableKeys.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace GUI::Widgets {

using Core::Scripting::OrchestrationRule;

namespace {

constexpr int kOrchestrationPollMs = 500;
// Operator choice entries ">=", "<=", ">", "<", "==", "!=" as rule codes.
constexpr int kOperatorCodes[] = {4, 5, 2, 3, 0, 1};
// Colour of rules whose origin is 1: their edges are dashed in it, and the flow view puts an "AI"
// badge on them.
const QColor kAiColour(83, 74, 183);
// Fill of trigger nodes and source lanes; it is drawn at low alpha, with a darker outline.
const QColor kTriggerColour(21, 200, 200);
const QColor kActionColour(216, 90, 48);

// Maps a rule's operator code to its text; the codes index this array, so code 4 is ">=".
// `kOperatorCodes` maps the editor's choice to the same codes: choice 0 (">=") gives code 4, which
// reads back as ">=". Codes outside 0..5 show "?".
QString operatorText(int op)
{
    static const char* const texts[] = {"==", "!=", ">", "<", ">=", "<="};
    return op >= 0 && op < 6 ? QString::fromLatin1(texts[op]) : QStringLiteral("?");
}

// The whole text is upper-cased, prefix included: channel "CAN1" and identifier 0x1a give "CAN1
// 0X1A". The flow view keys action nodes on this text, so rules sending the same identifier on the
// same channel share one node.
QString actionLabel(const OrchestrationRule& rule)
{
    return QStringLiteral("%1  0x%2")
        .arg(QString::fromStdString(rule.actionChannel), QString::number(rule.actionId, 16))
        .toUpper();
}

// Item data holds a QVariant, so the rule indexes are stored as a QVariantList.
QVariantList indexList(const QList<int>& rules)
{
    QVariantList list;
    for (int rule : rules)
        list << rule;
    return list;
}

// The colour also fills the arrow head and, in the lanes view, the start dot.
struct EdgeStyle {
    QColor colour;
    QPen pen;
};

// Selection decides the colour and the width (3.0) first; otherwise origin 1 gets the AI colour at
// 2.2 and every other rule the palette's mid colour at 1.6. Origin 1 stays dashed even when
// selected.
EdgeStyle edgeStyle(const QPalette& palette, const OrchestrationRule& rule, bool selected)
{
    EdgeStyle style;
    style.colour = selected ? palette.color(QPalette::Highlight)
                   : rule.origin == 1 ? kAiColour
                                      : palette.color(QPalette::Mid);
    const qreal width = selected ? 3.0 : rule.origin == 1 ? 2.2 : 1.6;
    style.pen = QPen(style.colour, width, rule.origin == 1 ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap,
                     Qt::BevelJoin);
    return style;
}

QGraphicsPolygonItem* addArrowHead(QGraphicsScene* scene, const QPolygonF& triangle, const QColor& colour)
{
    return scene->addPolygon(triangle, QPen(colour, 1), QBrush(colour));
}

} // namespace

// `buildUi` must run before `retranslateUi`, which sets texts on the widgets it creates and
// already refreshes the table and the status.
OrchestrationPanel::OrchestrationPanel(std::shared_ptr<Core::Scripting::OrchestrationEngine> engine, QWidget* parent)
    : QWidget(parent), m_engine(std::move(engine))
{
    setObjectName(QStringLiteral("orchestrationPanel"));
    buildUi();
    retranslateUi();
    // The running state is read here once; afterwards only `onToggleEngine` re-reads it, and the
    // poll does not.
    m_engineRunning = m_engine && m_engine->isRunning();
    // The mode choice emits nothing at construction, so the matching trigger group is shown by a
    // direct call.
    onModeChanged();
    refreshTable();
    // `retranslateUi` wrote the status before the running state was known; this rewrites it with
    // the real state.
    updateStatus();
    // Parented to the panel, so it stops and is deleted with it.
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kOrchestrationPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &OrchestrationPanel::onPollStatus);
    m_pollTimer->start();
}

OrchestrationPanel::~OrchestrationPanel() = default;

// Widgets are created with empty texts; `retranslateUi` fills every translatable text, so both
// must change together.
void OrchestrationPanel::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("mainLayout"));

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("hintLabel"));
    m_hintLabel->setWordWrap(true);
    layout->addWidget(m_hintLabel);

    auto* editor = new QHBoxLayout;
    m_whenLabel = new QLabel(this);
    m_whenLabel->setObjectName(QStringLiteral("whenLabel"));
    editor->addWidget(m_whenLabel);
    m_modeChoice = new QComboBox(this);
    m_modeChoice->setObjectName(QStringLiteral("modeChoice"));
    // Two empty entries filled in `retranslateUi`; index 1 is signal mode everywhere else in the
    // panel.
    m_modeChoice->addItems({QString(), QString()});
    editor->addWidget(m_modeChoice);

    m_frameGroup = new QWidget(this);
    m_frameGroup->setObjectName(QStringLiteral("frameTriggerGroup"));
    auto* frameLayout = new QHBoxLayout(m_frameGroup);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_triggerBus = new QComboBox(m_frameGroup);
    m_triggerBus->setObjectName(QStringLiteral("triggerBusChoice"));
    // The selected text becomes the rule's trigger channel and, in the lanes view, a source lane
    // label.
    m_triggerBus->addItems({QStringLiteral("CAN"), QStringLiteral("LIN")});
    m_triggerId = new QLineEdit(m_frameGroup);
    m_triggerId->setObjectName(QStringLiteral("triggerIdEdit"));
    m_byteIndex = new QSpinBox(m_frameGroup);
    m_byteIndex->setObjectName(QStringLiteral("byteIndexSpin"));
    // -1 means no byte condition; 63 is the largest index a 64-byte frame has.
    m_byteIndex->setRange(-1, 63);
    m_byteIndex->setValue(-1);
    m_mask = new QLineEdit(m_frameGroup);
    m_mask->setObjectName(QStringLiteral("maskEdit"));
    // The placeholders show the defaults `ruleFromEditor` uses when the field is empty.
    m_mask->setPlaceholderText(QStringLiteral("FF"));
    m_mask->setMaximumWidth(48);
    m_value = new QLineEdit(m_frameGroup);
    m_value->setObjectName(QStringLiteral("valueEdit"));
    m_value->setPlaceholderText(QStringLiteral("0"));
    m_value->setMaximumWidth(48);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_triggerBus, m_triggerId, m_byteIndex, m_mask, m_value})
        frameLayout->addWidget(widget);
    editor->addWidget(m_frameGroup);

    m_signalGroup = new QWidget(this);
    m_signalGroup->setObjectName(QStringLiteral("signalTriggerGroup"));
    auto* signalLayout = new QHBoxLayout(m_signalGroup);
    signalLayout->setContentsMargins(0, 0, 0, 0);
    m_signalName = new QLineEdit(m_signalGroup);
    m_signalName->setObjectName(QStringLiteral("signalNameEdit"));
    m_operator = new QComboBox(m_signalGroup);
    m_operator->setObjectName(QStringLiteral("operatorChoice"));
    // This order must match `kOperatorCodes`, which turns the choice index into the rule's
    // operator code.
    m_operator->addItems({QStringLiteral(">="), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral("<"),
                          QStringLiteral("=="), QStringLiteral("!=")});
    m_threshold = new QLineEdit(m_signalGroup);
    m_threshold->setObjectName(QStringLiteral("thresholdEdit"));
    m_threshold->setMaximumWidth(80);
    signalLayout->addWidget(m_signalName);
    signalLayout->addWidget(m_operator);
    signalLayout->addWidget(m_threshold);
    editor->addWidget(m_signalGroup);

    editor->addWidget(new QLabel(QStringLiteral("→"), this));
    m_actionChannel = new QComboBox(this);
    m_actionChannel->setObjectName(QStringLiteral("actionChannelChoice"));
    // The same texts appear in the preferred target-lane order of `drawLanes`.
    m_actionChannel->addItems({QStringLiteral("CAN1"), QStringLiteral("CAN2"), QStringLiteral("LIN1"),
                               QStringLiteral("LIN2")});
    m_actionId = new QLineEdit(this);
    m_actionId->setObjectName(QStringLiteral("actionIdEdit"));
    m_actionId->setMaximumWidth(90);
    m_actionData = new QLineEdit(this);
    m_actionData->setObjectName(QStringLiteral("actionDataEdit"));
    editor->addWidget(m_actionChannel);
    editor->addWidget(m_actionId);
    editor->addWidget(m_actionData, 1);
    m_addButton = new QPushButton(this);
    m_addButton->setObjectName(QStringLiteral("addRuleButton"));
    editor->addWidget(m_addButton);
    layout->addLayout(editor);

    auto* controls = new QHBoxLayout;
    m_removeButton = new QPushButton(this);
    m_removeButton->setObjectName(QStringLiteral("removeRuleButton"));
    m_toggleButton = new QPushButton(this);
    m_toggleButton->setObjectName(QStringLiteral("toggleEngineButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_viewChoice = new QComboBox(this);
    m_viewChoice->setObjectName(QStringLiteral("viewChoice"));
    m_viewChoice->addItems({QString(), QString(), QString()});
    // The default is "Flow". The index is set before the view-choice handler is connected, so no
    // handler runs here.
    m_viewChoice->setCurrentIndex(1);
    controls->addWidget(m_removeButton);
    controls->addWidget(m_toggleButton);
    controls->addWidget(m_statusLabel, 1);
    controls->addWidget(m_viewChoice);
    layout->addLayout(controls);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    // Four columns: trigger text, action channel, action identifier and action data.
    m_table = new QTableWidget(0, 4, splitter);
    m_table->setObjectName(QStringLiteral("rulesTable"));
    GUI::Util::letTabLeave(m_table);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The action's channel and ID: short values under titles wider than the default column.
    for (int column : {1, 2})
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are read-only and are selected whole; removal uses the current row, which matches the
    // engine's rule index.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, splitter);
    m_view->setObjectName(QStringLiteral("diagramView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    splitter->addWidget(m_table);
    splitter->addWidget(m_view);
    layout->addWidget(splitter, 1);

    connect(m_modeChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OrchestrationPanel::onModeChanged);
    connect(m_addButton, &QPushButton::clicked, this, &OrchestrationPanel::onAddRule);
    connect(m_removeButton, &QPushButton::clicked, this, &OrchestrationPanel::onRemoveSelected);
    connect(m_toggleButton, &QPushButton::clicked, this, &OrchestrationPanel::onToggleEngine);
    // A change of selection redraws the diagram, so the selected rules' edges are highlighted.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &OrchestrationPanel::rebuildDiagram);
    // "List" shows the table alone; "Flow" and "Lanes" add the drawing.
    connect(m_viewChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // View index 1 (Flow) maps to diagram style 0 and index 2 (Lanes) to style 1.
        m_view->setVisible(index != 0);
        if (index != 0)
            setDiagramStyle(index == 2 ? 1 : 0);
    });
}

// The fixed texts in the language now in use; the status line and the diagram's empty text
// follow through their own refresh.
void OrchestrationPanel::retranslateUi()
{
    m_hintLabel->setText(tr("Frame: when [bus] receives ID [hex] (optional byte cond) → send. Signal: when DBC "
                            "signal [op] value → send. (signal needs a loaded DBC)"));
    m_whenLabel->setText(tr("When"));
    m_modeChoice->setItemText(0, tr("Frame"));
    m_modeChoice->setItemText(1, tr("Signal"));
    m_triggerId->setPlaceholderText(tr("Trigger frame ID (hex)"));
    m_byteIndex->setToolTip(tr("Data byte index for condition (-1 = none)"));
    m_signalName->setPlaceholderText(tr("DBC signal name (needs a loaded DBC)"));
    m_actionData->setPlaceholderText(tr("data hex e.g. DE AD"));
    m_addButton->setText(tr("Add Rule"));
    m_removeButton->setText(tr("Remove Selected"));
    m_viewChoice->setItemText(0, tr("List"));
    m_viewChoice->setItemText(1, tr("Flow"));
    m_viewChoice->setItemText(2, tr("Lanes"));
    m_table->setHorizontalHeaderLabels({tr("Trigger"), tr("Act Channel"), tr("Act ID"), tr("Act Data")});
    // Rebuilding the table renews the translated never-sent tooltips and the diagram's empty-state
    // text.
    refreshTable();
    updateStatus();
}

void OrchestrationPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Maps the style back to a view index, lanes being index 2. When a diagram view is shown but
// differs, the choice is moved with its signals blocked so its handler does not call back in here.
// With "List" shown, only the style is stored and the scene is still redrawn.
void OrchestrationPanel::setDiagramStyle(int style)
{
    m_diagramStyle = style;
    const int index = style == 1 ? 2 : 1;
    if (m_viewChoice->currentIndex() != 0 && m_viewChoice->currentIndex() != index) {
        QSignalBlocker block(m_viewChoice);
        m_viewChoice->setCurrentIndex(index);
    }
    rebuildDiagram();
}

// A lowercase "0x" prefix is stripped, then the rest is read as hexadecimal: " 0x1A3 " gives 419.
// Empty or non-hex text, or a value that does not fit 32 bits, gives no value.
std::optional<quint32> OrchestrationPanel::parseHex(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x")))
        digits = digits.mid(2);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

std::optional<OrchestrationRule> OrchestrationPanel::ruleFromEditor(QString* reason) const
{
    // Stores the reason when the caller asked for one and returns an empty result, so each check
    // below ends in one line.
    auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return std::nullopt;
    };
    OrchestrationRule rule;
    // The name follows the engine's rule count: with two rules the new one is "R3".
    rule.name = QStringLiteral("R%1").arg((m_engine ? m_engine->ruleCount() : 0) + 1).toStdString();
    // Signal mode: the rule keeps its default frame fields and is recognised elsewhere by its
    // non-empty signal name.
    if (m_modeChoice->currentIndex() == 1) {
        rule.signalName = m_signalName->text().trimmed().toStdString();
        if (rule.signalName.empty())
            return refuse(tr("no signal name"));
        bool ok = false;
        rule.threshold = m_threshold->text().toDouble(&ok);
        if (!ok)
            return refuse(tr("the threshold is not a number"));
        const int index = m_operator->currentIndex();
        // An index outside the six entries, such as -1 for an empty choice, falls back to code 4
        // (">=").
        rule.op = index >= 0 && index < 6 ? kOperatorCodes[index] : 4;
    } else {
        const std::optional<quint32> id = parseHex(m_triggerId->text());
        if (!id)
            return refuse(tr("the trigger identifier is not hexadecimal"));
        rule.triggerId = *id;
        rule.triggerChannel = m_triggerBus->currentText().toStdString();
        rule.byteIndex = m_byteIndex->value();
        // Mask and value are read only when a byte is chosen. Empty or unreadable text gives mask
        // FF and value 0, and only the low byte is kept, so "1FF" becomes 0xFF.
        if (rule.byteIndex >= 0) {
            const QString mask = m_mask->text().isEmpty() ? QStringLiteral("FF") : m_mask->text();
            const QString value = m_value->text().isEmpty() ? QStringLiteral("0") : m_value->text();
            rule.byteMask = static_cast<uint8_t>(parseHex(mask).value_or(0xFF) & 0xFF);
            rule.byteValue = static_cast<uint8_t>(parseHex(value).value_or(0) & 0xFF);
        }
    }
    rule.actionChannel = m_actionChannel->currentText().toStdString();
    // An action identifier that does not read would send on identifier 0: refused like a
    // trigger identifier that does not read.
    const std::optional<quint32> actionId = parseHex(m_actionId->text());
    if (!actionId)
        return refuse(tr("the action identifier is not hexadecimal"));
    rule.actionId = *actionId;
    QString data = m_actionData->text();
    // Spaces, commas and tabs are removed before decoding: "DE, AD" becomes "DEAD", two bytes.
    // `QByteArray::fromHex` skips other characters it cannot read.
    data.remove(QLatin1Char(' ')).remove(QLatin1Char(',')).remove(QLatin1Char('\t'));
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    rule.actionData.assign(bytes.begin(), bytes.end());
    // Data that does not fit one frame would never be sent.
    if (!Core::Scripting::OrchestrationEngine::actionFits(rule))
        return refuse(tr("the action data is longer than one frame"));
    return rule;
}

void OrchestrationPanel::onAddRule()
{
    if (!m_engine)
        return;
    // A refused rule says why on the status line until the next rule is added.
    const std::optional<OrchestrationRule> rule = ruleFromEditor(&m_refusal);
    if (!rule) {
        updateStatus();
        return;
    }
    // A successful add clears the last refusal so the status line no longer shows it.
    m_refusal.clear();
    m_engine->addRule(*rule);
    refresh();
    // Emitted only after the engine has changed and the panel has been refreshed.
    emit rulesEdited();
}

void OrchestrationPanel::onRemoveSelected()
{
    if (!m_engine)
        return;
    // Only the current row is removed, even when several rows are selected. Table rows follow the
    // engine's rule order, so the row is the rule index.
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_engine->removeRule(row);
    refresh();
    emit rulesEdited();
}

void OrchestrationPanel::refresh()
{
    // The table first: it fills the never-sent list that the status line reads.
    refreshTable();
    updateStatus();
}

void OrchestrationPanel::onToggleEngine()
{
    if (!m_engine)
        return;
    // The toggle follows the cached state, and the state is read back afterwards, so a start that
    // does not take effect still shows "stopped".
    if (m_engineRunning)
        m_engine->stop();
    else
        m_engine->start();
    m_engineRunning = m_engine->isRunning();
    updateStatus();
}

void OrchestrationPanel::onPollStatus()
{
    // The table is rebuilt only when the engine's rule count differs from the row count; the
    // status is rewritten on every tick, so the fired count follows the engine.
    if (m_engine && m_table->rowCount() != m_engine->ruleCount())
        refreshTable();
    updateStatus();
}

void OrchestrationPanel::onModeChanged()
{
    const bool signal = m_modeChoice->currentIndex() == 1;
    m_frameGroup->setVisible(!signal);
    m_signalGroup->setVisible(signal);
}

void OrchestrationPanel::updateStatus()
{
    // The button text comes from the cached running state, even when there is no engine.
    m_toggleButton->setText(m_engineRunning ? tr("Stop") : tr("Start"));
    if (!m_engine) {
        m_statusLabel->setText(tr("Engine unavailable"));
        return;
    }
    m_statusLabel->setText(tr("Engine: %1 · rules %2 · fired %3")
                               .arg(m_engineRunning ? tr("running") : tr("stopped"))
                               .arg(m_engine->ruleCount())
                               .arg(m_engine->firedCount()));
    // The rule count, the never-sent names and the refusal are appended in that order, each after
    // " · ".
    if (!m_neverSent.isEmpty())
        m_statusLabel->setText(m_statusLabel->text() + QStringLiteral(" · ") +
                               tr("Never sent: %1").arg(m_neverSent.join(QStringLiteral(", "))));
    if (!m_refusal.isEmpty())
        m_statusLabel->setText(m_statusLabel->text() + QStringLiteral(" · ") + tr("Rule not added: %1").arg(m_refusal));
}

// Signal rules read "name op threshold". Frame rules are upper-cased whole: channel "CAN",
// identifier 0x1a3, byte 2, mask FF and value 1 give "CAN 0X1A3 [B2&FF==01]". The flow view keys
// trigger nodes on this text.
QString OrchestrationPanel::triggerText(const OrchestrationRule& rule)
{
    if (!rule.signalName.empty()) {
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromStdString(rule.signalName), operatorText(rule.op), QString::number(rule.threshold, 'g'));
    }
    QString text = QStringLiteral("%1 0x%2")
                       .arg(QString::fromStdString(rule.triggerChannel), QString::number(rule.triggerId, 16))
                       .toUpper();
    if (rule.byteIndex >= 0) {
        text += QStringLiteral(" [b%1&%2==%3]")
                    .arg(rule.byteIndex)
                    .arg(rule.byteMask, 2, 16, QLatin1Char('0'))
                    .arg(rule.byteValue, 2, 16, QLatin1Char('0'))
                    .toUpper();
    }
    return text;
}

void OrchestrationPanel::refreshTable()
{
    const std::vector<OrchestrationRule> rules = m_engine ? m_engine->rules() : std::vector<OrchestrationRule>();
    m_neverSent.clear();
    {
        // Signals are blocked while rows are resized and refilled, so selection changes do not
        // rebuild the diagram each time; it is rebuilt once at the end.
        QSignalBlocker block(m_table);
        m_table->setRowCount(static_cast<int>(rules.size()));
        for (int row = 0; row < static_cast<int>(rules.size()); ++row) {
            const OrchestrationRule& rule = rules[static_cast<size_t>(row)];
            QString data;
            for (uint8_t byte : rule.actionData)
                data += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            const QString cells[] = {triggerText(rule), QString::fromStdString(rule.actionChannel),
                                     QStringLiteral("0x%1").arg(rule.actionId, 0, 16).toUpper(), data.trimmed()};
            // A rule read from a project file may carry more data than one frame: it stays listed,
            // and its row says it never sends.
            const bool fits = Core::Scripting::OrchestrationEngine::actionFits(rule);
            if (!fits)
                m_neverSent << QString::fromStdString(rule.name);
            const QString never = fits ? QString() : tr("Never sent: %1").arg(tr("the action data is longer than one frame"));
            for (int column = 0; column < 4; ++column) {
                auto* item = new QTableWidgetItem(cells[column]);
                item->setToolTip(never);
                // Rules that never send are drawn in the palette's disabled text colour and carry
                // the reason as a tooltip on every cell.
                if (!fits)
                    item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
                m_table->setItem(row, column, item);
            }
        }
    }
    rebuildDiagram();
}

QList<int> OrchestrationPanel::selectedRows() const
{
    QList<int> rows;
    // The rows are the rule indexes the diagram highlights.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void OrchestrationPanel::rebuildDiagram()
{
    // Returns at once while no scene exists.
    if (m_scene == nullptr)
        return;
    // Clearing deletes every item, so all rule items are created anew on each rebuild.
    m_scene->clear();
    if (!m_engine || m_engine->ruleCount() == 0) {
        auto* text = m_scene->addSimpleText(tr("No rules yet — add one to see the flow"));
        text->setBrush(palette().color(QPalette::PlaceholderText));
    } else if (m_diagramStyle == 1) {
        drawLanes();
    } else {
        drawFlow();
    }
    if (m_view != nullptr)
        m_view->setSceneRect(m_scene->itemsBoundingRect().adjusted(-12, -12, 12, 12));
}

// Trigger nodes sit in a column at x 10 and action nodes at x 330; each is 200 by 46, and rows are
// 62 apart from y 12, so node 2 starts at y 136. Its box and label both carry every rule index the
// node stands for.
void OrchestrationPanel::addFlowNode(const QString& label, int index, bool triggerSide, const QList<int>& rules)
{
    const qreal x = triggerSide ? 10 : 330;
    const qreal y = 12 + 62 * index;
    QColor fill = triggerSide ? kTriggerColour : kActionColour;
    fill.setAlpha(45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(x, y, 200, 46), 8, 8);
    auto* node = m_scene->addPath(shape, QPen(fill.darker(170), 1), QBrush(fill));
    node->setData(0, indexList(rules));
    auto* text = m_scene->addSimpleText(label);
    text->setBrush(palette().color(QPalette::Text));
    text->setPos(x + 12, y + (46 - text->boundingRect().height()) / 2);
    text->setData(0, indexList(rules));
}

// Rules with equal trigger text share one trigger node, and rules with equal action labels share
// one action node; nodes are numbered in the order their labels first occur.
void OrchestrationPanel::drawFlow()
{
    const std::vector<OrchestrationRule> rules = m_engine->rules();
    const QList<int> selected = selectedRows();
    QStringList triggers;
    QStringList actions;
    QVector<QList<int>> triggerRules;
    QVector<QList<int>> actionRules;
    QVector<int> triggerOf;
    QVector<int> actionOf;
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        const OrchestrationRule& rule = rules[static_cast<size_t>(i)];
        // Returns the node index for the label, creating the node on first sight, and records rule
        // `i` under it.
        auto place = [i](QStringList& labels, QVector<QList<int>>& members, const QString& label) {
            int node = labels.indexOf(label);
            if (node < 0) {
                labels << label;
                members.append(QList<int>());
                node = labels.size() - 1;
            }
            members[node] << i;
            return node;
        };
        triggerOf << place(triggers, triggerRules, triggerText(rule));
        actionOf << place(actions, actionRules, actionLabel(rule));
    }
    for (int k = 0; k < triggers.size(); ++k)
        addFlowNode(triggers[k], k, true, triggerRules[k]);
    for (int k = 0; k < actions.size(); ++k)
        addFlowNode(actions[k], k, false, actionRules[k]);

    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        const OrchestrationRule& rule = rules[static_cast<size_t>(i)];
        const EdgeStyle style = edgeStyle(palette(), rule, selected.contains(i));
        // An edge starts at the right edge of its trigger node (10 + 200) and ends at the left
        // edge of its action node, both at mid height: node 1 gives y = 12 + 62 + 23 = 97.
        const QPointF p1(210, 12 + 62 * triggerOf[i] + 23);
        const QPointF p2(330, 12 + 62 * actionOf[i] + 23);
        const qreal m = (p1.x() + p2.x()) / 2;
        QPainterPath curve(p1);
        // Both control points sit at the middle x (270), so the curve leaves and enters
        // horizontally.
        curve.cubicTo(QPointF(m, p1.y()), QPointF(m, p2.y()), p2);
        auto* edge = m_scene->addPath(curve, style.pen, Qt::NoBrush);
        edge->setData(0, indexList({i}));
        // A triangle 9 pixels long and 8 wide with its tip at the end point, pointing right.
        auto* head = addArrowHead(m_scene,
                                  QPolygonF({p2, QPointF(p2.x() - 9, p2.y() - 4), QPointF(p2.x() - 9, p2.y() + 4)}),
                                  style.colour);
        head->setData(0, indexList({i}));
        if (rule.origin == 1) {
            QColor badgeFill = kAiColour;
            badgeFill.setAlpha(60);
            // The 28-by-18 badge is centred on the midpoint between the edge's two ends.
            const QRectF box((p1.x() + p2.x()) / 2 - 14, (p1.y() + p2.y()) / 2 - 9, 28, 18);
            QPainterPath badgeShape;
            badgeShape.addRoundedRect(box, 9, 9);
            auto* badge = m_scene->addPath(badgeShape, QPen(kAiColour.darker(140), 1), QBrush(badgeFill));
            badge->setData(0, indexList({i}));
            auto* ai = m_scene->addSimpleText(QStringLiteral("AI"));
            ai->setBrush(kAiColour);
            const QRectF bounds = ai->boundingRect();
            ai->setPos(box.center().x() - bounds.width() / 2, box.center().y() - bounds.height() / 2);
        }
    }
}

void OrchestrationPanel::drawLanes()
{
    const std::vector<OrchestrationRule> rules = m_engine->rules();
    const QList<int> selected = selectedRows();
    // Frame rules get a lane per trigger channel; every signal rule shares the "Signals" lane.
    auto sourceOf = [](const OrchestrationRule& rule) {
        return rule.signalName.empty() ? QString::fromStdString(rule.triggerChannel) : QStringLiteral("Signals");
    };
    QStringList sources;
    QStringList targets;
    for (const OrchestrationRule& rule : rules) {
        if (!sources.contains(sourceOf(rule)))
            sources << sourceOf(rule);
        if (!targets.contains(QString::fromStdString(rule.actionChannel)))
            targets << QString::fromStdString(rule.actionChannel);
    }
    // Preferred lanes first, in a fixed order; the others as they first occur.
    auto ordered = [](const QStringList& present, const QStringList& preferred) {
        QStringList lanes;
        for (const QString& label : preferred) {
            if (present.contains(label))
                lanes << label;
        }
        for (const QString& label : present) {
            if (!preferred.contains(label))
                lanes << label;
        }
        return lanes;
    };
    const QStringList sourceLanes =
        ordered(sources, {QStringLiteral("Signals"), QStringLiteral("CAN"), QStringLiteral("LIN")});
    const QStringList targetLanes = ordered(
        targets, {QStringLiteral("CAN1"), QStringLiteral("CAN2"), QStringLiteral("LIN1"), QStringLiteral("LIN2")});
    // Source lanes come first, then target lanes; the index in this list gives each lane's row.
    const QStringList lanes = sourceLanes + targetLanes;
    // A label on both sides maps to its later lane.
    std::map<QString, int> laneOf;
    for (int i = 0; i < lanes.size(); ++i)
        laneOf[lanes[i]] = i;

    for (int i = 0; i < lanes.size(); ++i) {
        QColor fill = i < sourceLanes.size() ? kTriggerColour : kActionColour;
        fill.setAlpha(30);
        QPainterPath shape;
        // Lanes are 48 high and 56 apart from y 12, starting at x 80. Each label is right-aligned
        // 12 pixels left of its lane and centred on y 56i + 36.
        shape.addRoundedRect(QRectF(80, 56 * i + 12, 540, 48), 6, 6);
        m_scene->addPath(shape, QPen(fill.darker(160), 1), QBrush(fill));
        auto* label = m_scene->addSimpleText(lanes[i]);
        label->setBrush(palette().color(QPalette::Text));
        const QRectF bounds = label->boundingRect();
        label->setPos(80 - bounds.width() - 12, 56 * i + 36 - bounds.height() / 2);
    }
    for (int k = 0; k < static_cast<int>(rules.size()); ++k) {
        const OrchestrationRule& rule = rules[static_cast<size_t>(k)];
        const EdgeStyle style = edgeStyle(palette(), rule, selected.contains(k));
        // Rules are spread over ten columns 44 pixels apart from x 104, so rules 2 and 12 share
        // the column at x 192.
        const qreal x = 104 + 44 * (k % 10);
        // Every source and channel was added to `lanes` above, so these lookups find existing
        // entries.
        const qreal y1 = 56 * laneOf[sourceOf(rule)] + 36;
        const qreal y2 = 56 * laneOf[QString::fromStdString(rule.actionChannel)] + 36;
        auto* dot = m_scene->addEllipse(QRectF(x - 3, y1 - 3, 6, 6), QPen(style.colour, 1), QBrush(style.colour));
        dot->setData(0, indexList({k}));
        auto* line = m_scene->addLine(QLineF(x, y1, x, y2), style.pen);
        line->setData(0, indexList({k}));
        // The arrow points toward the target lane. When source and target rows coincide, d is 1,
        // the line has no length and the head points down.
        const qreal d = y2 >= y1 ? 1 : -1;
        auto* head = addArrowHead(
            m_scene, QPolygonF({QPointF(x, y2), QPointF(x - 4, y2 - 7 * d), QPointF(x + 4, y2 - 7 * d)}), style.colour);
        head->setData(0, indexList({k}));
    }
}

} // namespace GUI::Widgets
