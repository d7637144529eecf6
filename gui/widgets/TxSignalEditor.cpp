/*
 * Shows the signals of one message layout as a five-column table built from a private copy of the
 * bytes, and turns edits of a Value, Raw or choice cell into new bytes. setMessage binds a layout
 * with its bytes, setData swaps the bytes only while bound, and clear unbinds and shows a note
 * instead. Each rebuild lists only the signals the current bytes make active, so m_rowSignals maps
 * a table row to a signal index. An edit writes into m_data through the layout, emits dataEdited
 * with the whole set and queues a rebuild, so multiplexed signals and clamped values show afresh.
 */
#include "gui/widgets/TxSignalEditor.h"

#include "core/databases/DbcActiveSignals.h"
#include "gui/util/PlainToolTip.h"
#include "gui/util/TableKeys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// The databases' records name members `signals`, which Qt makes a keyword; no Qt signal is declared below.
#undef signals

namespace GUI::Widgets {

using Core::Services::LayoutSignal;

namespace {

// Column order of the table; rebuildRows and onItemChanged address cells by these, and the header
// labels set in retranslateUi follow the same order.
constexpr int kColName = 0;
constexpr int kColValue = 1;
constexpr int kColUnit = 2;
constexpr int kColRaw = 3;
constexpr int kColRange = 4;

// Shown in Raw for float signals, and in Value and Raw when the bytes are too short for the
// signal.
const QString kDashText = QStringLiteral("\u2014");

// Only the editable flag is cleared, so the cell stays selectable and keeps its tooltip.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A number as the user may type it: the C locale first, then the user's own (a decimal comma).
// "nan" and "inf" read as doubles but are no value a signal can hold.
bool parseNumber(const QString& text, double* value)
{
    bool ok = false;
    // A text the C locale refuses is tried again in the user's locale, so both "1.5" and a
    // comma-decimal spelling in that locale are accepted.
    double v = QLocale::c().toDouble(text, &ok);
    if (!ok)
        v = QLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Reads back the Raw cell's own format: formatRaw writes "26 (0x1A)", so everything from a '(' is
// cut, leaving "26". A "0x" prefix reads the rest as unsigned hexadecimal and keeps its bits as
// int64_t, so "0xFFFFFFFFFFFFFFFF" gives -1; anything else is signed decimal.
bool parseRaw(QString text, int64_t* value)
{
    // The search starts after the first character, so a '(' found here always leaves a text of at
    // least one character.
    const int paren = text.indexOf(QLatin1Char('('), 1);
    if (paren > 0)
        text = text.left(paren).trimmed();
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong bits = text.mid(2).toULongLong(&ok, 16);
        *value = static_cast<int64_t>(bits);
    } else {
        *value = text.toLongLong(&ok, 10);
    }
    return ok;
}

} // namespace

// The table starts with no rows and disabled through clear(QString()), which also sets the header
// labels and the default hint. Only the first four columns get widths; the last one stretches.
TxSignalEditor::TxSignalEditor(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TxSignalEditor"));
    resize(800, 220);
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setObjectName(QStringLiteral("mainLayout"));
    m_mainLayout->setSpacing(4);
    m_mainLayout->setContentsMargins(0, 4, 0, 0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("txSigTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("txSigTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    GUI::Util::letTabLeave(m_table);
    // Typing alone does not open an editor; a double-click, a click on the selected cell or the
    // platform's edit key does.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->verticalHeader()->setVisible(false);
    const int widths[] = {180, 200, 70, 130};
    for (int c = 0; c < 4; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("txSigHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);
    m_mainLayout->addWidget(m_title);
    m_mainLayout->addWidget(m_table);
    m_mainLayout->addWidget(m_hint);
    // itemChanged also fires when code sets items, which is why rebuildRows blocks the table's
    // signals while it fills the rows.
    connect(m_table, &QTableWidget::itemChanged, this, &TxSignalEditor::onItemChanged);
    clear(QString());
}

// Rebuilds even when the layout and bytes match the bound ones; any previous hint is dropped.
void TxSignalEditor::setMessage(const Core::Services::MessageLayout& layout, const QString& title,
                                const std::vector<uint8_t>& data)
{
    m_layout = layout;
    m_titleText = title;
    m_data = data;
    m_hint->clear();
    rebuildRows();
}

// Ignored while unbound. Equal bytes leave the table, with any open combo box, exactly as it is.
void TxSignalEditor::setData(const std::vector<uint8_t>& data)
{
    if (!m_layout || data == m_data)
        return;
    m_data = data;
    rebuildRows();
}

// The rows are removed under a signal blocker so that onItemChanged sees none of it; because
// m_layout is now empty, retranslateUi shows the note.
void TxSignalEditor::clear(const QString& note)
{
    m_layout.reset();
    m_data.clear();
    m_rowSignals.clear();
    m_note = note;
    {
        const QSignalBlocker block(m_table);
        m_table->setRowCount(0);
    }
    m_table->setEnabled(false);
    retranslateUi();
}

// Values within 1e-12 of zero show as "0" rather than a tiny remainder of factor and offset
// arithmetic. Twelve significant digits in 'g' form turn 0.30000000000000004 into "0.3".
QString TxSignalEditor::formatValue(double value)
{
    if (std::fabs(value) < 1e-12)
        value = 0;
    return QString::number(value, 'g', 12);
}

// Negative values are decimal only; others add upper-case hexadecimal, so 26 gives "26 (0x1A)",
// which parseRaw reads back.
QString TxSignalEditor::formatRaw(int64_t raw)
{
    if (raw < 0)
        return QString::number(raw);
    return QStringLiteral("%1 (0x%2)").arg(raw).arg(QString::number(static_cast<qulonglong>(raw), 16).toUpper());
}

// The rows hold translated texts (the multiplexor and too-short tooltips), so they are rebuilt as
// well; rebuildRows does nothing while unbound.
void TxSignalEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        rebuildRows();
    }
    QWidget::changeEvent(event);
}

// Headers are always retranslated. Title and hint are set only while unbound: when bound,
// rebuildRows writes the title and the hint holds the last edit's message.
void TxSignalEditor::retranslateUi()
{
    m_table->setHorizontalHeaderLabels({tr("Signal"), tr("Value"), tr("Unit"), tr("Raw"), tr("Range")});
    if (m_layout)
        return;
    m_title->setText(tr("Signals"));
    m_hint->setText(m_note.isEmpty() ? tr("Select a message in the list above to edit its signals.") : m_note);
}

void TxSignalEditor::setHint(const QString& text)
{
    m_hint->setText(text);
}

void TxSignalEditor::rebuildRows()
{
    if (!m_layout)
        return;
    const Core::Services::MessageLayout& layout = *m_layout;
    m_title->setText(tr("Signals \u00b7 %1").arg(m_titleText));
    m_table->setEnabled(true);

    m_rowSignals.clear();
    const int dataSize = static_cast<int>(m_data.size());
    // The signals the current bytes select, switches tied by value ranges included; one the row is
    // too short for is still listed (greyed) so that the user sees why it cannot be edited.
    for (size_t i = 0; i < layout.signals.size(); ++i) {
        if (Core::Services::isSignalActive(layout.signals, i, m_data))
            m_rowSignals.push_back(static_cast<int>(i));
    }

    // The blocker stops itemChanged from the setItem calls below; m_updating additionally makes
    // onItemChanged and onChoiceChanged return should either run while rows are replaced.
    m_updating = true;
    const QSignalBlocker block(m_table);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(m_rowSignals.size()));
    // Too-short rows take the palette's disabled text colour while the table itself stays enabled.
    const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < static_cast<int>(m_rowSignals.size()); ++row) {
        const int index = m_rowSignals[static_cast<size_t>(row)];
        const LayoutSignal& s = layout.signals[static_cast<size_t>(index)];
        const QString comment = QString::fromStdString(s.comment);
        QString tip = comment;
        if (s.isMultiplexor) {
            tip = tr("Multiplexor: selects which group of signals is in the message.");
            if (!comment.isEmpty())
                tip += QLatin1Char('\n') + comment;
        }
        auto* name = readOnlyItem(QString::fromStdString(s.name));
        name->setToolTip(GUI::Util::plainToolTip(tip));
        m_table->setItem(row, kColName, name);
        m_table->setItem(row, kColUnit, readOnlyItem(QString::fromStdString(s.unit)));

        const bool isFloat = layout.isFloatSignal(index);
        QString range;
        // Stated limits win when maximum exceeds minimum. Otherwise an integer signal's range is
        // derived as raw × factor + offset, with min/max because a negative factor swaps the ends:
        // if rawMin and rawMax are 0 and 255, factor -0.5 and offset 10 give "-117.5 … 10". A
        // float signal without limits shows an empty range.
        if (s.maximum > s.minimum) {
            range = QStringLiteral("%1 \u2026 %2").arg(formatValue(s.minimum), formatValue(s.maximum));
        } else if (!isFloat) {
            const double a = static_cast<double>(layout.rawMin(index)) * s.factor + s.offset;
            const double b = static_cast<double>(layout.rawMax(index)) * s.factor + s.offset;
            range = QStringLiteral("%1 \u2026 %2").arg(formatValue(std::min(a, b)), formatValue(std::max(a, b)));
        }
        m_table->setItem(row, kColRange, readOnlyItem(range));

        // A signal is editable only when the bytes cover its whole span; shorter rows fall to the
        // greyed branch below.
        if (dataSize >= layout.signalByteSpan(index)) {
            const double physical = layout.physicalValue(index, m_data);
            const int64_t raw = layout.rawValue(index, m_data);
            // Descriptions are looked up by raw value for integer signals only; a found text
            // replaces the number in the Value cell.
            const QString description =
                isFloat ? QString() : QString::fromStdString(layout.valueDescription(index, raw));
            auto* value = new QTableWidgetItem(description.isEmpty() ? formatValue(physical) : description);
            m_table->setItem(row, kColValue, value);
            if (isFloat)
                m_table->setItem(row, kColRaw, readOnlyItem(kDashText));
            else
                m_table->setItem(row, kColRaw, new QTableWidgetItem(formatRaw(raw)));
            // The combo covers the Value cell; the item beneath is made non-editable and its text
            // transparent, so it neither opens an editor nor shows through.
            if (!s.valueDescriptions.empty() && !isFloat) {
                value->setFlags(value->flags() & ~Qt::ItemIsEditable);
                value->setForeground(Qt::transparent);
                auto* combo = new QComboBox(m_table);
                combo->setObjectName(QStringLiteral("txSigChoice_%1").arg(QString::fromStdString(s.name)));
                int selected = -1;
                for (const auto& vd : s.valueDescriptions) {
                    combo->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(vd.description)).arg(vd.value),
                                   QVariant::fromValue<qlonglong>(vd.value));
                    // With duplicate raw values in the descriptions, the first matching entry is
                    // selected.
                    if (selected < 0 && vd.value == raw)
                        selected = combo->count() - 1;
                }
                // A raw value without a text shows as the Value column shows any other value.
                if (selected < 0) {
                    combo->addItem(formatValue(physical), QVariant::fromValue<qlonglong>(raw));
                    selected = combo->count() - 1;
                }
                combo->setCurrentIndex(selected);
                m_table->setCellWidget(row, kColValue, combo);
                // The signal index, not the row, is captured; the combo is connected after
                // setCurrentIndex, so the initial selection triggers no edit.
                connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                        [this, index, combo](int i) { onChoiceChanged(index, i, combo); });
            }
        } else {
            const QString tip = tr("The message is too short for this signal. Increase the length to edit it.");
            for (int col : {kColValue, kColRaw}) {
                auto* item = readOnlyItem(kDashText);
                item->setToolTip(tip);
                m_table->setItem(row, col, item);
            }
            // item() is not null for any of the five columns here: Name, Unit and Range were set
            // above and Value and Raw in this branch.
            for (int col = 0; col < 5; ++col)
                m_table->item(row, col)->setForeground(greyed);
        }
    }
    m_updating = false;
}

