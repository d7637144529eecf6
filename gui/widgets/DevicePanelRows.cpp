// The Hardware page's channel rows: building them, their edits, the bit-timing handlers and the
// receive-filter field.

#include "gui/widgets/CanBitTiming.h"
#include "gui/widgets/ChannelRates.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/RxFilterIds.h"
#include "gui/util/UiScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace GUI::Widgets {

namespace {

using GUI::Util::scaled;

// The status label switches between the first two styles; the third is the base style of the
// timing summaries until a summary sets its own.
const char* const kConnectedStyle = "color: #27ae60; font-weight: bold;";
const char* const kIdleStyle = "color: #95a5a6;";
const char* const kGreyInfoStyle = "color: #7f8c8d;";

// The range is set before the value, so an out-of-range start value is clamped instead of
// rejected.
QSpinBox* spinBox(QWidget* parent, const QString& objectName, TimingRange range, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setRange(range.minimum, range.maximum);
    spin->setValue(value); // clamped into the range
    spin->setMaximumWidth(scaled(70));
    return spin;
}

// The status label is as wide as the wider of its two texts, so the row does not move when the
// channel connects and gives no room away that the channel's name needs.
int statusWidth(const QLabel* label)
{
    // Measured in bold because the connected style is bold. If "● Connected" measures 80 px and "○
    // Idle" 50 px, the width is 80 plus scaled(8).
    QFont bold = label->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return std::max(metrics.horizontalAdvance(DevicePanel::tr("● Connected")),
                    metrics.horizontalAdvance(DevicePanel::tr("○ Idle"))) +
           scaled(8);
}

// The width a row's widget was built with stays its least, so that rows line up; above it, its text
// decides.
void keepTextWhole(QWidget* w)
{
    // The floor is recorded only on the first call. Later calls, for example after a language
    // change, raise the minimum width themselves, so reading minimumWidth again would never let a
    // shorter text shrink the widget back.
    if (!w->property("widthFloor").isValid())
        w->setProperty("widthFloor", w->minimumWidth());
    // Polishing first applies the style sheet and font, so sizeHint measures what will be drawn.
    w->ensurePolished();
    auto* label = qobject_cast<QLabel*>(w);
    // The status label uses both of its texts rather than its current one, so it keeps one width
    // whether idle or connected.
    const int text =
        label && label->objectName() == QLatin1String("chStatus") ? statusWidth(label) : w->sizeHint().width();
    w->setMinimumWidth(std::max(w->property("widthFloor").toInt(), text));
}

// The object name lets the page's translation code find the label and set its text by name.
QLabel* gridLabel(QWidget* parent, const QString& text, const char* objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// Four labelled spin boxes in row 0 of a grid, columns 0 to 7.
void addTimingSpins(QGridLayout* grid, QWidget* parent, const QString& brpText, const char* brpLabel,
                    QSpinBox* spins[4])
{
    // Label i goes in column 2i and its spin box in column 2i+1; the SJW label, for example, lands
    // in column 6 and its box in column 7.
    const QString texts[4] = {brpText, DevicePanel::tr("TSEG1:"), DevicePanel::tr("TSEG2:"), DevicePanel::tr("SJW:")};
    const char* names[4] = {brpLabel, "chLabel_tseg1", "chLabel_tseg2", "chLabel_sjw"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(gridLabel(parent, texts[i], names[i]), 0, 2 * i);
        grid->addWidget(spins[i], 0, 2 * i + 1);
    }
}

void setTiming(QSpinBox* brp, QSpinBox* tseg1, QSpinBox* tseg2, QSpinBox* sjw, const BitTiming& timing)
{
    // Signals are blocked so the four setValue calls do not each run updateChannelTiming on a
    // half-updated set; the callers run it once afterwards.
    const QSignalBlocker b1(brp), b2(tseg1), b3(tseg2), b4(sjw);
    brp->setValue(timing.brp);
    tseg1->setValue(timing.tseg1);
    tseg2->setValue(timing.tseg2);
    sjw->setValue(timing.sjw);
}

BitTiming timingOf(const QSpinBox* brp, const QSpinBox* tseg1, const QSpinBox* tseg2, const QSpinBox* sjw)
{
    // The values are taken in the same order as BitTiming's fields: brp, tseg1, tseg2, sjw.
    return {brp->value(), tseg1->value(), tseg2->value(), sjw->value()};
}

void showStatus(QLabel* label, bool connected)
{
    // Sets text and style together, so the two cannot drift apart.
    label->setText(connected ? DevicePanel::tr("● Connected") : DevicePanel::tr("○ Idle"));
    label->setStyleSheet(QString::fromLatin1(connected ? kConnectedStyle : kIdleStyle));
}

} // namespace

// The check boxes, combo boxes and labels of a row's two lines never shrink below their texts: a
// clipped channel name or role cannot be read, and two channels clipped alike cannot be told
// apart. The page takes the room from the device list, whose names elide. Runs once the rows are
// in the page, whose font and style sheet decide the widths, and again when the language changes.
void DevicePanel::keepRowTextsWhole()
{
    // Only the direct children of the "channelTop" and "channelOptions" lines are widened; the
    // receive-filter line and the timing box are left to their layouts.
    for (QWidget* row : std::as_const(m_channelRowWidgets)) {
        for (QWidget* line : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (line->objectName() != QLatin1String("channelTop") &&
                line->objectName() != QLatin1String("channelOptions"))
                continue;
            for (QWidget* w : line->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                keepTextWhole(w);
        }
    }
}

// The pointer points into m_selectedDevice.channels and is valid only until that vector changes,
// for example when another device is selected.
ChannelConfig* DevicePanel::channelAt(int index)
{
    if (index < 0 || index >= m_selectedDevice.channels.size())
        return nullptr;
    return &m_selectedDevice.channels[index];
}

ChannelConfig* DevicePanel::channelOfSender(QObject* sender, int* index)
{
    if (!sender)
        return nullptr;
    // A sender without the property converts to 0, so it resolves to channel 0 when that channel
    // exists.
    const int position = sender->property("channelIndex").toInt();
    if (index)
        *index = position;
    return channelAt(position);
}

// The row's ChannelRowWidgets record is appended to m_channelRows, so index must equal
// m_channelRows.size() on entry, which means rows are built in channel order. Adding the returned
// widget to the layout and to m_channelRowWidgets is left to the caller. From top to bottom the
// row holds the main line, the maker's options line, the filter line and the timing box.
QWidget* DevicePanel::buildChannelRow(const ChannelConfig& channel, int index)
{
    const bool linRow = channel.busType == QLatin1String("LIN");
    const bool canRow = channel.busType == QLatin1String("CAN");
    const bool makerCanRow = canRow && m_selectedDevice.vendor == QLatin1String("TARVO");
    const bool fdRow = canRow && m_selectedDevice.supportsCanFd;
    // A row built while connected starts with its edit widgets disabled.
    const bool locked = m_isConnected;
    ChannelRowWidgets widgets;

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("channelRow_%1").arg(index));
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(2, 5, 2, 5);
    rowLayout->setSpacing(4);

    auto* top = new QWidget(row);
    top->setObjectName(QStringLiteral("channelTop"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(6);

    widgets.enableCheck = new QCheckBox(channelDisplayName(channel.name), top);
    // The check state is set before stateChanged is connected, so building a row never runs
    // onChannelEnabledChanged.
    widgets.enableCheck->setChecked(channel.enabled);
    widgets.enableCheck->setProperty("channelIndex", index);
    widgets.enableCheck->setObjectName(QStringLiteral("channelEnable_%1").arg(index));
    widgets.enableCheck->setMinimumWidth(scaled(150));
    connect(widgets.enableCheck, &QCheckBox::stateChanged, this, &DevicePanel::onChannelEnabledChanged);
    topLayout->addWidget(widgets.enableCheck);

    auto* busLabel = new QLabel(channel.busType, top);
    busLabel->setMinimumWidth(scaled(30));
    busLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    topLayout->addWidget(busLabel);
    topLayout->addWidget(gridLabel(top, tr("Baud:"), "chLabel_baud"));

    widgets.baudCombo = new QComboBox(top);
    widgets.baudCombo->setProperty("channelIndex", index);
    widgets.baudCombo->setObjectName(QStringLiteral("channelBaud_%1").arg(index));
    widgets.baudCombo->setMinimumWidth(scaled(100));
    // The style sheet's minimum width is the widest rate text plus scaled(28) for the arrow. A
    // widest text of 60 px gives 88 px at scale 1.
    const QStringList rateItems = baudRateItems(linRow);
    widgets.baudCombo->addItems(rateItems);
    int widest = 0;
    for (const QString& item : rateItems)
        widest = std::max(widest, widgets.baudCombo->fontMetrics().horizontalAdvance(item));
    widgets.baudCombo->setStyleSheet(QStringLiteral("QComboBox { min-width: %1px; }").arg(scaled(28) + widest));
    // A rate no item shows leaves the first item current; the record keeps its own rate.
    widgets.baudCombo->setCurrentIndex(std::max(0, rateItems.indexOf(baudRateText(linRow, channel.baudRate))));
    // Connected after setCurrentIndex, so the initial selection does not rewrite the record's
    // rate.
    connect(widgets.baudCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DevicePanel::onBaudRateChanged);
    topLayout->addWidget(widgets.baudCombo);

    if (linRow) {
        topLayout->addWidget(gridLabel(top, tr("Role:"), "chLabel_role"));
        auto* role = new QComboBox(top);
        role->setObjectName(QStringLiteral("linRole_%1").arg(index));
        role->setProperty("channelIndex", index);
        role->setMinimumWidth(scaled(90));
        // The item data, true for Master and false for Slave, is what onLinRoleChanged stores in
        // linMaster.
        role->addItem(tr("Master"), true);
        role->addItem(tr("Slave"), false);
        role->setCurrentIndex(channel.linMaster ? 0 : 1);
        connect(role, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DevicePanel::onLinRoleChanged);
        topLayout->addWidget(role);
        auto* noResponse = new QCheckBox(tr("Show no-response"), top);
        noResponse->setObjectName(QStringLiteral("linNoResp_%1").arg(index));
        noResponse->setChecked(channel.linShowNoResponse);
        // The no-response option applies only to a slave, so it is enabled only for an unlocked
        // slave row; onLinRoleChanged and updateChannelRowsState keep this up to date.
        noResponse->setEnabled(!locked && !channel.linMaster);
        noResponse->setToolTip(tr("Slave (monitoring) only: show headers sent by the master that no slave answered. "
                                  "Off by default, since some frames are normally unanswered (e.g. event-triggered "
                                  "frames)."));
        connect(noResponse, &QCheckBox::toggled, this, [this, index](bool checked) {
            if (ChannelConfig* c = channelAt(index)) {
                c->linShowNoResponse = checked;
                emit configurationChanged();
            }
        });
        topLayout->addWidget(noResponse);
    }

    // The maker's channel options have a line of their own under the first: on one line with the
    // rest they would not fit a window of the default size.
    QWidget* options = nullptr;
    if (makerCanRow) {
        options = new QWidget(row);
        options->setObjectName(QStringLiteral("channelOptions"));
        auto* optionsLayout = new QHBoxLayout(options);
        optionsLayout->setContentsMargins(scaled(24), 0, 0, 0);
        optionsLayout->setSpacing(12);
        widgets.customTimingCheck = new QCheckBox(tr("Custom timing"), options);
        widgets.customTimingCheck->setObjectName(QStringLiteral("customTiming_%1").arg(index));
        // A zero prescaler means default timing: updateChannelTiming writes 0 whenever custom
        // timing is off.
        widgets.customTimingCheck->setChecked(channel.prescaler > 0);
        optionsLayout->addWidget(widgets.customTimingCheck);
        widgets.terminationCheck = new QCheckBox(tr("120 Ohm termination"), options);
        widgets.terminationCheck->setObjectName(QStringLiteral("channelTerm_%1").arg(index));
        widgets.terminationCheck->setChecked(channel.terminator);
        widgets.terminationCheck->setEnabled(!locked);
        widgets.terminationCheck->setToolTip(tr("Connect the device's built-in 120 Ohm terminating resistor on this "
                                                "channel. Takes effect when connecting; disconnect first to change "
                                                "it."));
        connect(widgets.terminationCheck, &QCheckBox::toggled, this, [this, index](bool checked) {
            if (ChannelConfig* c = channelAt(index)) {
                c->terminator = checked;
                emit configurationChanged();
            }
        });
        optionsLayout->addWidget(widgets.terminationCheck);
        widgets.rxFilterCheck = new QCheckBox(tr("Receive filter"), options);
        widgets.rxFilterCheck->setObjectName(QStringLiteral("channelRxFilter_%1").arg(index));
        // Its toggled signal is connected further down, together with the mode and ID fields, once
        // the row record exists.
        widgets.rxFilterCheck->setChecked(channel.rxFilterOn);
        widgets.rxFilterCheck->setEnabled(!locked);
        widgets.rxFilterCheck->setToolTip(rxFilterToolTip());
        optionsLayout->addWidget(widgets.rxFilterCheck);
        optionsLayout->addStretch();
    }

    if (fdRow) {
        // The CAN FD widgets go on the main line, after the baud combo and any LIN widgets.
        widgets.canFdCheck = new QCheckBox(tr("CAN FD"), top);
        widgets.canFdCheck->setObjectName(QStringLiteral("channelFd_%1").arg(index));
        widgets.canFdCheck->setChecked(channel.canFd);
        widgets.canFdCheck->setEnabled(!locked);
        widgets.canFdCheck->setToolTip(tr("Open this channel as CAN FD: send and receive frames of up to 64 bytes, "
                                          "optionally with a faster data phase. Takes effect when connecting."));
        topLayout->addWidget(widgets.canFdCheck);
        topLayout->addWidget(gridLabel(top, tr("Data:"), "chLabel_data"));
        widgets.dataBaudCombo = new QComboBox(top);
        widgets.dataBaudCombo->setObjectName(QStringLiteral("channelDataBaud_%1").arg(index));
        for (uint32_t rate : dataBaudRates())
            widgets.dataBaudCombo->addItem(QStringLiteral("%1 Mbps").arg(rate / 1000000), rate);
        const int current = widgets.dataBaudCombo->findData(channel.dataBaudRate);
        // A saved data rate not in the list selects the second item, not the first.
        widgets.dataBaudCombo->setCurrentIndex(current >= 0 ? current : 1);
        widgets.dataBaudCombo->setEnabled(!locked && channel.canFd);
        widgets.dataBaudCombo->setToolTip(tr("Data phase bit rate, used by CAN FD frames sent with bit rate switch "
                                             "(BRS)"));
        topLayout->addWidget(widgets.dataBaudCombo);
    }

    // The stretch pushes the filter-on label and the status label to the right end of the line.
    topLayout->addStretch();
    if (widgets.rxFilterCheck) {
        widgets.rxFilterOnLabel = gridLabel(top, tr("Receive filter on"), "chRxFilterOn");
        widgets.rxFilterOnLabel->setStyleSheet(QStringLiteral("color: #e67e22; font-weight: bold;"));
        // Shown only while the channel is connected with its filter on; updateChannelRowsState
        // keeps it in step afterwards.
        widgets.rxFilterOnLabel->setVisible(channel.connected && channel.rxFilterOn);
        topLayout->addWidget(widgets.rxFilterOnLabel);
    }
    widgets.statusLabel = gridLabel(top, QString(), "chStatus");
    showStatus(widgets.statusLabel, channel.connected);
    topLayout->addWidget(widgets.statusLabel);
    rowLayout->addWidget(top);
    if (options != nullptr)
        rowLayout->addWidget(options);

    if (widgets.rxFilterCheck) {
        widgets.rxFilterRow = new QWidget(row);
        widgets.rxFilterRow->setObjectName(QStringLiteral("channelRxFilterRow_%1").arg(index));
        auto* filterLayout = new QHBoxLayout(widgets.rxFilterRow);
        filterLayout->setContentsMargins(scaled(24), 0, 8, 2);
        filterLayout->setSpacing(8);
        widgets.rxFilterModeCombo = new QComboBox(widgets.rxFilterRow);
        widgets.rxFilterModeCombo->setObjectName(QStringLiteral("channelRxFilterMode_%1").arg(index));
        // Mode data 1 and 2 is what onRxFilterEdited stores. A saved mode of 2 selects the second
        // item, and any other value selects the first.
        widgets.rxFilterModeCombo->addItem(tr("Only receive listed IDs"), 1);
        widgets.rxFilterModeCombo->addItem(tr("Don't receive listed IDs"), 2);
        widgets.rxFilterModeCombo->setCurrentIndex(channel.rxFilterMode == 2 ? 1 : 0);
        filterLayout->addWidget(widgets.rxFilterModeCombo);
        widgets.rxFilterIdsEdit = new QLineEdit(channel.rxFilterIds, widgets.rxFilterRow);
        widgets.rxFilterIdsEdit->setObjectName(QStringLiteral("channelRxFilterIds_%1").arg(index));
        widgets.rxFilterIdsEdit->setPlaceholderText(tr("e.g. 100-1FF, 7E8, 18DA00F1 (hex)"));
        widgets.rxFilterIdsEdit->setMinimumWidth(scaled(260));
        filterLayout->addWidget(widgets.rxFilterIdsEdit, 1);
        // The filter line is shown only while the filter is on, and locked while connected.
        widgets.rxFilterRow->setVisible(channel.rxFilterOn);
        widgets.rxFilterRow->setEnabled(!locked);
        rowLayout->addWidget(widgets.rxFilterRow);
    }

    if (widgets.customTimingCheck) {
        // Whether the device has CAN FD selects the nominal ranges and start values here, and the
        // nominal clock in showTimingSummaries.
        const bool fd = m_selectedDevice.supportsCanFd;
        widgets.timingBox = new QWidget(row);
        auto* grid = new QGridLayout(widgets.timingBox);
        grid->setContentsMargins(24, 2, 8, 6);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        const TimingRanges ranges = nominalTimingRanges(fd);
        const BitTiming start = nominalStartTiming(fd, channel.prescaler, channel.propSeg, channel.phaseSeg1,
                                                   channel.phaseSeg2, channel.sjw);
        widgets.brpSpin = spinBox(widgets.timingBox, QStringLiteral("brpSpin_%1").arg(index), ranges.brp, start.brp);
        widgets.tseg1Spin =
            spinBox(widgets.timingBox, QStringLiteral("tseg1Spin_%1").arg(index), ranges.tseg1, start.tseg1);
        widgets.tseg2Spin =
            spinBox(widgets.timingBox, QStringLiteral("tseg2Spin_%1").arg(index), ranges.tseg2, start.tseg2);
        widgets.sjwSpin = spinBox(widgets.timingBox, QStringLiteral("sjwSpin_%1").arg(index), ranges.sjw, start.sjw);
        QSpinBox* nominal[4] = {widgets.brpSpin, widgets.tseg1Spin, widgets.tseg2Spin, widgets.sjwSpin};
        addTimingSpins(grid, widgets.timingBox, tr("BRP:"), "chLabel_brp", nominal);
        widgets.timingInfoLabel = new QLabel(widgets.timingBox);
        widgets.timingInfoLabel->setObjectName(QStringLiteral("timingDerived_%1").arg(index));
        widgets.timingInfoLabel->setStyleSheet(QString::fromLatin1(kGreyInfoStyle));
        // The summary spans columns 0 to 7 under the spin boxes; the stretch on column 8 keeps
        // them packed to the left.
        grid->addWidget(widgets.timingInfoLabel, 1, 0, 1, 8);
        grid->setColumnStretch(8, 1);

        if (widgets.canFdCheck) {
            widgets.dataTimingRow = new QWidget(widgets.timingBox);
            widgets.dataTimingRow->setObjectName(QStringLiteral("dataTimingRow_%1").arg(index));
            auto* dataGrid = new QGridLayout(widgets.dataTimingRow);
            dataGrid->setContentsMargins(0, 4, 0, 0);
            dataGrid->setHorizontalSpacing(8);
            const TimingRanges dataRanges = dataTimingRanges();
            const BitTiming dataStart = dataStartTiming(channel.dataBaudRate, channel.dataPrescaler,
                                                        channel.dataPhaseSeg1, channel.dataPhaseSeg2, channel.dataSjw);
            QWidget* parent = widgets.dataTimingRow;
            widgets.dataBrpSpin =
                spinBox(parent, QStringLiteral("dataBrpSpin_%1").arg(index), dataRanges.brp, dataStart.brp);
            widgets.dataTseg1Spin =
                spinBox(parent, QStringLiteral("dataTseg1Spin_%1").arg(index), dataRanges.tseg1, dataStart.tseg1);
            widgets.dataTseg2Spin =
                spinBox(parent, QStringLiteral("dataTseg2Spin_%1").arg(index), dataRanges.tseg2, dataStart.tseg2);
            widgets.dataSjwSpin =
                spinBox(parent, QStringLiteral("dataSjwSpin_%1").arg(index), dataRanges.sjw, dataStart.sjw);
            QSpinBox* data[4] = {widgets.dataBrpSpin, widgets.dataTseg1Spin, widgets.dataTseg2Spin,
                                 widgets.dataSjwSpin};
            addTimingSpins(dataGrid, parent, tr("Data BRP:"), "chLabel_dbrp", data);
            widgets.dataTimingInfoLabel = new QLabel(parent);
            widgets.dataTimingInfoLabel->setObjectName(QStringLiteral("dataTimingDerived_%1").arg(index));
            widgets.dataTimingInfoLabel->setStyleSheet(QString::fromLatin1(kGreyInfoStyle));
            dataGrid->addWidget(widgets.dataTimingInfoLabel, 1, 0, 1, 8);
            dataGrid->setColumnStretch(8, 1);
            widgets.dataTimingRow->setVisible(channel.canFd);
            // The data timing line sits inside the timing box on its row 2, so hiding the box also
            // hides the line, whatever its own visibility.
            grid->addWidget(widgets.dataTimingRow, 2, 0, 1, 9);
        }
        // The box follows the check box's initial state; onCustomTimingToggled shows or hides it
        // afterwards.
        widgets.timingBox->setVisible(widgets.customTimingCheck->isChecked());
        rowLayout->addWidget(widgets.timingBox);
    }

    // Appended before any handler is connected, because the handlers look the record up by index.
    m_channelRows.append(widgets);

    // Connected only now: the handlers find the row record by its index.
    if (widgets.customTimingCheck) {
        connect(widgets.customTimingCheck, &QCheckBox::toggled, this,
                [this, index](bool checked) { onCustomTimingToggled(index, checked); });
        // Rows without CAN FD have null data spin boxes, and those are skipped.
        for (QSpinBox* spin : {widgets.brpSpin, widgets.tseg1Spin, widgets.tseg2Spin, widgets.sjwSpin,
                               widgets.dataBrpSpin, widgets.dataTseg1Spin, widgets.dataTseg2Spin,
                               widgets.dataSjwSpin}) {
            if (spin)
                connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                        [this, index] { updateChannelTiming(index); });
        }
        // This first run writes the spin values back into the record, fills the summaries and
        // emits configurationChanged while the row is still being built.
        updateChannelTiming(index);
    }
    if (widgets.rxFilterCheck) {
        const auto edited = [this, index] { onRxFilterEdited(index); };
        connect(widgets.rxFilterCheck, &QCheckBox::toggled, this, edited);
        connect(widgets.rxFilterModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, edited);
        connect(widgets.rxFilterIdsEdit, &QLineEdit::textChanged, this, edited);
        // Marks a saved list that does not parse as soon as the row appears, provided its filter
        // is on.
        validateRxFilterField(index);
    }
    if (widgets.canFdCheck) {
        // canFdCheck is created only together with dataBaudCombo, so the combo is never null here;
        // dataTimingRow exists only in custom-timing rows.
        connect(widgets.canFdCheck, &QCheckBox::toggled, this, [this, index](bool checked) {
            if (index >= m_channelRows.size())
                return;
            const ChannelRowWidgets& r = m_channelRows[index];
            r.dataBaudCombo->setEnabled(checked && !m_isConnected);
            if (r.dataTimingRow)
                r.dataTimingRow->setVisible(checked);
            updateChannelTiming(index);
        });
        connect(widgets.dataBaudCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, index] { onDataBaudRateChanged(index); });
        // CAN FD rows without custom timing still need canFd and the data rate copied into the
        // record; custom rows already did this above.
        if (!widgets.customTimingCheck)
            updateChannelTiming(index);
    }

    // The selector names this row alone, for example "#channelRow_2", so the hover background does
    // not spread to the row's child widgets.
    row->setStyleSheet(QStringLiteral("#%1 { background-color: transparent; border-radius: 4px; }"
                                      "#%1:hover { background-color: rgba(127,127,127,0.15); }")
                           .arg(row->objectName()));
    return row;
}

void DevicePanel::clearChannelRows()
{
    // Deleting a row also deletes its child widgets, so the pointers in m_channelRows are invalid
    // until the vector is cleared just below.
    for (QWidget* row : m_channelRowWidgets) {
        m_channelRowsLayout->removeWidget(row);
        delete row;
    }
    m_channelRowWidgets.clear();
    m_channelRows.clear();
    m_infoLabel->setText(tr("Select a device from the list"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
}

void DevicePanel::onChannelEnabledChanged(int state)
{
    ChannelConfig* channel = channelOfSender(qobject_cast<QCheckBox*>(sender()));
    if (!channel)
        return;
    // A partially checked state counts as disabled. The buttons are updated because Connect needs
    // at least one enabled channel.
    channel->enabled = state == Qt::Checked;
    updateButtonStates();
    emit configurationChanged();
}

// Only the combo's text is used, through baudRateFromText. For rows with custom timing the work
// goes through onCustomTimingToggled, which ends in updateChannelTiming and its own
// configurationChanged; the early return keeps the signal from being sent twice.
void DevicePanel::onBaudRateChanged(int index)
{
    Q_UNUSED(index);
    auto* combo = qobject_cast<QComboBox*>(sender());
    int position = 0;
    ChannelConfig* channel = channelOfSender(combo, &position);
    if (!channel)
        return;
    channel->baudRate = baudRateFromText(combo->currentText());
    // Custom timing is timed anew for the rate chosen, as when it is switched on: the old
    // prescaler would keep the bus at the old rate. The label shows the result and any mismatch.
    if (position >= 0 && position < m_channelRows.size() && m_channelRows[position].customTimingCheck) {
        onCustomTimingToggled(position, m_channelRows[position].customTimingCheck->isChecked());
        return;
    }
    emit configurationChanged();
}

// The no-response check box is found by object name because the row record has no field for it.
void DevicePanel::onLinRoleChanged(int index)
{
    Q_UNUSED(index);
    auto* combo = qobject_cast<QComboBox*>(sender());
    int position = 0;
    ChannelConfig* channel = channelOfSender(combo, &position);
    if (!channel)
        return;
    channel->linMaster = combo->currentData().toBool();
    if (auto* noResponse = findChild<QCheckBox*>(QStringLiteral("linNoResp_%1").arg(position)))
        noResponse->setEnabled(!m_isConnected && !channel->linMaster);
    emit configurationChanged();
}

// Turning custom timing on loads fixed timing for the current rate into the boxes. Turning it off
// leaves the boxes as they are, but updateChannelTiming then writes zeros to the record.
void DevicePanel::onCustomTimingToggled(int index, bool checked)
{
    if (index < 0 || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    if (row.timingBox)
        row.timingBox->setVisible(checked);
    const ChannelConfig* channel = channelAt(index);
    if (checked && channel && row.brpSpin) {
        // Where the rule cannot time the rate (no exact division, or a prescaler above 8 bits)
        // the boxes keep their values and the label shows the mismatch.
        if (const auto fixed = fixedNominalTiming(m_selectedDevice.supportsCanFd, channel->baudRate))
            setTiming(row.brpSpin, row.tseg1Spin, row.tseg2Spin, row.sjwSpin, *fixed);
    }
    updateChannelTiming(index);
}

// The data spin boxes are solved for the chosen rate at kDataClockHz, and keep their values when
// no solution is found. updateChannelTiming always runs afterwards, so the new data rate reaches
// the record in either case.
void DevicePanel::onDataBaudRateChanged(int index)
{
    if (index < 0 || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    if (row.dataBrpSpin && row.dataBaudCombo) {
        BitTiming solved;
        if (solveBitTiming(kDataClockHz, row.dataBaudCombo->currentData().toUInt(), solved.brp, solved.tseg1,
                           solved.tseg2, solved.sjw))
            setTiming(row.dataBrpSpin, row.dataTseg1Spin, row.dataTseg2Spin, row.dataSjwSpin, solved);
    }
    updateChannelTiming(index);
}

// Copies the row's widgets into the channel record. A row without custom timing records only canFd
// and the data rate, and a row with neither records nothing. With custom timing on and spin values
// 4, 13, 2 and 1, prescaler becomes 4, phaseSeg1 13, phaseSeg2 2 and sjw 1. With it off, all of
// them become 0. propSeg and samplePoint are always written as 0 for custom-timing rows.
void DevicePanel::updateChannelTiming(int index)
{
    if (index < 0 || index >= m_channelRows.size())
        return;
    ChannelConfig* channel = channelAt(index);
    if (!channel)
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    if (!row.customTimingCheck) {
        if (!row.canFdCheck)
            return;
        channel->canFd = row.canFdCheck->isChecked();
        if (row.dataBaudCombo)
            channel->dataBaudRate = row.dataBaudCombo->currentData().toUInt();
        emit configurationChanged();
        return;
    }

    const bool custom = row.customTimingCheck->isChecked();
    const BitTiming nominal = timingOf(row.brpSpin, row.tseg1Spin, row.tseg2Spin, row.sjwSpin);
    channel->prescaler = custom ? static_cast<uint8_t>(nominal.brp) : 0;
    channel->propSeg = 0;
    channel->phaseSeg1 = custom ? static_cast<uint8_t>(nominal.tseg1) : 0;
    channel->phaseSeg2 = custom ? static_cast<uint8_t>(nominal.tseg2) : 0;
    channel->sjw = custom ? static_cast<uint8_t>(nominal.sjw) : 0;
    channel->samplePoint = 0;

    if (row.canFdCheck) {
        channel->canFd = row.canFdCheck->isChecked();
        if (row.dataBaudCombo)
            channel->dataBaudRate = row.dataBaudCombo->currentData().toUInt();
        // Data timing is recorded only when nominal timing is custom and CAN FD is on; in every
        // other case the data fields are zero.
        const bool dataCustom = custom && channel->canFd && row.dataBrpSpin;
        const BitTiming data = row.dataBrpSpin ? timingOf(row.dataBrpSpin, row.dataTseg1Spin, row.dataTseg2Spin,
                                                          row.dataSjwSpin)
                                               : BitTiming{};
        channel->dataPrescaler = dataCustom ? static_cast<uint8_t>(data.brp) : 0;
        channel->dataPhaseSeg1 = dataCustom ? static_cast<uint8_t>(data.tseg1) : 0;
        channel->dataPhaseSeg2 = dataCustom ? static_cast<uint8_t>(data.tseg2) : 0;
        channel->dataSjw = dataCustom ? static_cast<uint8_t>(data.sjw) : 0;
    }
    showTimingSummaries(index);
    emit configurationChanged();
}

// The data summary is refreshed even while its line is hidden. The nominal summary is told whether
// custom timing is on, so it can describe either the default or the custom case.
void DevicePanel::showTimingSummaries(int index)
{
    const ChannelConfig* channel = channelAt(index);
    if (!channel || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    if (row.dataTimingInfoLabel && row.dataBrpSpin) {
        const BitTiming data = timingOf(row.dataBrpSpin, row.dataTseg1Spin, row.dataTseg2Spin, row.dataSjwSpin);
        const TimingSummary summary = dataTimingSummary(data, channel->dataBaudRate);
        row.dataTimingInfoLabel->setText(summary.text);
        row.dataTimingInfoLabel->setStyleSheet(summary.styleSheet);
    }
    if (row.timingInfoLabel && row.customTimingCheck) {
        const BitTiming nominal = timingOf(row.brpSpin, row.tseg1Spin, row.tseg2Spin, row.sjwSpin);
        const TimingSummary summary = nominalTimingSummary(nominal, nominalClockHz(m_selectedDevice.supportsCanFd),
                                                           row.customTimingCheck->isChecked(), channel->baudRate);
        row.timingInfoLabel->setText(summary.text);
        row.timingInfoLabel->setStyleSheet(summary.styleSheet);
    }
}

// The row's own words in the current language: the rest of its texts are set by name with the
// page's.
void DevicePanel::retranslateChannelRow(int index)
{
    const ChannelConfig* channel = channelAt(index);
    if (!channel || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    row.enableCheck->setText(channelDisplayName(channel->name));
    if (row.dataBaudCombo)
        row.dataBaudCombo->setToolTip(tr("Data phase bit rate, used by CAN FD frames sent with bit rate switch (BRS)"));
    if (auto* role = findChild<QComboBox*>(QStringLiteral("linRole_%1").arg(index))) {
        role->setItemText(0, tr("Master"));
        role->setItemText(1, tr("Slave"));
    }
    if (row.rxFilterModeCombo) {
        row.rxFilterModeCombo->setItemText(0, tr("Only receive listed IDs"));
        row.rxFilterModeCombo->setItemText(1, tr("Don't receive listed IDs"));
    }
    if (row.rxFilterIdsEdit)
        row.rxFilterIdsEdit->setPlaceholderText(tr("e.g. 100-1FF, 7E8, 18DA00F1 (hex)"));
    validateRxFilterField(index);
    showTimingSummaries(index);
}

// Any mode data other than 2 is stored as 1. The IDs are stored trimmed, so "  7E8 " is saved as
// "7E8" while the field keeps what was typed.
void DevicePanel::onRxFilterEdited(int index)
{
    ChannelConfig* channel = channelAt(index);
    if (!channel || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    channel->rxFilterOn = row.rxFilterCheck->isChecked();
    channel->rxFilterMode = row.rxFilterModeCombo->currentData().toInt() == 2 ? 2 : 1;
    channel->rxFilterIds = row.rxFilterIdsEdit->text().trimmed();
    row.rxFilterRow->setVisible(channel->rxFilterOn);
    validateRxFilterField(index);
    emit configurationChanged();
}

// Parses with the same entry limit as the check in onConnectClicked, so a field without the red
// border never stops Connect.
void DevicePanel::validateRxFilterField(int index)
{
    if (index < 0 || index >= m_channelRows.size())
        return;
    const ChannelRowWidgets& row = m_channelRows[index];
    if (!row.rxFilterCheck || !row.rxFilterIdsEdit)
        return;
    const RxFilterParseResult parsed = parseRxFilterIds(row.rxFilterIdsEdit->text(), kMaxRxFilterEntries);
    // A wrong list whose filter is off is not shown: it is not used either.
    if (row.rxFilterCheck->isChecked() && parsed.error != 0) {
        row.rxFilterIdsEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #e81123; }"));
        row.rxFilterIdsEdit->setToolTip(rxFilterErrorText(parsed));
    } else {
        row.rxFilterIdsEdit->setStyleSheet(QString());
        row.rxFilterIdsEdit->setToolTip(rxFilterToolTip());
    }
}

// Every edit widget follows m_isConnected, but the data rate combo also needs CAN FD on, and the
// no-response box also needs a slave role. The status and filter-on labels show the record's
// connected and rxFilterOn flags.
void DevicePanel::updateChannelRowsState()
{
    const bool editable = !m_isConnected;
    for (int index = 0; index < m_channelRows.size(); ++index) {
        const ChannelRowWidgets& row = m_channelRows[index];
        const ChannelConfig* channel = channelAt(index);
        if (!channel)
            continue;
        for (QWidget* widget : {static_cast<QWidget*>(row.enableCheck), static_cast<QWidget*>(row.baudCombo),
                                static_cast<QWidget*>(row.customTimingCheck), row.timingBox,
                                static_cast<QWidget*>(row.terminationCheck), static_cast<QWidget*>(row.canFdCheck),
                                static_cast<QWidget*>(row.rxFilterCheck), row.rxFilterRow}) {
            if (widget)
                widget->setEnabled(editable);
        }
        if (auto* role = findChild<QComboBox*>(QStringLiteral("linRole_%1").arg(index)))
            role->setEnabled(editable);
        if (row.dataBaudCombo)
            row.dataBaudCombo->setEnabled(editable && channel->canFd);
        if (auto* noResponse = findChild<QCheckBox*>(QStringLiteral("linNoResp_%1").arg(index)))
            noResponse->setEnabled(editable && !channel->linMaster);
        if (row.rxFilterOnLabel)
            row.rxFilterOnLabel->setVisible(m_isConnected && channel->rxFilterOn);
        showStatus(row.statusLabel, channel->connected);
    }
}

} // namespace GUI::Widgets
