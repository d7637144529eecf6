/*
 * Builds and fills the Databases page: a button row, a plain-text summary, a scrollable report of
 * skipped lines, one checkbox per default channel, a name filter and a twelve-column tree.
 * setProject and setCurrentDatabase only store the project pointer and the path; refreshDetails
 * then chooses between the placeholder, a load-error message, showDbc and showLdf, which fill the
 * tree from the project's parsed records through the DatabaseTexts helpers. The filter text is
 * applied again after every fill, so a filter typed earlier still holds when another database is
 * shown. User actions leave as the addRequested, removeRequested and channelsChanged signals. The
 * m_updating flag keeps checkbox changes made by the page from being reported as user choices.
 */
#include "gui/widgets/DatabasesPanel.h"

#include "core/projects/Project.h"
#include "gui/util/FormTexts.h"
#include "gui/util/PlainToolTip.h"
#include "gui/widgets/DatabaseTexts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Below this point `signals` is the member of the database records, not Qt's keyword.
#undef signals

namespace GUI::Widgets {

using GUI::Util::plainToolTip;
namespace Texts = DatabaseTexts;

namespace {

constexpr GUI::Util::FormTexts panelText("DatabasesPanel");

// One column order serves both row kinds. A message or frame fills Name, IdOrBit, DlcOrLength and
// Comment, and an LDF frame also puts its publisher in Receiver. A signal under it uses IdOrBit
// for its start bit and DlcOrLength for its length. ColumnCount closes the enum, so it equals the
// number of columns, twelve, which must match the header list in retranslateUi and the texts from
// databasesSignalRow.
enum Column { Name, IdOrBit, DlcOrLength, Order, Type, Factor, Offset, Min, Max, Unit, Receiver, Comment, ColumnCount };

// Creates a top-level row with only its Name column set, in bold. The tree owns the item through
// the parent constructor, and clear() deletes it.
QTreeWidgetItem* boldItem(QTreeWidget* tree, const QString& name)
{
    auto* item = new QTreeWidgetItem(tree);
    item->setText(Name, name);
    QFont font = item->font(Name);
    font.setWeight(QFont::Bold);
    item->setFont(Name, font);
    return item;
}

} // namespace

// setupUi must run first, because retranslateUi writes into the widgets it creates. With no path
// yet, retranslateUi only sets the prompt text.
DatabasesPanel::DatabasesPanel(QWidget* parent) : QWidget(parent)
{
    setupUi();
    retranslateUi();
}

DatabasesPanel::~DatabasesPanel() = default;

void DatabasesPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);

    auto* buttonRow = new QHBoxLayout;
    m_addButton = new QPushButton(this);
    m_removeButton = new QPushButton(this);
    // Remove stays disabled until refreshDetails shows a path, whether that database loaded or
    // not.
    m_removeButton->setEnabled(false);
    buttonRow->addWidget(m_addButton);
    buttonRow->addWidget(m_removeButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);

    // The summary carries the file's own version text: never read as markup.
    m_infoLabel = new QLabel(this);
    m_infoLabel->setTextFormat(Qt::PlainText);
    m_infoLabel->setWordWrap(true);
    layout->addWidget(m_infoLabel);

    // The lines the file's parser skipped or read only in part, quoted from the file: plain text.
    m_skippedLabel = new QLabel(this);
    m_skippedLabel->setTextFormat(Qt::PlainText);
    m_skippedLabel->setWordWrap(true);
    m_skippedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_skippedLabel->setVisible(false);
    // Up to twenty lines of them: the page scrolls them within a few lines' height, so that the
    // database's own table keeps its room.
    m_skippedArea = new QScrollArea(this);
    m_skippedArea->setFrameShape(QFrame::NoFrame);
    m_skippedArea->setWidgetResizable(true);
    m_skippedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_skippedArea->setWidget(m_skippedLabel);
    // The height is six lines of the label's font plus a small margin. For example, a 16-pixel
    // line spacing caps the area at 100 pixels, and longer reports scroll inside it.
    m_skippedArea->setMaximumHeight(m_skippedLabel->fontMetrics().lineSpacing() * 6 + 4);
    m_skippedArea->setVisible(false);
    layout->addWidget(m_skippedArea);

    auto* channelRow = new QHBoxLayout;
    m_channelsLabel = new QLabel(this);
    channelRow->addWidget(m_channelsLabel);
    // The box's text doubles as the channel name: setChannelBoxes matches saved names against it,
    // and onChannelToggled emits it. The boxes stay disabled until a loaded database is shown.
    for (const QString& channel : Core::Models::Project::defaultChannelNames()) {
        auto* box = new QCheckBox(channel, this);
        box->setEnabled(false);
        connect(box, &QCheckBox::toggled, this, &DatabasesPanel::onChannelToggled);
        m_channelBoxes.append(box);
        channelRow->addWidget(box);
    }
    channelRow->addStretch();
    layout->addLayout(channelRow);

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setClearButtonEnabled(true);
    layout->addWidget(m_filterEdit);

    m_detailTree = new QTreeWidget(this);
    m_detailTree->setColumnCount(ColumnCount);
    m_detailTree->setAlternatingRowColors(true);
    m_detailTree->setUniformRowHeights(true);
    m_detailTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_detailTree->header()->setStretchLastSection(true);
    // Stretch factor 1 gives the tree all the height the other rows leave.
    layout->addWidget(m_detailTree, 1);

    connect(m_addButton, &QPushButton::clicked, this, &DatabasesPanel::addRequested);
    // The lambda reads m_currentPath when the button is clicked, so the request names the database
    // shown at that moment. With no path it sends nothing.
    connect(m_removeButton, &QPushButton::clicked, this, [this] {
        if (!m_currentPath.isEmpty())
            emit removeRequested(m_currentPath);
    });
    // Each keystroke only hides or shows existing rows; the tree is not rebuilt.
    connect(m_filterEdit, &QLineEdit::textChanged, this, &DatabasesPanel::applyDetailFilter);
}

