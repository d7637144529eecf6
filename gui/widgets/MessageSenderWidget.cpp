// The Transmit page's frame and its single-message form: construction, what the main window tells
// the page, language change, and one-shot sending. The list, cyclic sending, pickers and list files
// live in the MessageSender*.cpp files beside this one.

#include "gui/widgets/MessageSenderWidget.h"

#include "core/hardware/HardwareHub.h"
#include "core/projects/Project.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/widgets/AutorespPanel.h"
#include "gui/widgets/CyclicPcSender.h"
#include "gui/widgets/LinSchedulePanel.h"
#include "gui/widgets/SequencePanel.h"
#include "gui/widgets/TransmitRows.h"
#include "gui/widgets/TxSignalEditor.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/util/TableKeys.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace GUI::Widgets {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
namespace Rows = TransmitRows;

namespace {

// Used whenever no channel list is offered, so the combo always has CAN 1 and CAN 2 to choose
// from.
QVector<Core::Hardware::ChannelRef> defaultChannels()
{
    return {{QStringLiteral("CAN"), 1}, {QStringLiteral("CAN"), 2}};
}

QString channelName(const Core::Hardware::ChannelRef& c)
{
    // Joins bus and number, e.g. "CAN" and 2 give "CAN2"; refreshChannelCombo matches on this text
    // to keep the selection.
    return c.busType + QString::number(c.channelIndex);
}

QPushButton* sizedButton(QWidget* parent, const char* name, int w, int h)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(w, h);
    return b;
}

} // namespace

