/*
 * Keeps a table of decoded signals, one row per key, with the latest value and the running
 * minimum, maximum and average. Values from the RxSignalFeed callback are re-emitted as decoded.
 * onDecoded then finds or creates the row, through the feed's signal number when it has one and
 * otherwise by key through ensureRow, and adds the value to that row's WatchRowStats. Feed values
 * wait in m_changedRows and are written by showChangedRows at most once per kRowsShownEveryMs,
 * either at a batch end or from a single-shot timer; other values are written at once while
 * nothing waits. Ticking a Message cell emits plotToggled, clicking any cell emits
 * signalActivated, and the search text hides rows that do not match.
 */
#include "gui/widgets/SignalWatchPanel.h"

#include "gui/widgets/SignalSeries.h"
#include "gui/util/TableKeys.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace GUI::Widgets {

namespace {

// The order fixes each cell's column in ensureRow and the header labels in retranslateUi;
// WatchColumnCount is the table's column count.
enum WatchColumn { WatchMessageColumn, SignalColumn, ValueColumn, ChannelColumn, MinColumn, MaxColumn, AvgColumn, WatchColumnCount };

QString number(double value)
{
    // Six significant digits: 3.14159265 shows as 3.14159 and 1234567 as 1.23457e+06.
    return QString::number(value, 'g', 6);
}

} // namespace

void WatchRowStats::add(double value)
{
    // A rejected value leaves the stats untouched, so a row can show values while its count is
    // still zero.
    if (!isPlottable(value))
        return;
    // The first accepted value sets both bounds, so the zero start values never count as readings;
    // values 5 then 3 give min 3, max 5, sum 8, count 2.
    if (count == 0) {
        min = value;
        max = value;
    } else {
        if (value < min)
            min = value;
        if (value > max)
            max = value;
    }
    sum += value;
    ++count;
}

SignalWatchPanel::SignalWatchPanel(QWidget* parent) : QWidget(parent),
      m_feed(
          this, m_paused,
          [this](const RxSignalFeed::Names& names, double value, const QString& channel) {
              // Set before the emit, so every feed value waits for the next batch showing instead
              // of being written straight into the table.
              m_rowsWaiting = true;
              // The names live only for this call. onDecoded runs inside the emit and reads them,
              // and clearing the pointer afterwards means no later call sees them.
              m_feedNames = &names;
              emit decoded(names.message, names.signal, value, channel);
              m_feedNames = nullptr;
          },
          [this] { onFeedBatchEnd(); })
{
    setupUi();
    // Sender and receiver are the same object, so an emit on the GUI thread calls onDecoded
    // directly, before the emit returns.
    connect(this, &SignalWatchPanel::decoded, this, &SignalWatchPanel::onDecoded);
    m_showRowsTimer = new QTimer(this);
    // Single-shot, so at most one showing is pending; onFeedBatchEnd arms it only when it is not
    // already running.
    m_showRowsTimer->setSingleShot(true);
    connect(m_showRowsTimer, &QTimer::timeout, this, &SignalWatchPanel::showChangedRows);
}

SignalWatchPanel::~SignalWatchPanel()
{
    // The feed's callbacks use this panel, so the feed is stopped before any member is destroyed.
    m_feed.stop();
}

void SignalWatchPanel::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    m_feed.setEventBus(std::move(bus));
}

void SignalWatchPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("swSearch"));
    m_search->setClearButtonEnabled(true);
    m_pauseBox = new QCheckBox(this);
    m_pauseBox->setObjectName(QStringLiteral("swPause"));
    m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(QStringLiteral("swClearBtn"));
    m_countLabel = new QLabel(this);
    row->addWidget(m_search, 1);
    row->addWidget(m_pauseBox);
    row->addWidget(m_clearButton);
    row->addStretch();
    row->addWidget(m_countLabel);
    layout->addLayout(row);

    m_table = new QTableWidget(0, WatchColumnCount, this);
    GUI::Util::letTabLeave(m_table);
    m_table->setObjectName(QStringLiteral("swTable"));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited, but the Message cell's check box stays clickable through the flag
    // set in ensureRow.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 1);

    connect(m_search, &QLineEdit::textChanged, this, &SignalWatchPanel::onSearch);
    connect(m_clearButton, &QPushButton::clicked, this, &SignalWatchPanel::onClear);
    connect(m_pauseBox, &QCheckBox::toggled, this, &SignalWatchPanel::onPauseToggled);
    // itemChanged fires both for check-box toggles and for every setItem; onItemChanged acts only
    // on the Message column.
    connect(m_table, &QTableWidget::itemChanged, this, &SignalWatchPanel::onItemChanged);
    connect(m_table, &QTableWidget::itemClicked, this, &SignalWatchPanel::onItemClicked);
    retranslateUi();
}