void DatabasesPanel::retranslateUi()
{
    m_addButton->setText(panelText("Add Database…"));
    m_removeButton->setText(panelText("Remove"));
    m_channelsLabel->setText(panelText("Apply to channels (none = all):"));
    m_filterEdit->setPlaceholderText(panelText("Filter by message / signal name..."));
    QStringList headers;
    // These headers must stay in the order of the Column enum.
    for (const char* header : {"Name", "ID / @Bit", "DLC / Len", "Order", "Type", "Factor", "Offset", "Min", "Max", "Unit",
                               "Receiver", "Comment"})
        headers << panelText(header);
    m_detailTree->setHeaderLabels(headers);
    // The database shown is written out again: its summary and the signals' types are words too.
    if (m_currentPath.isEmpty())
        m_infoLabel->setText(panelText("Select a database from the Project Explorer."));
    else
        refreshDetails();
}

// setChecked emits toggled for every box whose state changes. m_updating keeps onChannelToggled
// from emitting channelsChanged for each of these half-done states. The match is case-sensitive: a
// saved "can1" leaves a box labelled "CAN1" unchecked.
void DatabasesPanel::setChannelBoxes(bool enabled, const QStringList& checked)
{
    m_updating = true;
    for (QCheckBox* box : m_channelBoxes) {
        box->setEnabled(enabled);
        box->setChecked(checked.contains(box->text(), Qt::CaseSensitive));
    }
    m_updating = false;
}

// Resets the page to "nothing selected". The tree and skipped-lines report are emptied, and Remove
// and every channel box are disabled and unchecked. The filter text is kept.
void DatabasesPanel::showPlaceholder()
{
    m_detailTree->clear();
    showSkippedLines({});
    m_infoLabel->setText(panelText("Select a database from the Project Explorer."));
    m_removeButton->setEnabled(false);
    setChannelBoxes(false, {});
}