// The file choosers default to QFileDialog and setFileChoosers can replace them; setupUi must run
// first, because the rest inserts widgets into the layouts it builds.
MessageSenderWidget::MessageSenderWidget(QWidget* parent) : QWidget(parent)
{
    m_openFile = [](QWidget* p, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, start, filter);
    };
    m_saveFile = [](QWidget* p, const QString& caption, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, start, filter);
    };
    setupUi();
    channels = defaultChannels();

    channelCombo = new QComboBox(messageConfigGroup);
    channelCombo->setObjectName(QStringLiteral("txChannelCombo"));
    channelLabel = new QLabel(messageConfigGroup);
    selectFromDbButton = new QPushButton(messageConfigGroup);
    selectFromDbButton->setObjectName(QStringLiteral("txSelectFromDbButton"));
    selectFromDbButton->setEnabled(false);
    linRoleHint = new QLabel(messageConfigGroup);
    linRoleHint->setObjectName(QStringLiteral("txLinRoleHint"));
    linRoleHint->setWordWrap(true);
    linRoleHint->hide();
    addFromDbcButton = new QPushButton(messageListTab);
    addFromDbcButton->setObjectName(QStringLiteral("txAddFromDbcButton"));
    // The database buttons take the Add Message button's minimum size and sit right after it in
    // the button row.
    addFromDbcButton->setMinimumSize(addMessageButton->minimumSize());
    addFromDbcButton->setEnabled(false);
    addFromLdfButton = new QPushButton(messageListTab);
    addFromLdfButton->setObjectName(QStringLiteral("txAddFromLdfButton"));
    addFromLdfButton->setMinimumSize(addMessageButton->minimumSize());
    addFromLdfButton->setEnabled(false);
    const int addIndex = messageListButtonLayout->indexOf(addMessageButton);
    messageListButtonLayout->insertWidget(addIndex + 1, addFromDbcButton);
    messageListButtonLayout->insertWidget(addIndex + 2, addFromLdfButton);
    // The channel row, the picker button and the slave hint go into grid rows 4 to 6, below the
    // four rows setupUi filled.
    messageConfigLayout->addWidget(channelLabel, 4, 0);
    messageConfigLayout->addWidget(channelCombo, 4, 1);
    messageConfigLayout->addWidget(selectFromDbButton, 5, 1, 1, 2);
    messageConfigLayout->addWidget(linRoleHint, 6, 1, 1, 2);

    // The table leaves its layout and returns at the same index inside a vertical splitter, with
    // the signal editor below it in a 3 to 2 ratio.
    const int tableIndex = messageListLayout->indexOf(messageTableWidget);
    messageListLayout->removeWidget(messageTableWidget);
    auto* splitter = new QSplitter(Qt::Vertical, messageListTab);
    splitter->setObjectName(QStringLiteral("txSignalSplitter"));
    splitter->addWidget(messageTableWidget);
    signalEditor = new TxSignalEditor(splitter);
    signalEditor->setObjectName(QStringLiteral("txSignalEditor"));
    splitter->addWidget(signalEditor);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);
    messageListLayout->insertWidget(tableIndex, splitter, 1);

    connect(sendOnceButton, &QPushButton::clicked, this, &MessageSenderWidget::onSendOnceClicked);
    connect(addMessageButton, &QPushButton::clicked, this, &MessageSenderWidget::onAddMessageClicked);
    connect(removeMessageButton, &QPushButton::clicked, this, &MessageSenderWidget::onRemoveMessageClicked);
    connect(clearMessagesButton, &QPushButton::clicked, this, &MessageSenderWidget::onClearMessagesClicked);
    connect(loadMessagesButton, &QPushButton::clicked, this, &MessageSenderWidget::onLoadMessagesClicked);
    connect(saveMessagesButton, &QPushButton::clicked, this, &MessageSenderWidget::onSaveMessagesClicked);
    connect(sendAllButton, &QPushButton::clicked, this, &MessageSenderWidget::onSendAllClicked);
    connect(startCyclicButton, &QPushButton::clicked, this, &MessageSenderWidget::onStartCyclicClicked);
    connect(stopCyclicButton, &QPushButton::clicked, this, &MessageSenderWidget::onStopCyclicClicked);
    connect(messageTableWidget, &QTableWidget::itemChanged, this, &MessageSenderWidget::onMessageTableItemChanged);
    connect(messageTableWidget, &QTableWidget::itemSelectionChanged, this, &MessageSenderWidget::updateSignalEditor);
    connect(signalEditor, &TxSignalEditor::dataEdited, this, &MessageSenderWidget::onSignalEditorDataEdited);
    connect(dataLengthSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MessageSenderWidget::onDataLengthChanged);
    connect(extendedFrameCheckBox, &QCheckBox::toggled, this, &MessageSenderWidget::onExtendedFrameToggled);
    connect(rtrCheckBox, &QCheckBox::toggled, this, &MessageSenderWidget::onRtrToggled);
    connect(fdFrameCheckBox, &QCheckBox::toggled, this, &MessageSenderWidget::onFdFrameToggled);
    connect(channelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { updateFormForChannel(); });
    connect(selectFromDbButton, &QPushButton::clicked, this, &MessageSenderWidget::onSelectFromDbcClicked);
    connect(addFromDbcButton, &QPushButton::clicked, this, &MessageSenderWidget::onAddFromDbcClicked);
    connect(addFromLdfButton, &QPushButton::clicked, this, &MessageSenderWidget::onAddFromLdfClicked);
    setupListDelegates();

    sequencePanel = new SequencePanel(this);
    sequencePanel->setObjectName(QStringLiteral("sequencePanel"));
    // The sequence tab goes right after the message list; LIN schedule and auto response follow at
    // the end.
    tabWidget->insertTab(tabWidget->indexOf(messageListTab) + 1, sequencePanel, QString());
    sequencePanel->setMessageListProvider([this] { return selectedMessages(); });
    sequencePanel->setAvailableChannels(channels);
    connect(sequencePanel, &SequencePanel::sequenceChanged, this, &MessageSenderWidget::messagesChanged);
    linSchedulePanel = new LinSchedulePanel(this);
    linSchedulePanel->setObjectName(QStringLiteral("linSchedulePanel"));
    tabWidget->addTab(linSchedulePanel, QString());
    linSchedulePanel->setLinDataProvider(
        [this](int channelIndex, uint8_t id, std::vector<uint8_t>* out) { return linRowData(channelIndex, id, out); });
    connect(linSchedulePanel, &LinSchedulePanel::selectionChanged, this, &MessageSenderWidget::messagesChanged);
    connect(linSchedulePanel, &LinSchedulePanel::customConfigChanged, this, &MessageSenderWidget::messagesChanged);
    // Every list change republishes LIN data, so the schedule follows edits to the rows.
    connect(this, &MessageSenderWidget::messagesChanged, linSchedulePanel, &LinSchedulePanel::republishData);
    autorespPanel = new AutorespPanel(this);
    autorespPanel->setObjectName(QStringLiteral("autorespPanel"));
    tabWidget->addTab(autorespPanel, QString());
    autorespPanel->setAvailableChannels(Core::Hardware::canChannelIndices(channels));
    connect(autorespPanel, &AutorespPanel::rowsChanged, this, &MessageSenderWidget::autoResponseRulesChanged);

    // Tab and label texts are set only now, after all panels exist; refreshChannelCombo fills the
    // combo and then adapts the form to the chosen bus.
    retranslateUi();
    refreshChannelCombo();
    sendOnceButton->setEnabled(true);
    startCyclicButton->setEnabled(!cyclicRunning);
    stopCyclicButton->setEnabled(cyclicRunning);
}

// Stops cyclic sending and the sequence before the widgets they use are destroyed.
MessageSenderWidget::~MessageSenderWidget()
{
    stopCyclic();
    sequencePanel->stop();
}