void SignalWatchPanel::retranslateUi()
{
    m_search->setPlaceholderText(tr("Filter by message / signal…"));
    m_pauseBox->setText(tr("Pause"));
    m_clearButton->setText(tr("Clear"));
    m_table->setHorizontalHeaderLabels(
        {tr("Message"), tr("Signal"), tr("Value"), tr("Channel"), tr("Min"), tr("Max"), tr("Avg")});
    updateCountLabel();
}

void SignalWatchPanel::updateCountLabel()
{
    // %n picks the plural form from the number of keys in m_rowIndex, which equals the number of
    // rows.
    m_countLabel->setText(tr("%n signal(s)", nullptr, m_rowIndex.size()));
}

void SignalWatchPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

bool SignalWatchPanel::matchesSearch(const QString& message, const QString& signal) const
{
    const QString text = m_search->text();
    // An empty filter matches every row; otherwise a case-insensitive substring of either name
    // matches, so "eng" matches "EngineData".
    return text.isEmpty() || message.contains(text, Qt::CaseInsensitive) || signal.contains(text, Qt::CaseInsensitive);
}

void SignalWatchPanel::onDecoded(const QString& message, const QString& signal, double value, const QString& channel)
{
    // Non-null only while the feed's callback is emitting; then the feed's key and signal number
    // are used instead of building a key.
    const RxSignalFeed::Names* fed = m_feedNames;
    const bool numbered = fed != nullptr && fed->number != RxSignalFeed::kUnnumbered;
    // A number beyond the cache, or one still mapped to -1, falls through to ensureRow.
    int row = numbered && fed->number < m_rowByNumber.size() ? m_rowByNumber[fed->number] : -1;
    if (row < 0) {
        row = ensureRow(fed != nullptr ? fed->key : signalKey(message, signal), message, signal, channel);
        if (numbered) {
            // Growing fills the gap with -1: number 5 seen at size 2 gives size 6, and slots 2 to
            // 4 stay unknown.
            if (fed->number >= m_rowByNumber.size())
                m_rowByNumber.resize(fed->number + 1, -1);
            m_rowByNumber[fed->number] = row;
        }
    }
    WatchRowStats& stats = m_rowStats[static_cast<std::size_t>(row)];
    // Every value feeds the stats, even one whose text is overwritten before a showing, so Min,
    // Max and Avg cover all values.
    stats.add(value);
    // While other values wait, this one waits too; writing it now would let an older queued value
    // for the same row overwrite it at the next showing.
    if (!m_rowsWaiting) {
        showRow(row, value, stats);
        return;
    }
    if (static_cast<std::size_t>(row) >= m_changedAt.size())
        m_changedAt.resize(static_cast<std::size_t>(row) + 1, -1);
    // m_changedAt keeps each row in m_changedRows at most once: a row changed three times in a
    // batch is shown once, with its last value.
    int& at = m_changedAt[static_cast<std::size_t>(row)];
    if (at < 0) {
        at = static_cast<int>(m_changedRows.size());
        m_changedRows.push_back(ChangedRow {row, value});
    } else {
        m_changedRows[static_cast<std::size_t>(at)].value = value;
    }
}

void SignalWatchPanel::showRow(int row, double value, const WatchRowStats& stats)
{
    // Signals are blocked so the four text writes do not each raise itemChanged. The earlier
    // blocked state is restored rather than forced off.
    const bool wasBlocked = m_table->blockSignals(true);
    m_table->item(row, ValueColumn)->setText(number(value));
    // Min, Max and Avg keep their old texts while no value has been counted, which also avoids
    // dividing by zero; values 2, 4 and 9 show Min 2, Max 9, Avg 5.
    if (stats.count > 0) {
        m_table->item(row, MinColumn)->setText(number(stats.min));
        m_table->item(row, MaxColumn)->setText(number(stats.max));
        m_table->item(row, AvgColumn)->setText(number(stats.sum / static_cast<double>(stats.count)));
    }
    m_table->blockSignals(wasBlocked);

    // With an empty filter onSearch has already shown every row, so only a set filter needs
    // checking.
    if (!m_search->text().isEmpty())
        m_table->setRowHidden(row, !matchesSearch(m_table->item(row, WatchMessageColumn)->text(),
                                                  m_table->item(row, SignalColumn)->text()));
}

void SignalWatchPanel::onFeedBatchEnd()
{
    // If rows were shown less than kRowsShownEveryMs ago, the timer is armed for the rest: 20 ms
    // elapsed starts it at 30 ms. A running timer is left alone so its deadline does not slide.
    // The first batch finds the clock invalid and shows at once.
    if (m_sinceRowsShown.isValid() && m_sinceRowsShown.elapsed() < kRowsShownEveryMs) {
        if (!m_showRowsTimer->isActive())
            m_showRowsTimer->start(static_cast<int>(kRowsShownEveryMs - m_sinceRowsShown.elapsed()));
        return;
    }
    showChangedRows();
}