// The stored path survives a new project only if that project holds it as a loaded DBC or LDF
// database. Otherwise the path and its load error are dropped, and refreshDetails shows the
// placeholder. A path whose file failed to load is dropped here too.
void DatabasesPanel::setProject(Core::Models::Project* project)
{
    m_project = project;
    if (!project || (!m_currentPath.isEmpty() && !project->dbcDatabase(m_currentPath) && !project->ldfDatabase(m_currentPath))) {
        m_currentPath.clear();
        m_loadError.clear();
    }
    refreshDetails();
}

// The path is not checked here; refreshDetails decides whether it leads to a DBC, an LDF, a load
// error or the placeholder.
void DatabasesPanel::setCurrentDatabase(const QString& path, const QString& loadError)
{
    m_currentPath = path;
    m_loadError = loadError;
    refreshDetails();
}

void DatabasesPanel::refreshDetails()
{
    if (!m_project || m_currentPath.isEmpty()) {
        showPlaceholder();
        return;
    }
    // DBC is checked first, so a path the project answers for as both kinds is shown as DBC.
    const bool isDbc = m_project->dbcDatabase(m_currentPath) != nullptr;
    // With no loaded database, the placeholder resets everything first. Then, if there is a load
    // error, that message replaces the prompt and Remove is enabled again.
    if (!isDbc && !m_project->ldfDatabase(m_currentPath)) {
        showPlaceholder();
        // One that did not load says why, and Remove takes it out of the project.
        if (!m_loadError.isEmpty()) {
            m_infoLabel->setText(panelText("%1 could not be read: %2").arg(QFileInfo(m_currentPath).fileName(), m_loadError));
            m_removeButton->setEnabled(true);
        }
        return;
    }
    m_detailTree->clear();
    m_removeButton->setEnabled(true);
    // The boxes are enabled and checked from the channels the project has saved for this database.
    setChannelBoxes(true, m_project->databaseChannels(m_currentPath));
    if (isDbc)
        showDbc(m_currentPath);
    else
        showLdf(m_currentPath);

    // The tree is expanded before the two columns are resized, so their widths also fit the child
    // rows. The filter is applied last because newly built rows all start visible.
    m_detailTree->expandAll();
    m_detailTree->resizeColumnToContents(Name);
    m_detailTree->resizeColumnToContents(IdOrBit);
    applyDetailFilter(m_filterEdit->text());
}

void DatabasesPanel::showDbc(const QString& path)
{
    // The pointer is dereferenced without a check; this is called only after refreshDetails has
    // found the database as a DBC.
    const Core::Services::DbcDatabase& database = *m_project->dbcDatabase(path);
    int signalTotal = 0;
    for (const Core::Services::DbcMessage& message : database.messages)
        signalTotal += Texts::dbcSignalCount(message);
    // An empty version string shows as "-" in the summary.
    const QString version = database.version.empty() ? QStringLiteral("-") : QString::fromStdString(database.version);
    m_infoLabel->setText(panelText("%1   |   Version: %2   |   Messages: %3   |   Signals: %4")
                             .arg(QFileInfo(path).fileName(), version, QString::number(database.messages.size()),
                                  QString::number(signalTotal)));
    showSkippedLines(Texts::skippedLinesReport(database.warnings));

    for (const Core::Services::DbcMessage& message : database.messages) {
        QTreeWidgetItem* messageItem = boldItem(m_detailTree, QString::fromStdString(message.name));
        // The sender tool tip is set only when the message names a transmitter. plainToolTip keeps
        // the file's text from being read as markup.
        if (!message.transmitter.empty())
            messageItem->setToolTip(Name,
                                    plainToolTip(panelText("Sender: ") + QString::fromStdString(message.transmitter)));
        messageItem->setText(IdOrBit, Texts::dbcIdentifier(message));
        messageItem->setText(DlcOrLength, QString::number(message.dlc));
        messageItem->setText(Comment, QString::fromStdString(message.comment));
        // Each signal row takes its twelve texts, in column order, from databasesSignalRow. A name
        // tool tip is added only when the helper returns text.
        for (const Core::Services::DbcSignal& signal : message.signals) {
            auto* signalItem = new QTreeWidgetItem(messageItem, Texts::databasesSignalRow(signal));
            const QString tip = Texts::databasesSignalToolTip(signal);
            if (!tip.isEmpty())
                signalItem->setToolTip(Name, plainToolTip(tip));
        }
    }
}

