/*
 * Lists the signals of a replay log that the project's DBC and LDF databases can decode, and
 * writes the checked ones to a CSV or MF4 file. The constructor decodes the list synchronously and
 * fills a two-level tree: one checkable row per message with its signals as children. m_updating
 * stops onItemChanged from reacting to the dialog's own check-state changes. startExport copies
 * the checked signals into a std::thread that calls runSignalExport. A 100 ms timer polls the
 * shared atomics and, once m_done is set, joins the thread and shows the result. reject() during a
 * run only requests a cancel, and the destructor cancels and joins, so the thread never outlives
 * the dialog.
 */
#include "gui/dialogs/SignalExportDialog.h"

#include "core/export/SignalExportJob.h"
#include "gui/util/FormTexts.h"
#include "gui/util/UiScale.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals

namespace GUI::Dialogs {

using Core::Services::ExportableSignal;
using GUI::Util::scaled;

namespace {

// Holds the index into m_signals on each signal row and -1 on message rows, which is how
// onItemChanged tells the two apart and startExport finds the signal.
constexpr int kIndexRole = Qt::UserRole + 1;

// Looks up the form's fixed texts under the "SignalExportDialog" context, separately from the
// texts this class translates with tr().
constexpr GUI::Util::FormTexts exportFormText("SignalExportDialog");

} // namespace

SignalExportDialog::SignalExportDialog(const Core::Services::ReplayLog* log, const QString& sourceName,
                                       std::vector<Core::Services::DbcDatabaseChannels> dbc,
                                       std::vector<Core::Services::LdfDatabaseChannels> ldf, QWidget* parent)
    : TarvoDialog(parent), m_log(log), m_sourceName(sourceName), m_dbc(std::move(dbc)), m_ldf(std::move(ldf))
{
    // retranslateForm must run before updateTexts, because updateTexts appends to the note it
    // sets.
    setupUi();
    retranslateForm();
    resize(scaled(620), scaled(560));
    m_btnExport->setProperty("class", QStringLiteral("primary"));
    m_treeSignals->header()->setStretchLastSection(false);
    m_treeSignals->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_treeSignals->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_progressBar->hide();
    m_lblStatus->hide();

    // Listing the signals decodes the whole log on the GUI thread, so a wait cursor covers it.
    // Without a log m_signals stays empty and the note says that nothing can be decoded.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_log != nullptr) {
        Core::Services::SignalExportDecoder decoder(m_dbc, m_ldf);
        m_signals = Core::Services::listExportableSignals(m_log->frames, decoder);
    }
    QGuiApplication::restoreOverrideCursor();
    populateSignalTree();
    updateTexts();