// Builds the two base tabs with empty texts; retranslateUi supplies every visible string later.
void MessageSenderWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MessageSenderWidget"));
    resize(600, 500);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(8);
    mainLayout->setContentsMargins(8, 8, 8, 8);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    mainLayout->addWidget(tabWidget);

    singleMessageTab = new QWidget();
    singleMessageTab->setObjectName(QStringLiteral("singleMessageTab"));
    auto* singleLayout = new QVBoxLayout(singleMessageTab);
    singleLayout->setObjectName(QStringLiteral("singleMessageLayout"));
    singleLayout->setSpacing(8);
    messageConfigGroup = new QGroupBox(singleMessageTab);
    messageConfigGroup->setObjectName(QStringLiteral("messageConfigGroup"));
    QFont groupFont = messageConfigGroup->font();
    groupFont.setPointSize(10);
    groupFont.setBold(true);
    messageConfigGroup->setFont(groupFont);
    messageConfigLayout = new QGridLayout(messageConfigGroup);
    messageConfigLayout->setObjectName(QStringLiteral("messageConfigLayout"));
    messageConfigLayout->setSpacing(6);
    canIdLabel = new QLabel(messageConfigGroup);
    canIdLabel->setObjectName(QStringLiteral("canIdLabel"));
    canIdSpinBox = new QSpinBox(messageConfigGroup);
    canIdSpinBox->setObjectName(QStringLiteral("canIdSpinBox"));
    // The full 29-bit range is only the starting bound; updateFormForChannel and
    // onExtendedFrameToggled narrow it to the bus and format.
    canIdSpinBox->setRange(0, 0x1FFFFFFF);
    canIdSpinBox->setDisplayIntegerBase(16);
    canIdSpinBox->setPrefix(QStringLiteral("0x"));
    extendedFrameCheckBox = new QCheckBox(messageConfigGroup);
    extendedFrameCheckBox->setObjectName(QStringLiteral("extendedFrameCheckBox"));
    messageTypeLabel = new QLabel(messageConfigGroup);
    messageTypeLabel->setObjectName(QStringLiteral("messageTypeLabel"));
    rtrCheckBox = new QCheckBox(messageConfigGroup);
    rtrCheckBox->setObjectName(QStringLiteral("rtrCheckBox"));
    auto* fdLayout = new QHBoxLayout();
    fdLayout->setObjectName(QStringLiteral("fdOptionsLayout"));
    fdFrameCheckBox = new QCheckBox(messageConfigGroup);
    fdFrameCheckBox->setObjectName(QStringLiteral("fdFrameCheckBox"));
    brsCheckBox = new QCheckBox(messageConfigGroup);
    brsCheckBox->setObjectName(QStringLiteral("brsCheckBox"));
    brsCheckBox->setEnabled(false);
    fdLayout->addWidget(fdFrameCheckBox);
    fdLayout->addWidget(brsCheckBox);
    dataLengthLabel = new QLabel(messageConfigGroup);
    dataLengthLabel->setObjectName(QStringLiteral("dataLengthLabel"));
    dataLengthSpinBox = new QSpinBox(messageConfigGroup);
    dataLengthSpinBox->setObjectName(QStringLiteral("dataLengthSpinBox"));
    dataLengthSpinBox->setRange(0, 8);
    dataLengthSpinBox->setValue(8);
    dataLengthHintLabel = new QLabel(messageConfigGroup);
    dataLengthHintLabel->setObjectName(QStringLiteral("dataLengthHintLabel"));
    dataLengthHintLabel->setStyleSheet(QStringLiteral("color: #6c757d; font-style: italic;"));
    dataLabel = new QLabel(messageConfigGroup);
    dataLabel->setObjectName(QStringLiteral("dataLabel"));
    dataLineEdit = new QLineEdit(messageConfigGroup);
    dataLineEdit->setObjectName(QStringLiteral("dataLineEdit"));
    messageConfigLayout->addWidget(canIdLabel, 0, 0);
    messageConfigLayout->addWidget(canIdSpinBox, 0, 1);
    messageConfigLayout->addWidget(extendedFrameCheckBox, 0, 2);
    messageConfigLayout->addWidget(messageTypeLabel, 1, 0);
    messageConfigLayout->addWidget(rtrCheckBox, 1, 1);
    messageConfigLayout->addLayout(fdLayout, 1, 2);
    messageConfigLayout->addWidget(dataLengthLabel, 2, 0);
    messageConfigLayout->addWidget(dataLengthSpinBox, 2, 1);
    messageConfigLayout->addWidget(dataLengthHintLabel, 2, 2);
    messageConfigLayout->addWidget(dataLabel, 3, 0);
    messageConfigLayout->addWidget(dataLineEdit, 3, 1, 1, 2);
    singleLayout->addWidget(messageConfigGroup);
    auto* sendRow = new QHBoxLayout();
    sendRow->setObjectName(QStringLiteral("singleMessageButtonLayout"));
    sendRow->setSpacing(8);
    sendOnceButton = sizedButton(singleMessageTab, "sendOnceButton", 120, 36);
    sendOnceButton->setIcon(QIcon(QStringLiteral(":/icons/send.svg")));
    statusLabel = new QLabel(singleMessageTab);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    sendRow->addWidget(sendOnceButton);
    sendRow->addStretch();
    sendRow->addWidget(statusLabel);
    singleLayout->addLayout(sendRow);
    singleLayout->addStretch();
    tabWidget->addTab(singleMessageTab, QString());

    messageListTab = new QWidget();
    messageListTab->setObjectName(QStringLiteral("messageListTab"));
    messageListLayout = new QVBoxLayout(messageListTab);
    messageListLayout->setObjectName(QStringLiteral("messageListLayout"));
    messageListLayout->setSpacing(8);
    messageListButtonLayout = new QHBoxLayout();
    messageListButtonLayout->setObjectName(QStringLiteral("messageListButtonLayout"));
    messageListButtonLayout->setSpacing(6);
    addMessageButton = sizedButton(messageListTab, "addMessageButton", 100, 32);
    removeMessageButton = sizedButton(messageListTab, "removeMessageButton", 100, 32);
    clearMessagesButton = sizedButton(messageListTab, "clearMessagesButton", 100, 32);
    loadMessagesButton = sizedButton(messageListTab, "loadMessagesButton", 80, 32);
    saveMessagesButton = sizedButton(messageListTab, "saveMessagesButton", 80, 32);
    sendAllButton = sizedButton(messageListTab, "sendAllButton", 100, 32);
    for (QPushButton* b : {addMessageButton, removeMessageButton, clearMessagesButton, loadMessagesButton,
                           saveMessagesButton})
        messageListButtonLayout->addWidget(b);
    messageListButtonLayout->addStretch();
    messageListButtonLayout->addWidget(sendAllButton);
    messageListLayout->addLayout(messageListButtonLayout);
    auto* cyclicRow = new QHBoxLayout();
    cyclicRow->setObjectName(QStringLiteral("cyclicButtonLayout"));
    cyclicRow->setSpacing(8);
    countLabel = new QLabel(messageListTab);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countSpinBox = new QSpinBox(messageListTab);
    countSpinBox->setObjectName(QStringLiteral("countSpinBox"));
    // 0 is shown as the special value text, "Infinite", set in retranslateUi.
    countSpinBox->setRange(0, 999999);
    countSpinBox->setMinimumWidth(100);
    startCyclicButton = sizedButton(messageListTab, "startCyclicButton", 120, 32);
    stopCyclicButton = sizedButton(messageListTab, "stopCyclicButton", 120, 32);
    stopCyclicButton->setEnabled(false);
    cyclicStatusLabel = new QLabel(messageListTab);
    cyclicStatusLabel->setObjectName(QStringLiteral("cyclicStatusLabel"));
    cyclicRow->addWidget(countLabel);
    cyclicRow->addWidget(countSpinBox);
    cyclicRow->addWidget(startCyclicButton);
    cyclicRow->addWidget(stopCyclicButton);
    cyclicRow->addStretch();
    cyclicRow->addWidget(cyclicStatusLabel);
    messageListLayout->addLayout(cyclicRow);
    // Ten columns, matching the ten header labels retranslateUi sets; column 7 is the period.
    messageTableWidget = new QTableWidget(0, 10, messageListTab);
    messageTableWidget->setObjectName(QStringLiteral("messageTableWidget"));
    messageTableWidget->setAlternatingRowColors(true);
    messageTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    GUI::Util::letTabLeave(messageTableWidget);
    messageTableWidget->setShowGrid(true);
    messageTableWidget->setGridStyle(Qt::SolidLine);
    messageTableWidget->horizontalHeader()->setStretchLastSection(true);
    // The period's title is wider than the default column.
    messageTableWidget->horizontalHeader()->setSectionResizeMode(7, QHeaderView::ResizeToContents);
    messageTableWidget->verticalHeader()->setVisible(false);
    messageTableWidget->setSortingEnabled(false);
    messageListLayout->addWidget(messageTableWidget);
    tabWidget->addTab(messageListTab, QString());
    tabWidget->setCurrentIndex(0);
}