void TxSignalEditor::onItemChanged(QTableWidgetItem* item)
{
    // An item no longer in a table, or a row beyond the current list, belongs to rows that have
    // since been replaced.
    if (m_updating || !m_layout || item == nullptr || item->tableWidget() == nullptr)
        return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(m_rowSignals.size()))
        return;
    const int index = m_rowSignals[static_cast<size_t>(row)];
    const LayoutSignal& s = m_layout->signals[static_cast<size_t>(index)];
    const QString text = item->text().trimmed();
    const QString name = QString::fromStdString(s.name);
    if (item->column() == kColValue) {
        double value = 0;
        if (!parseNumber(text, &value)) {
            setHint(tr("\"%1\" is not a number.").arg(text));
        } else {
            // The returned value differs from the typed one by more than half a raw step only when
            // it was clamped: with factor 0.5, typing 10.2 and landing on 10 differs by 0.2, which
            // is within 0.25 and gives no hint.
            const double x = m_layout->setPhysicalValue(index, value, m_data);
            if (std::fabs(x - value) > std::fabs(s.factor) * 0.5 + 1e-9)
                setHint(tr("%1: %2 is out of range, set to %3.").arg(name, formatValue(value), formatValue(x)));
            else
                setHint(QString());
        }
    } else if (item->column() == kColRaw) {
        int64_t raw = 0;
        if (!parseRaw(text, &raw)) {
            setHint(tr("\"%1\" is not a number.").arg(text));
        } else {
            const int64_t r = m_layout->setRawValue(index, raw, m_data);
            // The stored raw value differs from the entered one only when the layout clamped it.
            if (r != raw)
                setHint(tr("%1: raw value %2 is out of range, set to %3.").arg(name).arg(raw).arg(r));
            else
                setHint(QString());
        }
    } else {
        // Name, Unit and Range edits are not taken; nothing is emitted for them.
        return;
    }
    // Also reached when the text did not parse: m_data is unchanged then, and the queued rebuild
    // puts the stored value back into the cell.
    emitEdited();
}

// The combo's item data is the raw value, taken either from the signal's value descriptions or
// from the raw value the bytes held.
void TxSignalEditor::onChoiceChanged(int signalIndex, int comboIndex, QWidget* combo)
{
    auto* box = qobject_cast<QComboBox*>(combo);
    if (m_updating || comboIndex < 0 || box == nullptr || !m_layout)
        return;
    const int64_t raw = box->itemData(comboIndex).toLongLong();
    m_layout->setRawValue(signalIndex, raw, m_data);
    setHint(QString());
    emitEdited();
}

// The rebuild is queued because this runs inside the table's or combo's signal; rebuilding at once
// would replace the item or delete the combo whose signal is still being handled. It also
// refreshes which multiplexed signals are active.
void TxSignalEditor::emitEdited()
{
    emit dataEdited(m_data);
    QMetaObject::invokeMethod(this, [this] { rebuildRows(); }, Qt::QueuedConnection);
}

} // namespace GUI::Widgets