    // pollExport is the only place that notices the end of an export and joins the worker.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &SignalExportDialog::pollExport);
    connect(m_edtFilter, &QLineEdit::textChanged, this, &SignalExportDialog::applyFilter);
    connect(m_btnSelectAll, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(m_btnSelectNone, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    connect(m_btnExport, &QPushButton::clicked, this, [this] { askAndExport(false); });
    connect(m_btnExportMf4, &QPushButton::clicked, this, [this] { askAndExport(true); });
    connect(m_btnClose, &QPushButton::clicked, this, &SignalExportDialog::reject);
    connect(m_treeSignals, &QTreeWidget::itemChanged, this, &SignalExportDialog::onItemChanged);
}

SignalExportDialog::~SignalExportDialog()
{
    stopWorker();
}

void SignalExportDialog::setupUi()
{
    setObjectName(QStringLiteral("SignalExportDialog"));
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    // Plain pixel values here, unlike the scaled sizes used elsewhere in the dialog.
    mainLayout->setSpacing(8);
    m_lblSource = new QLabel(this);
    m_lblSource->setObjectName(QStringLiteral("lblSource"));
    m_lblSource->setWordWrap(true);
    // A file name is shown as it is, never read as markup.
    m_lblSource->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(m_lblSource);

    auto* filterLayout = new QHBoxLayout;
    filterLayout->setObjectName(QStringLiteral("filterLayout"));
    m_edtFilter = new QLineEdit(this);
    m_edtFilter->setObjectName(QStringLiteral("edtFilter"));
    m_edtFilter->setClearButtonEnabled(true);
    m_btnSelectAll = new QPushButton(this);
    m_btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    m_btnSelectNone = new QPushButton(this);
    m_btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
    filterLayout->addWidget(m_edtFilter);
    filterLayout->addWidget(m_btnSelectAll);
    filterLayout->addWidget(m_btnSelectNone);
    mainLayout->addLayout(filterLayout);

    m_treeSignals = new QTreeWidget(this);
    m_treeSignals->setObjectName(QStringLiteral("treeSignals"));
    m_treeSignals->setUniformRowHeights(true);
    m_treeSignals->setColumnCount(2);
    mainLayout->addWidget(m_treeSignals, 1);

    m_lblCount = new QLabel(this);
    m_lblCount->setObjectName(QStringLiteral("lblCount"));
    mainLayout->addWidget(m_lblCount);
    m_lblNote = new QLabel(this);
    m_lblNote->setObjectName(QStringLiteral("lblNote"));
    m_lblNote->setWordWrap(true);
    mainLayout->addWidget(m_lblNote);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    // A range of 0..1000 gives per-mille resolution, see pollExport.
    m_progressBar->setMaximum(1000);
    m_progressBar->setTextVisible(false);
    mainLayout->addWidget(m_progressBar);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);
    m_lblStatus->setTextFormat(Qt::PlainText);
    m_lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mainLayout->addWidget(m_lblStatus);

    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addStretch();
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnExportMf4 = new QPushButton(this);
    m_btnExportMf4->setObjectName(QStringLiteral("btnExportMf4"));
    m_btnExport = new QPushButton(this);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    // Export CSV is the default button, so Enter starts a CSV export.
    m_btnExport->setDefault(true);
    buttonLayout->addWidget(m_btnClose);
    buttonLayout->addWidget(m_btnExportMf4);
    buttonLayout->addWidget(m_btnExport);
    mainLayout->addLayout(buttonLayout);
    // Hands the button row to the base class to use as its footer.
    setFooterRow(buttonLayout);
}

void SignalExportDialog::retranslateForm()
{
    setWindowTitle(exportFormText("Export Signals"));
    m_btnSelectAll->setText(exportFormText("Select All"));
    m_btnSelectNone->setText(exportFormText("Select None"));
    m_treeSignals->setHeaderLabels({exportFormText("Signal"), exportFormText("Frames")});
    // The close button reads Cancel while an export runs, also after a language change in the
    // middle of one.
    m_btnClose->setText(exporting() ? tr("Cancel") : exportFormText("Close"));
    m_btnExportMf4->setText(exportFormText("Export MF4…"));
    m_btnExport->setText(exportFormText("Export CSV…"));
    m_lblNote->setText(exportFormText("The first column is the time in seconds from the first frame in the file, followed by one "
                                "column per signal. A row is written each time a message with a selected signal "
                                "appears; the other signals keep their last value."));
}

void SignalExportDialog::populateSignalTree()
{
    // The flag keeps the setCheckState calls below from reaching onItemChanged.
    m_updating = true;
    m_treeSignals->clear();
    QTreeWidgetItem* message = nullptr;
    QString previousKey;
    int messages = 0;
    for (std::size_t i = 0; i < m_signals.size(); ++i) {
        const ExportableSignal& signal = m_signals[i];
        const QString channel = QString::fromStdString(signal.channel);
        const QString messageName = QString::fromStdString(signal.messageName);
        // Signals share a message row only when they are adjacent in m_signals and have the same
        // channel and message. The 0x1F separator keeps pairs such as "CAN1"/"0x10" and
        // "CAN10"/"x10" distinct.
        const QString key = channel + QChar(0x1F) + messageName;
        if (message == nullptr || key != previousKey) {
            message = new QTreeWidgetItem(m_treeSignals);
            message->setText(0, QStringLiteral("%1  %2").arg(channel, messageName));
            // The frame count shown is the first signal's, taken once per message row.
            message->setText(1, QLocale().toString(signal.frameCount));
            message->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            message->setData(0, kIndexRole, -1);
            // The dialog derives the message's state from its signals itself: the tree's own
            // tristate would also check the signals a filter hides.
            message->setFlags(message->flags() | Qt::ItemIsUserCheckable);
            message->setCheckState(0, Qt::Unchecked);
            previousKey = key;
            ++messages;
        }
        auto* item = new QTreeWidgetItem(message);
        QString text = QString::fromStdString(signal.signalName);
        if (!signal.unit.empty())
            text += QStringLiteral(" [%1]").arg(QString::fromStdString(signal.unit));
        item->setText(0, text);
        item->setData(0, kIndexRole, static_cast<int>(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    // Small logs open fully expanded; larger ones start collapsed.
    if (messages <= 3)
        m_treeSignals->expandAll();
    m_updating = false;
}

void SignalExportDialog::applyFilter(const QString& text)
{
    const QString filter = text.trimmed();
    for (int m = 0; m < m_treeSignals->topLevelItemCount(); ++m) {
        QTreeWidgetItem* message = m_treeSignals->topLevelItem(m);
        // A match on the message row keeps all of its signals visible. Otherwise each signal is
        // tested alone: with "speed", an unmatched message keeps only its "VehicleSpeed [km/h]"
        // row.
        const bool messageMatches = filter.isEmpty() || message->text(0).contains(filter, Qt::CaseInsensitive);
        bool anyVisible = false;
        for (int s = 0; s < message->childCount(); ++s) {
            QTreeWidgetItem* signal = message->child(s);
            const bool visible = messageMatches || signal->text(0).contains(filter, Qt::CaseInsensitive);
            signal->setHidden(!visible);
            anyVisible = anyVisible || visible;
        }
        // A message hides when no child is visible. A match opens it, but clearing the filter does
        // not collapse it again.
        message->setHidden(!anyVisible);
        if (!filter.isEmpty() && anyVisible)
            message->setExpanded(true);
    }
}

void SignalExportDialog::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (m_updating || column != 0)
        return;
    m_updating = true;
    if (item->data(0, kIndexRole).toInt() < 0) {
        // Any state but Unchecked after a click checks the visible children. Hidden signals keep
        // their state, so the message can end up PartiallyChecked.
        const Qt::CheckState state = item->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
        for (int s = 0; s < item->childCount(); ++s) {
            if (!item->child(s)->isHidden())
                item->child(s)->setCheckState(0, state);
        }
        updateMessageState(item);
    } else if (item->parent() != nullptr) {
        updateMessageState(item->parent());
    }
    // Cleared before the count is refreshed, which only reads check states.
    m_updating = false;
    updateSelectionCount();
}

void SignalExportDialog::updateMessageState(QTreeWidgetItem* message)
{
    int checked = 0;
    for (int s = 0; s < message->childCount(); ++s)
        checked += message->child(s)->checkState(0) == Qt::Checked ? 1 : 0;
    // The state is counted over all children, hidden ones included. For example, 2 of 5 checked
    // gives PartiallyChecked.
    message->setCheckState(0, checked == 0                        ? Qt::Unchecked
                                  : checked == message->childCount() ? Qt::Checked
                                                                     : Qt::PartiallyChecked);
}

void SignalExportDialog::setAllChecked(bool checked)
{
    m_updating = true;
    for (int m = 0; m < m_treeSignals->topLevelItemCount(); ++m) {
        QTreeWidgetItem* message = m_treeSignals->topLevelItem(m);
        // Like a click on a message, Select All and Select None affect only the rows the current
        // filter shows.
        if (message->isHidden())
            continue;
        for (int s = 0; s < message->childCount(); ++s) {
            if (!message->child(s)->isHidden())
                message->child(s)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        }
        updateMessageState(message);
    }
    m_updating = false;
    updateSelectionCount();
}

void SignalExportDialog::updateSelectionCount()
{
    int checked = 0;
    for (int m = 0; m < m_treeSignals->topLevelItemCount(); ++m) {
        QTreeWidgetItem* message = m_treeSignals->topLevelItem(m);
        for (int s = 0; s < message->childCount(); ++s)
            checked += message->child(s)->checkState(0) == Qt::Checked ? 1 : 0;
    }
    // The total is the full list and the count includes hidden checked signals, so "3 of 40" can
    // count rows that are not on screen.
    m_lblCount->setText(tr("%1 of %n signal(s) selected", nullptr, static_cast<int>(m_signals.size())).arg(checked));
    // Stays disabled while a worker thread exists, even before it is joined.
    const bool enable = !m_worker.joinable() && checked > 0;
    m_btnExport->setEnabled(enable);
    m_btnExportMf4->setEnabled(enable);
}

void SignalExportDialog::updateTexts()
{
    const int frames = m_log != nullptr ? static_cast<int>(m_log->frames.size()) : 0;
    // Shows only the file name of the source, without its folder.
    m_lblSource->setText(tr("%1 · %n frame(s)", nullptr, frames).arg(QFileInfo(m_sourceName).fileName()));
    m_edtFilter->setPlaceholderText(tr("Filter by message or signal name"));
    if (!m_signals.empty()) {
        // Appends to the note that retranslateForm has just set. Without that reset, each call
        // would add the sentence again.
        m_lblNote->setText(m_lblNote->text() + QLatin1Char(' ')
                           + tr("MF4 keeps the time of every message instead: one group per message, with a value "
                                "only when the message appears."));
    } else {
        m_lblNote->setText(tr("No signals in this file can be decoded with the DBC / LDF files in the project. Add the "
                              "database files to the project first; files associated with channels only decode those "
                              "channels."));
    }
    updateSelectionCount();
}

void SignalExportDialog::setBusy(bool busy)
{
    // Locks the tree and filter so the selection cannot change during a run; setBusy(false) then
    // re-enables the export buttons through updateSelectionCount.
    for (QWidget* widget : {static_cast<QWidget*>(m_treeSignals), static_cast<QWidget*>(m_edtFilter),
                            static_cast<QWidget*>(m_btnSelectAll), static_cast<QWidget*>(m_btnSelectNone)})
        widget->setEnabled(!busy);
    m_progressBar->setVisible(busy);
    if (busy) {
        m_progressBar->setValue(0);
        m_lblStatus->hide();
        m_btnExport->setEnabled(false);
        m_btnExportMf4->setEnabled(false);
        m_btnClose->setText(tr("Cancel"));
    } else {
        m_btnClose->setText(exportFormText("Close"));
        updateSelectionCount();
    }
}

QString SignalExportDialog::defaultExportPath(const QString& extension) const
{
    const QFileInfo source(m_sourceName);
    // The file goes next to the source, with only the last suffix replaced: "run.v2.blf" becomes
    // "run.v2_signals.csv".
    return source.dir().filePath(source.completeBaseName() + QStringLiteral("_signals.") + extension);
}

void SignalExportDialog::askAndExport(bool mf4)
{
    const QString path = mf4
        ? QFileDialog::getSaveFileName(this, tr("Export Signals to MF4"), defaultExportPath(QStringLiteral("mf4")),
                                       tr("MF4 files (*.mf4);;All files (*)"))
        : QFileDialog::getSaveFileName(this, tr("Export Signals to CSV"), defaultExportPath(QStringLiteral("csv")),
                                       tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        startExport(path, mf4);
}

void SignalExportDialog::exportTo(const QString& path)
{
    // Writes straight to the given path without asking, with the same checks as the buttons.
    startExport(path, false);
}

void SignalExportDialog::exportMf4To(const QString& path)
{
    startExport(path, true);
}

void SignalExportDialog::startExport(const QString& path, bool mf4)
{
    // Ignores a request while a worker exists, when there is no log, or when nothing is checked.
    if (m_worker.joinable() || m_log == nullptr)
        return;
    std::vector<ExportableSignal> chosen;
    for (int m = 0; m < m_treeSignals->topLevelItemCount(); ++m) {
        QTreeWidgetItem* message = m_treeSignals->topLevelItem(m);
        for (int s = 0; s < message->childCount(); ++s) {
            QTreeWidgetItem* signal = message->child(s);
            if (signal->checkState(0) == Qt::Checked)
                chosen.push_back(m_signals[static_cast<std::size_t>(signal->data(0, kIndexRole).toInt())]);
        }
    }
    if (chosen.empty())
        return;
    m_outputPath = path;
    m_mf4 = mf4;
    // The shared state is reset before the thread starts, so pollExport never sees the result of
    // an earlier run.
    m_progress.store(0);
    m_cancel.store(false);
    m_done.store(false);
    m_success = false;
    m_written = 0;
    m_error.clear();
    setBusy(true);
    const std::string file = QDir::toNativeSeparators(path).toStdString();
    const auto format = mf4 ? Core::Services::SignalExportFormat::Mf4 : Core::Services::SignalExportFormat::Csv;
    // The thread gets its own copy of the chosen signals. The log, databases, counters and error
    // string are members and must outlive it, which stopWorker ensures by joining.
    m_worker = std::thread([this, chosen = std::move(chosen), file, format] {
        m_success = Core::Services::runSignalExport(format, file, *m_log, chosen, m_dbc, m_ldf, &m_progress, &m_cancel,
                                                    &m_written, &m_error);
        // Set only after m_success, m_written and m_error are written. pollExport reads those only
        // after it sees this flag.
        m_done.exchange(true);
    });
    m_progressTimer.start();
}

void SignalExportDialog::pollExport()
{
    const qint64 frames = m_log != nullptr ? static_cast<qint64>(m_log->frames.size()) : 0;
    // The counter is scaled against the frame count onto 0..1000: 2500 of 10000 gives 250. A log
    // without frames divides by 1.
    m_progressBar->setValue(static_cast<int>(static_cast<qint64>(m_progress.load()) * 1000 / std::max<qint64>(frames, 1)));
    if (!m_done.load())
        return;
    m_progressTimer.stop();
    // The worker has finished by now, so join returns at once and clears joinable for the next
    // run.
    if (m_worker.joinable())
        m_worker.join();
    setBusy(false);
    m_lblStatus->show();
    const QString shownPath = QDir::toNativeSeparators(m_outputPath);
    if (m_success) {
        setStatusClass(m_lblStatus, QStringLiteral("status-connected"));
        m_lblStatus->setText(m_mf4 ? tr("Exported %n record(s) to %1", nullptr, m_written).arg(shownPath)
                                   : tr("Exported %n row(s) to %1", nullptr, m_written).arg(shownPath));
        LogManager::getInstance().info("Signal export: " + std::to_string(m_written) + " rows -> "
                                       + m_outputPath.toStdString());
    } else if (m_error == "cancelled") {
        setStatusClass(m_lblStatus, QString());
        m_lblStatus->setText(tr("Export cancelled."));
    } else if (m_error == "out of memory") {
        setStatusClass(m_lblStatus, QStringLiteral("status-disconnected"));
        m_lblStatus->setText(tr("Not enough memory to export. Select fewer signals and try again."));
        LogManager::getInstance().error("Signal export failed: out of memory");
    } else {
        setStatusClass(m_lblStatus, QStringLiteral("status-disconnected"));
        m_lblStatus->setText(tr("Could not write %1: %2").arg(shownPath, QString::fromStdString(m_error)));
        LogManager::getInstance().error("Signal export failed: " + m_error);
    }
}

void SignalExportDialog::reject()
{
    // With no export running, or one already finished, the dialog closes. A running export only
    // gets the cancel flag, and the dialog stays open until pollExport reports the result.
    if (!m_worker.joinable() || m_done.load()) {
        stopWorker();
        QDialog::reject();
        return;
    }
    m_cancel.store(true);
}

void SignalExportDialog::stopWorker()
{
    m_progressTimer.stop();
    // Destroying a joinable std::thread terminates the program, so the destructor goes through
    // here. Setting the cancel flag first makes the join short.
    m_cancel.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

void SignalExportDialog::setStatusClass(QWidget* widget, const QString& styleClass)
{
    widget->setProperty("class", styleClass);
    // Style sheets read the "class" property only when the widget is polished, so this re-applies
    // the matching status colour.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void SignalExportDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Same order as in the constructor: the note is reset, and only then extended or replaced.
        retranslateForm();
        updateTexts();
    }
    TarvoDialog::changeEvent(event);
}

} // namespace GUI::Dialogs