// Sets every visible text in the current language; the panels and channel label may still be null
// when this runs, hence the checks below.
void MessageSenderWidget::retranslateUi()
{
    setWindowTitle(tr("Message Sender"));
    messageConfigGroup->setTitle(tr("Message Configuration"));
    canIdLabel->setText(tr("CAN ID:"));
    extendedFrameCheckBox->setText(tr("Extended (29-bit)"));
    messageTypeLabel->setText(tr("Type:"));
    rtrCheckBox->setText(tr("RTR (Remote Frame)"));
    rtrCheckBox->setToolTip(tr("Remote frame: requests data for this ID instead of sending data.\nCarries no data "
                               "\u2014 Length means how many bytes you expect back."));
    fdFrameCheckBox->setText(tr("CAN FD"));
    fdFrameCheckBox->setToolTip(tr("CAN FD frame: up to 64 data bytes. The channel must be opened as CAN FD."));
    brsCheckBox->setText(tr("BRS"));
    brsCheckBox->setToolTip(tr("Bit rate switch: send the data phase at the channel's data bit rate."));
    dataLengthLabel->setText(tr("Length:"));
    dataLengthHintLabel->setText(tr("(0-8 bytes)"));
    dataLabel->setText(tr("Data:"));
    dataLineEdit->setPlaceholderText(tr("00 11 22 33 44 55 66 77"));
    // The data field is set back to eight zero bytes each time this runs, including on a language
    // change.
    dataLineEdit->setText(QStringLiteral("00 00 00 00 00 00 00 00"));
    sendOnceButton->setText(tr("Send Once"));
    statusLabel->setText(tr("Ready"));
    addMessageButton->setText(tr("Add Message"));
    removeMessageButton->setText(tr("Remove"));
    clearMessagesButton->setText(tr("Clear All"));
    loadMessagesButton->setText(tr("Load"));
    saveMessagesButton->setText(tr("Save"));
    sendAllButton->setText(tr("Send All Once"));
    countLabel->setText(tr("Send count:"));
    countSpinBox->setSpecialValueText(tr("Infinite"));
    countSpinBox->setToolTip(tr("How many times each message is sent; Infinite = until stopped"));
    startCyclicButton->setText(tr("Start Cyclic"));
    stopCyclicButton->setText(tr("Stop Cyclic"));
    cyclicStatusLabel->setText(tr("Stopped"));
    messageTableWidget->setHorizontalHeaderLabels({tr("Name"), tr("ID"), tr("Type"), tr("Length"), tr("Data"),
                                                   tr("Bus"), tr("Channel"), tr("Period (ms)"), tr("Sent"),
                                                   tr("Cyclic")});
    tabWidget->setTabText(tabWidget->indexOf(singleMessageTab), tr("Single Message"));
    tabWidget->setTabText(tabWidget->indexOf(messageListTab), tr("Message List"));
    if (sequencePanel)
        tabWidget->setTabText(tabWidget->indexOf(sequencePanel), tr("Sequence"));
    if (linSchedulePanel)
        tabWidget->setTabText(tabWidget->indexOf(linSchedulePanel), tr("LIN Schedule"));
    if (autorespPanel)
        tabWidget->setTabText(tabWidget->indexOf(autorespPanel), tr("Auto Response"));
    if (channelLabel) {
        channelLabel->setText(tr("Channel:"));
        channelCombo->setToolTip(tr("Target channel for single-message send"));
    }
}