void DatabasesPanel::showLdf(const QString& path)
{
    const Core::Services::LdfDatabase& database = *m_project->ldfDatabase(path);
    // The signal count is the database's list of signal definitions, not the placements listed
    // under frames, so the two numbers can differ.
    m_infoLabel->setText(panelText("%1   |   Frames: %2   |   Signals: %3")
                             .arg(QFileInfo(path).fileName(), QString::number(database.frames.size()),
                                  QString::number(database.signals.size())));
    showSkippedLines(Texts::skippedLinesReport(database.warnings));
    for (const Core::Services::LdfFrame& frame : database.frames) {
        QTreeWidgetItem* frameItem = boldItem(m_detailTree, QString::fromStdString(frame.name));
        // The frame id is written with two hex digits; for example, id 60 gives "0x3C".
        frameItem->setText(IdOrBit, Texts::hexIdentifier(frame.id, 2));
        frameItem->setText(DlcOrLength, QString::number(frame.length));
        frameItem->setText(Receiver, QString::fromStdString(frame.publisher));
        for (const Core::Services::LdfSignalPlacement& placement : frame.signals) {
            auto* signalItem = new QTreeWidgetItem(frameItem);
            signalItem->setText(Name, QString::fromStdString(placement.signalName));
            // A start bit of 8 shows as "@8".
            signalItem->setText(IdOrBit, QStringLiteral("@") + QString::number(placement.startBit));
            // The placement names the signal; its size in bits is kept once, on the signal itself.
            if (const Core::Services::LdfSignal* signal = database.signalByName(placement.signalName))
                signalItem->setText(DlcOrLength, QString::number(signal->length));
        }
    }
}

// An empty report hides both the label and its scroll area, so a clean file takes no room on the
// page.
void DatabasesPanel::showSkippedLines(const QString& report)
{
    m_skippedLabel->setText(report);
    m_skippedLabel->setVisible(!report.isEmpty());
    m_skippedArea->setVisible(!report.isEmpty());
}

// The text is trimmed and matched case-insensitively. A top-level row that matches by name or id
// shows with all its children. Otherwise only children whose name matches are shown, and the
// parent stays visible while at least one child does. Example: "speed" against message "Engine"
// with signals "Speed" and "Rpm" shows Engine and Speed and hides Rpm. Children are matched by
// name only. Empty text shows everything.
void DatabasesPanel::applyDetailFilter(const QString& text)
{
    const QString t = text.trimmed();
    for (int i = 0; i < m_detailTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_detailTree->topLevelItem(i);
        const bool self = t.isEmpty() || item->text(Name).contains(t, Qt::CaseInsensitive) ||
                          item->text(IdOrBit).contains(t, Qt::CaseInsensitive);
        bool anyChild = false;
        for (int c = 0; c < item->childCount(); ++c) {
            QTreeWidgetItem* child = item->child(c);
            const bool shown = self || child->text(Name).contains(t, Qt::CaseInsensitive);
            child->setHidden(!shown);
            anyChild = anyChild || shown;
        }
        item->setHidden(!(self || anyChild));
    }
}

// Does nothing while setChannelBoxes runs or when no database is shown. The checked box texts are
// collected in box order; an empty list stands for all channels, as the label says.
void DatabasesPanel::onChannelToggled()
{
    if (m_updating || m_currentPath.isEmpty())
        return;
    QStringList channels;
    for (const QCheckBox* box : m_channelBoxes)
        if (box->isChecked())
            channels << box->text();
    emit channelsChanged(m_currentPath, channels);
}

// The base handler runs first; then a language change rewrites every text, including those of the
// database shown.
void DatabasesPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

} // namespace GUI::Widgets