void SignalWatchPanel::showChangedRows()
{
    // Stopped so a showing made at a batch end is not repeated when the timer fires; restarting
    // the clock begins the next interval.
    m_showRowsTimer->stop();
    m_sinceRowsShown.start();
    // Cleared before the loop, so values arriving outside the feed are shown directly until the
    // next feed value.
    m_rowsWaiting = false;
    for (const ChangedRow& changed : m_changedRows) {
        // Each row's place is reset so that a later value queues the row again.
        m_changedAt[static_cast<std::size_t>(changed.row)] = -1;
        showRow(changed.row, changed.value, m_rowStats[static_cast<std::size_t>(changed.row)]);
    }
    m_changedRows.clear();
}

int SignalWatchPanel::ensureRow(const QString& key, const QString& message, const QString& signal,
                                const QString& channel)
{
    // The key alone identifies a row, so a second channel with the same key reuses the row, and
    // its Channel cell keeps the first channel.
    const auto found = m_rowIndex.constFind(key);
    if (found != m_rowIndex.constEnd())
        return *found;
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    auto* messageItem = new QTableWidgetItem(message);
    messageItem->setData(kKeyRole, key);
    messageItem->setFlags((messageItem->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable);
    // The count is taken before the insert, so rows 0 to kPlottedAtStart - 1 start ticked; after
    // onClear the next signals are ticked again.
    messageItem->setCheckState(m_rowIndex.size() < kPlottedAtStart ? Qt::Checked : Qt::Unchecked);
    // Placing the cell reports it as changed: that tells the graph about the new signal.
    m_table->setItem(row, WatchMessageColumn, messageItem);

    auto* signalItem = new QTableWidgetItem(signal);
    signalItem->setForeground(seriesColour(key));
    m_table->setItem(row, SignalColumn, signalItem);
    m_table->setItem(row, ValueColumn, new QTableWidgetItem());
    m_table->setItem(row, ChannelColumn, new QTableWidgetItem(channel));
    m_table->setItem(row, MinColumn, new QTableWidgetItem());
    m_table->setItem(row, MaxColumn, new QTableWidgetItem());
    m_table->setItem(row, AvgColumn, new QTableWidgetItem());

    m_rowIndex.insert(key, row);
    // Rows are only appended, so m_rowStats, indexed by row, stays as long as the table.
    m_rowStats.resize(static_cast<std::size_t>(row) + 1);
    updateCountLabel();
    return row;
}

void SignalWatchPanel::onItemChanged(QTableWidgetItem* item)
{
    if (item == nullptr || item->column() != WatchMessageColumn)
        return;
    const QString key = item->data(kKeyRole).toString();
    // Only Message cells carry a key, and an empty key sends nothing; both user toggles and the
    // setItem in ensureRow arrive here.
    if (!key.isEmpty())
        emit plotToggled(key, item->checkState() == Qt::Checked);
}

void SignalWatchPanel::onItemClicked(QTableWidgetItem* item)
{
    if (item == nullptr)
        return;
    // A click on any cell names the row's key, read from that row's Message cell.
    if (QTableWidgetItem* messageItem = m_table->item(item->row(), WatchMessageColumn))
        emit signalActivated(messageItem->data(kKeyRole).toString());
}

void SignalWatchPanel::onSearch()
{
    // A missing cell counts as an empty name, so such a row shows only while the filter is empty.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* message = m_table->item(row, WatchMessageColumn);
        const QTableWidgetItem* signal = m_table->item(row, SignalColumn);
        m_table->setRowHidden(row, !matchesSearch(message ? message->text() : QString(),
                                                  signal ? signal->text() : QString()));
    }
}

void SignalWatchPanel::onClear()
{
    // setRowCount(0) deletes every item, so every row-indexed container below must be emptied too.
    m_table->setRowCount(0);
    m_rowIndex.clear();
    m_rowStats.clear();
    // Cleared so that feed numbers look up their rows again instead of pointing at removed rows.
    m_rowByNumber.clear();
    // Rows waiting to be shown are gone with the rest.
    m_showRowsTimer->stop();
    m_changedRows.clear();
    m_changedAt.clear();
    m_rowsWaiting = false;
    updateCountLabel();
}

void SignalWatchPanel::onPauseToggled(bool paused)
{
    // Atomic because the bus handler reads the flag off the GUI thread.
    m_paused.store(paused);
}

} // namespace GUI::Widgets