// After retranslating, updateFormForChannel and onRtrToggled put back the texts that depend on bus
// and RTR state; the type column is rebuilt from the key in Qt::UserRole, and a key without a
// known label is shown as is.
void MessageSenderWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && channelCombo != nullptr) {
        retranslateUi();
        updateFormForChannel();
        onRtrToggled(rtrCheckBox->isChecked());
        // Stops onMessageTableItemChanged from treating the relabelled type cells as edits by the
        // user.
        suppressItemChanged = true;
        for (int r = 0; r < messageTableWidget->rowCount(); ++r) {
            if (QTableWidgetItem* type = messageTableWidget->item(r, 2)) {
                const QString key = type->data(Qt::UserRole).toString();
                const char* label = Rows::frameTypeLabelSource(key);
                type->setText(label ? tr(label) : key);
            }
        }
        suppressItemChanged = false;
    }
    QWidget::changeEvent(event);
}

void MessageSenderWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Clearing the signature makes updateSignalEditor refresh the editor instead of treating it as
    // unchanged.
    editorSignature.clear();
    updateSignalEditor();
}

void MessageSenderWidget::setHardwareConnected(bool connected)
{
    hardwareConnectedFlag = connected;
    linSchedulePanel->setHardwareConnected(connected);
    sequencePanel->setHardwareConnected(connected);
    autorespPanel->setHardwareConnected(connected);
    // Losing the hardware stops cyclic sending and shows it as stopped.
    if (!connected && cyclicRunning) {
        stopCyclic();
        setCyclicStatus(tr("Stopped"), QString());
    }
}

void MessageSenderWidget::setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> newHub)
{
    hub = std::move(newHub);
    linSchedulePanel->setHardwareHub(hub);
    autorespPanel->setHardwareHub(hub);
}

void MessageSenderWidget::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    m_eventBus = std::move(bus);
    linSchedulePanel->setEventBus(m_eventBus);
}

// The sequence panel gets the convert and send functions, and this page keeps them too.
void MessageSenderWidget::setSequenceSender(ConvertFunction convert, SendFunction send)
{
    sequencePanel->setSequenceSender(convert, send);
    m_convert = std::move(convert);
    m_send = std::move(send);
}

void MessageSenderWidget::setLinSchedule(const QString& key)
{
    linSchedulePanel->setLinSchedule(key);
}

QString MessageSenderWidget::linSchedule() const
{
    return linSchedulePanel->linSchedule();
}

void MessageSenderWidget::setAutoResponseRules(const QVector<Core::Models::AutoResponseRule>& rules)
{
    autorespPanel->setRules(rules);
}

QVector<Core::Models::AutoResponseRule> MessageSenderWidget::autoResponseRules() const
{
    return autorespPanel->rules();
}

QVector<int> MessageSenderWidget::linChannelNumbers() const
{
    QVector<int> numbers;
    for (const Core::Hardware::ChannelRef& ref : channels) {
        if (ref.busType == QLatin1String("LIN"))
            numbers << ref.channelIndex;
    }
    return numbers;
}

// Finds the first LIN row with this channel and identifier that is not header only; out may be
// null when the caller only asks whether such a row exists.
bool MessageSenderWidget::linRowData(int channelIndex, uint8_t id, std::vector<uint8_t>* out) const
{
    for (const Message& row : rows) {
        if (row.protocol() == Core::Bus::Protocol::LIN && row.channel == channelIndex && row.id() == id
            && !row.remote) {
            if (out)
                *out = row.data();
            return true;
        }
    }
    return false;
}

void MessageSenderWidget::setSequence(const QVector<Core::Models::SequenceStep>& steps, int loops)
{
    sequencePanel->setSequence(steps, loops);
}

QVector<Core::Models::SequenceStep> MessageSenderWidget::sequence() const
{
    return sequencePanel->sequence();
}

int MessageSenderWidget::sequenceLoops() const
{
    return sequencePanel->loops();
}

void MessageSenderWidget::stopSequence()
{
    // Counts how many times the sequence was stopped from outside.
    ++m_stopSequenceCount;
    sequencePanel->stop();
}

void MessageSenderWidget::setFileChoosers(FileChooser open, FileChooser save)
{
    m_openFile = std::move(open);
    m_saveFile = std::move(save);
}

// An empty list falls back to CAN 1 and CAN 2; each row is fitted to the new channels, and a row
// that cannot fit keeps its channel with a warning.
void MessageSenderWidget::setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& list)
{
    channels = list.isEmpty() ? defaultChannels() : list;
    refreshChannelCombo();
    sequencePanel->setAvailableChannels(channels);
    linSchedulePanel->setLinChannels(linChannelNumbers(), linSlaveChannelSet);
    autorespPanel->setAvailableChannels(Core::Hardware::canChannelIndices(channels));
    for (Message& row : rows) {
        if (!Rows::fitRowChannel(row, channels))
            LogManager::getInstance().warning("Transmit row " + row.name() + " keeps its channel: its identifier "
                                              "does not fit the only bus offered");
    }
    // The table is rebuilt for the new channels, and the cyclic checks are saved first and
    // restored by row index.
    const QVector<bool> checks = cyclicChecks();
    rebuildTable();
    restoreCyclicChecks(checks);
}

// Stores which LIN channel numbers act as slaves, then updates the schedule panel and the form,
// which hides header-only sending on a slave channel.
void MessageSenderWidget::setLinChannelRoles(const QSet<int>& slaveChannels)
{
    linSlaveChannelSet = slaveChannels;
    linSchedulePanel->setLinChannels(linChannelNumbers(), linSlaveChannelSet);
    updateFormForChannel();
}

// The project may be null; the picker buttons are then disabled, and the editor refreshes against
// the new databases.
void MessageSenderWidget::setProject(Core::Models::Project* project)
{
    m_project = project;
    linSchedulePanel->setProject(project);
    updatePickerButtons();
    const size_t dbc = project ? project->dbcDatabases().size() : 0;
    const size_t ldf = project ? project->ldfDatabases().size() : 0;
    LogManager::getInstance().debug(std::string("MessageSenderWidget::setProject: project=")
                                    + (project ? "set" : "null") + ", dbc_count=" + std::to_string(dbc)
                                    + ", ldf_count=" + std::to_string(ldf));
    editorSignature.clear();
    updateSignalEditor();
}

void MessageSenderWidget::refreshChannelCombo()
{
    // The selection is remembered by its text, e.g. "LIN1", and kept if a channel of that name
    // still exists; otherwise the first entry is chosen.
    const QString previous = channelCombo->currentText();
    {
        // Signals are blocked while the combo is rebuilt, so updateFormForChannel runs once at the
        // end and not once for each change.
        const QSignalBlocker block(channelCombo);
        channelCombo->clear();
        for (const auto& c : channels)
            channelCombo->addItem(channelName(c), QVariant());
        for (int i = 0; i < channels.size(); ++i) {
            // Bus type and channel number go into Qt::UserRole and Qt::UserRole + 1, where the
            // rest of the page reads them back.
            channelCombo->setItemData(i, channels[i].busType, Qt::UserRole);
            channelCombo->setItemData(i, channels[i].channelIndex, Qt::UserRole + 1);
        }
        const int keep = channelCombo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
        channelCombo->setCurrentIndex(keep >= 0 ? keep : 0);
    }
    updateFormForChannel();
}

bool MessageSenderWidget::isLinChannelSelected() const
{
    return channelCombo != nullptr && channelCombo->currentIndex() >= 0
           && channelCombo->currentData(Qt::UserRole).toString() == QLatin1String("LIN");
}

bool MessageSenderWidget::isSlaveLinChannelSelected() const
{
    // A channel counts as slave only when it is LIN and its number is in linSlaveChannelSet.
    return isLinChannelSelected() && linSlaveChannelSet.contains(channelCombo->currentData(Qt::UserRole + 1).toInt());
}

// Adapts the form to the selected bus: LIN turns off extended and FD and relabels RTR as header
// only, a slave LIN channel also turns off RTR, and the identifier maximum is set last.
void MessageSenderWidget::updateFormForChannel()
{
    const bool lin = isLinChannelSelected();
    const bool slave = lin && isSlaveLinChannelSelected();
    extendedFrameCheckBox->setEnabled(!lin);
    // CAN FD and its bit rate switch are forms of CAN frames only.
    fdFrameCheckBox->setVisible(!lin);
    fdFrameCheckBox->setEnabled(!lin);
    brsCheckBox->setVisible(!lin);
    if (lin) {
        fdFrameCheckBox->setChecked(false);
        extendedFrameCheckBox->setChecked(false);
        rtrCheckBox->setText(tr("Header only (read slave response)"));
        rtrCheckBox->setToolTip(tr("Send only the frame header; the slave that owns this ID answers with its "
                                   "data.\nLength means how many bytes you expect back."));
    } else {
        rtrCheckBox->setText(tr("RTR (Remote Frame)"));
        rtrCheckBox->setToolTip(tr("Remote frame: requests data for this ID instead of sending data.\nCarries "
                                   "no data \u2014 Length means how many bytes you expect back."));
    }
    rtrCheckBox->setEnabled(!slave);
    if (slave)
        rtrCheckBox->setChecked(false);
    linRoleHint->setText(tr("Slave: sending sets the response for this ID. The device answers with it each time "
                            "the master sends the header."));
    linRoleHint->setVisible(slave);
    updatePickerButtons();
    canIdLabel->setText(lin ? tr("LIN ID:") : tr("CAN ID:"));
    // Extended is already unchecked for LIN here, so the maximum is the LIN limit; setMaximum also
    // clamps the current value down to it.
    canIdSpinBox->setMaximum(static_cast<int>(Rows::maxIdentifier(lin, extendedFrameCheckBox->isChecked())));
}

void MessageSenderWidget::updatePickerButtons()
{
    // Guards calls that come before the constructor has created the picker buttons.
    if (selectFromDbButton == nullptr)
        return;
    const bool hasDbc = m_project != nullptr && !m_project->dbcDatabases().empty();
    const bool hasLdf = m_project != nullptr && !m_project->ldfDatabases().empty();
    if (isLinChannelSelected()) {
        selectFromDbButton->setText(tr("Select from LDF\u2026"));
        selectFromDbButton->setToolTip(tr("Pick a frame from loaded LDF to fill LIN ID / Length"));
        selectFromDbButton->setEnabled(hasLdf);
    } else {
        selectFromDbButton->setText(tr("Select from DBC\u2026"));
        selectFromDbButton->setToolTip(tr("Pick a message from loaded DBC to fill CAN ID / Extended / Length"));
        selectFromDbButton->setEnabled(hasDbc);
    }
    addFromDbcButton->setText(tr("Add from DBC\u2026"));
    addFromDbcButton->setToolTip(
        tr("Add one or more messages from loaded DBC to the list (Ctrl / Shift to select several)"));
    addFromDbcButton->setEnabled(hasDbc);
    addFromLdfButton->setText(tr("Add from LDF\u2026"));
    addFromLdfButton->setToolTip(
        tr("Add one or more frames from loaded LDF to the list (Ctrl / Shift to select several)"));
    addFromLdfButton->setEnabled(hasLdf);
}

// Switching between 11-bit and 29-bit changes only the allowed range; lowering the maximum clamps
// an identifier that no longer fits.
void MessageSenderWidget::onExtendedFrameToggled(bool checked)
{
    canIdSpinBox->setMaximum(static_cast<int>(Rows::maxIdentifier(isLinChannelSelected(), checked)));
}

void MessageSenderWidget::onRtrToggled(bool checked)
{
    // A remote or header-only frame carries no data, so the data field is disabled and the length
    // becomes the expected reply length.
    dataLineEdit->setEnabled(!checked);
    dataLabel->setEnabled(!checked);
    dataLengthLabel->setText(checked ? tr("Expect len:") : tr("Length:"));
}

// BRS follows FD by default; FD excludes remote frames, and unchecking FD re-enables RTR only off
// a slave LIN channel.
void MessageSenderWidget::onFdFrameToggled(bool checked)
{
    brsCheckBox->setEnabled(checked);
    brsCheckBox->setChecked(checked);
    if (checked) {
        rtrCheckBox->setChecked(false);
        rtrCheckBox->setEnabled(false);
    } else {
        rtrCheckBox->setEnabled(!isSlaveLinChannelSelected());
    }
    dataLengthSpinBox->setMaximum(checked ? Rows::kMaxFdLength : Rows::kMaxClassicLength);
    dataLengthHintLabel->setText(checked ? tr("(0-8, 12, 16, 20, 24, 32, 48, 64 bytes)") : tr("(0-8 bytes)"));
    // Raising the maximum alone keeps an invalid FD length, so it is rounded up to the next length
    // FD allows.
    if (checked && !Rows::isValidFdLength(dataLengthSpinBox->value()))
        dataLengthSpinBox->setValue(Rows::roundUpFdLength(dataLengthSpinBox->value()));
}

// Pads the data text with "00" or trims it to the new length, e.g. "11 22 33" becomes "11 22 33 00
// 00" at 5 and "11 22" at 2.
void MessageSenderWidget::onDataLengthChanged()
{
    const int length = dataLengthSpinBox->value();
    if (fdFrameCheckBox->isChecked() && !Rows::isValidFdLength(length)) {
        // setValue fires valueChanged again, and that second call does the padding, so this call
        // returns at once.
        dataLengthSpinBox->setValue(Rows::roundUpFdLength(length));
        return;
    }
    QStringList parts = dataLineEdit->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (parts.size() < length)
        parts << QStringLiteral("00");
    dataLineEdit->setText(parts.mid(0, length).join(QLatin1Char(' ')));
}

// On success the bytes are padded with zeros or cut to the length spin box, e.g. three parsed
// bytes at length 8 gain five zeros; on failure bytes must not be used.
bool MessageSenderWidget::formData(std::vector<uint8_t>& bytes)
{
    QString bad;
    // An unreadable token would shift every later byte; the form refuses and says which one.
    if (!Rows::parseDataBytes(dataLineEdit->text(), bytes, &bad)) {
        dataLineEdit->setProperty("invalid", true);
        dataLineEdit->setStyleSheet(QStringLiteral("border: 1px solid #dc3545;"));
        statusLabel->setText(tr("\"%1\" is not a data byte.").arg(bad));
        return false;
    }
    // The red border and message are cleared only when an earlier parse had set them, so other
    // status texts stay.
    if (dataLineEdit->property("invalid").toBool()) {
        dataLineEdit->setProperty("invalid", false);
        dataLineEdit->setStyleSheet(QString());
        statusLabel->setText(tr("Ready"));
    }
    bytes.resize(static_cast<size_t>(dataLengthSpinBox->value()), 0);
    return true;
}

// Unreadable data falls back to zeros; without channel data in the combo the frame goes to CAN 1;
// the identifier is clamped to its bus and format, and FD turns off remote.
Message MessageSenderWidget::buildMessageFromForm()
{
    std::vector<uint8_t> bytes;
    if (!formData(bytes))
        bytes.assign(static_cast<size_t>(dataLengthSpinBox->value()), 0);
    QString bus = QStringLiteral("CAN");
    int number = 1;
    if (channelCombo->currentIndex() >= 0 && channelCombo->currentData(Qt::UserRole).isValid()) {
        bus = channelCombo->currentData(Qt::UserRole).toString();
        number = channelCombo->currentData(Qt::UserRole + 1).toInt();
    }
    const bool lin = bus == QLatin1String("LIN");
    const bool extended = !lin && extendedFrameCheckBox->isChecked();
    const uint32_t id = qMin(static_cast<uint32_t>(canIdSpinBox->value()), Rows::maxIdentifier(lin, extended));
    Message message(FrameId(id, extended), "User Message", static_cast<uint16_t>(bytes.size()),
                    lin ? Protocol::LIN : Protocol::CAN);
    message.timestamp = Message::currentTimestamp();
    message.direction = Message::kDirectionTx;
    message.setData(std::move(bytes));
    // Combo numbers start at 1 and Message.channel at 0, so channel 2 is stored as 1; qBound keeps
    // 0 and any out-of-range number inside a byte.
    message.channel = static_cast<uint8_t>(qBound(0, number - 1, 255));
    message.remote = rtrCheckBox->isChecked();
    if (!lin && fdFrameCheckBox->isChecked()) {
        message.remote = false;
        message.fd = true;
        message.brs = brsCheckBox->isChecked();
    }
    return message;
}

void MessageSenderWidget::emitSend(const Message& message)
{
    // No frame outside its protocol's limits leaves the page.
    if (!Rows::withinLimits(message)) {
        LogManager::getInstance().warning("Transmit: frame " + message.name() + " outside its limits not sent");
        return;
    }
    // A remote frame is sent as a copy whose data is sentBytes, so the row or form it came from
    // keeps its own bytes.
    if (message.remote) {
        Message request = message;
        request.setData(Rows::sentBytes(message));
        emit messageSendRequested(request);
        return;
    }
    emit messageSendRequested(message);
}

void MessageSenderWidget::onSendOnceClicked()
{
    std::vector<uint8_t> bytes;
    // Parsing first stops the send on bad data, since buildMessageFromForm would otherwise send
    // zeros in its place.
    if (!formData(bytes))
        return;
    emitSend(buildMessageFromForm());
}

bool MessageSenderWidget::hasEnabledRows() const
{
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (isRowChecked(r))
            return true;
    }
    return false;
}

void MessageSenderWidget::onSendAllClicked()
{
    // The check for enabled rows comes before the hardware check, so an empty list is reported
    // even while disconnected.
    if (!hasEnabledRows()) {
        GUI::Dialogs::MessageDialog::warning(
            this, tr("Send All"),
            tr("Message List has no enabled messages.\nAdd messages to the list and check 'Enabled' first."));
        return;
    }
    if (!hardwareConnectedFlag) {
        GUI::Dialogs::MessageDialog::warning(this, tr("Send All"),
                                             tr("No hardware connected. Please connect to a device first."));
        return;
    }
    // Sends the checked rows in list order, each one through the same limit check as a single
    // send.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (isRowChecked(r))
            emitSend(rows[static_cast<size_t>(r)]);
    }
}

void MessageSenderWidget::applySlaveNodeChecks(const QList<QCheckBox*>& boxes)
{
    for (QCheckBox* box : boxes) {
        const QString node = box->property("node").toString();
        // A checked box means the node is on the bus, so it leaves absentSlaveNodes; an unchecked
        // one is added to it.
        if (box->isChecked())
            absentSlaveNodes.remove(node);
        else
            absentSlaveNodes.insert(node);
    }
}

void MessageSenderWidget::setCyclicStatus(const QString& text, const QString& cssClass)
{
    cyclicStatusLabel->setText(text);
    cyclicStatusLabel->setProperty("class", cssClass);
    // The style sheet matches on the class property, so the label is unpolished and polished again
    // for the new class to take effect.
    cyclicStatusLabel->style()->unpolish(cyclicStatusLabel);
    cyclicStatusLabel->style()->polish(cyclicStatusLabel);
}

} // namespace GUI::Widgets
