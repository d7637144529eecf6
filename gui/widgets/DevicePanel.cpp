/*
 * The device side of the Hardware page: a tree of enumerated devices grouped by vendor on the
 * left, and on the right an info label, one configuration row per channel of the selected device,
 * and Connect and Disconnect. refreshDeviceList enumerates through the hardware factory into
 * m_devicesByVendor and rebuilds the tree. Selecting a device item copies its record into
 * m_selectedDevice and builds its channel rows. applyConfig selects a saved device again and
 * copies saved channel settings onto its copy. Tree items carry their kind, id, vendor and name in
 * data roles, so selection and retranslation can find records again. m_isConnected decides which
 * buttons are enabled. m_activeDriver is owned here until releaseActiveDriver moves it out.
 */
#include "gui/widgets/DevicePanel.h"

#include "drivers/interface/HardwareInterface.h"
#include "drivers/registry/HardwareFactory.h"
#include "gui/util/GuiLog.h"
#include "gui/util/UiScale.h"
#include "gui/widgets/DriverConfiguration.h"
#include "gui/widgets/RxFilterIds.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace GUI::Widgets {

namespace {

using GUI::Util::scaled;

// Item data roles. Kind is "vendor" or "device". Id holds the vendor key on vendor items and the
// device id on device items. The last two roles hold a device's vendor key and name.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kVendorRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3;

// Word form of a flag, used in the debug log lines.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

using GUI::Util::logger;

} // namespace

DevicePanel::DevicePanel(QWidget* parent) : QWidget(parent)
{
    setupUi();
    connectSignals();
    // The first enumeration runs from the event loop 100 ms after construction, not inside the
    // constructor. It is skipped if a refresh, for example one started by applyConfig or the
    // Refresh button, has already set m_deviceListLoaded.
    QTimer::singleShot(100, this, [this] {
        if (!m_deviceListLoaded)
            refreshDeviceList();
    });
    logger().debug("DevicePanel created");
}

DevicePanel::~DevicePanel()
{
    logger().debug("DevicePanel destroyed");
    // A driver the main window never took goes with the page.
    m_activeDriver.reset();
}

void DevicePanel::setupUi()
{
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(6, 6, 6, 6);
    pageLayout->setSpacing(10);

    m_splitter = new QSplitter(Qt::Horizontal, this);

    auto* leftPane = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(leftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(5);
    auto* header = new QHBoxLayout;
    m_titleLabel = new QLabel(tr("Available Devices"), leftPane);
    m_titleLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    m_refreshButton = new QPushButton(tr("Refresh"), leftPane);
    m_refreshButton->setIcon(QIcon(QStringLiteral(":/icons/refresh.svg")));
    header->addWidget(m_titleLabel);
    header->addStretch();
    header->addWidget(m_refreshButton);
    leftLayout->addLayout(header);
    m_deviceTree = new QTreeWidget(leftPane);
    m_deviceTree->setObjectName(QStringLiteral("deviceTree"));
    m_deviceTree->setHeaderHidden(true);
    m_deviceTree->setRootIsDecorated(true);
    m_deviceTree->setAnimated(true);
    m_deviceTree->setIndentation(20);
    m_deviceTree->setMinimumWidth(scaled(180));
    leftLayout->addWidget(m_deviceTree);

    auto* rightPane = new QWidget(m_splitter);
    auto* rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    m_infoLabel = new QLabel(tr("Select a device from the list"), rightPane);
    m_infoLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    rightLayout->addWidget(m_infoLabel);
    m_channelGroup = new QGroupBox(tr("Channel Configuration"), rightPane);
    m_channelRowsLayout = new QVBoxLayout(m_channelGroup);
    m_channelRowsLayout->setSpacing(10);
    // The stretch is added first; showDeviceChannels inserts each row at its index, ahead of it.
    // The rows stack at the top of the group, and the stretch stays last.
    m_channelRowsLayout->addStretch();
    rightLayout->addWidget(m_channelGroup, 1);

    auto* buttonRow = new QWidget(rightPane);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 10, 0, 0);
    buttonLayout->setSpacing(10);
    m_connectButton = new QPushButton(tr("Connect"), buttonRow);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setIcon(QIcon(QStringLiteral(":/icons/connect.svg")));
    m_connectButton->setMinimumWidth(scaled(100));
    // Both buttons start disabled; updateButtonStates sets them once there is a selection or a
    // connection state.
    m_connectButton->setEnabled(false);
    m_disconnectButton = new QPushButton(tr("Disconnect"), buttonRow);
    m_disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    m_disconnectButton->setIcon(QIcon(QStringLiteral(":/icons/disconnect.svg")));
    m_disconnectButton->setMinimumWidth(scaled(100));
    m_disconnectButton->setEnabled(false);
    buttonLayout->addWidget(m_connectButton);
    buttonLayout->addWidget(m_disconnectButton);
    buttonLayout->addStretch();
    rightLayout->addWidget(buttonRow);

    m_splitter->addWidget(leftPane);
    m_splitter->addWidget(rightPane);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 2);
    // Starting widths are 280 and 500 pixels; the 1:2 stretch factors split any extra width on
    // resize.
    m_splitter->setSizes({280, 500});
    pageLayout->addWidget(m_splitter, 1);
}

void DevicePanel::connectSignals()
{
    connect(m_deviceTree, &QTreeWidget::currentItemChanged, this, &DevicePanel::onDeviceTreeItemChanged);
    connect(m_deviceTree, &QTreeWidget::itemDoubleClicked, this, &DevicePanel::onDeviceTreeItemDoubleClicked);
    connect(m_refreshButton, &QPushButton::clicked, this, &DevicePanel::onRefreshClicked);
    connect(m_connectButton, &QPushButton::clicked, this, &DevicePanel::onConnectClicked);
    connect(m_disconnectButton, &QPushButton::clicked, this, &DevicePanel::onDisconnectClicked);
}

void DevicePanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void DevicePanel::retranslateUi()
{
    m_titleLabel->setText(tr("Available Devices"));
    m_refreshButton->setText(tr("Refresh"));
    m_channelGroup->setTitle(tr("Channel Configuration"));
    m_connectButton->setText(tr("Connect"));
    m_disconnectButton->setText(tr("Disconnect"));
    // The prompt is shown again only when no channel rows exist; otherwise the label is rebuilt
    // from the selected device.
    if (m_channelRows.isEmpty())
        m_infoLabel->setText(tr("Select a device from the list"));
    else
        updateDeviceInfoLabel();

    const QString termTip = tr("Connect the device's built-in 120 Ohm terminating resistor on this channel. Takes "
                               "effect when connecting; disconnect first to change it.");
    const QString fdTip = tr("Open this channel as CAN FD: send and receive frames of up to 64 bytes, optionally "
                             "with a faster data phase. Takes effect when connecting.");
    const QString noResponseTip =
        tr("Slave (monitoring) only: show headers sent by the master that no slave answered. Off by default, "
           "since some frames are normally unanswered (e.g. event-triggered frames).");
    const QMap<QString, QString> labels = {
        {QStringLiteral("chLabel_baud"), tr("Baud:")},     {QStringLiteral("chLabel_role"), tr("Role:")},
        {QStringLiteral("chLabel_brp"), tr("BRP:")},       {QStringLiteral("chLabel_tseg1"), tr("TSEG1:")},
        {QStringLiteral("chLabel_tseg2"), tr("TSEG2:")},   {QStringLiteral("chLabel_sjw"), tr("SJW:")},
        {QStringLiteral("chLabel_data"), tr("Data:")},     {QStringLiteral("chLabel_dbrp"), tr("Data BRP:")},
        {QStringLiteral("chRxFilterOn"), tr("Receive filter on")},
    };
    // Channel-row labels are found by object name. The status label keeps its state by checking
    // whether its current text starts with the filled circle: if so it is rewritten as connected,
    // otherwise as idle.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (labels.contains(name))
            label->setText(labels.value(name));
        else if (name == QLatin1String("chStatus"))
            label->setText(label->text().startsWith(QChar(0x25CF)) ? tr("● Connected") : tr("○ Idle"));
    }
    // A checkbox matches by object-name prefix, so every row's box of that kind gets the text. An
    // empty tool tip leaves the box's existing one.
    struct Box {
        const char* prefix;
        QString text;
        QString toolTip;
    };
    const Box boxes[] = {
        {"customTiming_", tr("Custom timing"), QString()},
        {"channelTerm_", tr("120 Ohm termination"), termTip},
        {"channelFd_", tr("CAN FD"), fdTip},
        {"channelRxFilter_", tr("Receive filter"), rxFilterToolTip()},
        {"linNoResp_", tr("Show no-response"), noResponseTip},
    };
    for (QCheckBox* check : findChildren<QCheckBox*>()) {
        for (const Box& box : boxes) {
            if (check->objectName().startsWith(QLatin1String(box.prefix))) {
                check->setText(box.text);
                if (!box.toolTip.isEmpty())
                    check->setToolTip(box.toolTip);
            }
        }
    }
    // The row-specific texts, the device tree and keepRowTextsWhole run after the shared labels
    // and boxes are done.
    for (int i = 0; i < m_channelRows.size(); ++i)
        retranslateChannelRow(i);
    retranslateDeviceTree();
    keepRowTextsWhole();
}

void DevicePanel::enumerateDevices()
{
    // Fills m_devicesByVendor by adding to it, which is why refreshDeviceList clears the map
    // first.
    GUI::Widgets::enumerateDevices(*HardwareFactory::getInstance(), m_devicesByVendor);
}

// Order: mark the list loaded, clear the map, enumerate, rebuild the tree, drop the channel rows,
// reset the selection. Afterwards nothing is selected, and Connect is disabled until a device item
// is chosen.
void DevicePanel::refreshDeviceList()
{
    logger().info("Refreshing device list...");
    m_deviceListLoaded = true;
    m_devicesByVendor.clear();
    enumerateDevices();
    populateDeviceTree();
    clearChannelRows();
    m_selectedDevice = DeviceInfo();
    updateButtonStates();
    logger().info("Device list refreshed");
}

void DevicePanel::onRefreshClicked()
{
    m_refreshButton->setEnabled(false);
    m_refreshButton->setText(tr("Refreshing..."));
    // Paint the busy button before the synchronous probe; user input waits, so a second click
    // cannot start a refresh inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    refreshDeviceList();
    m_refreshButton->setText(tr("Refresh"));
    m_refreshButton->setEnabled(true);
}

namespace {

// Known vendor keys get a display name, and only the simulated-device name goes through
// translation. Any other key is shown as it is.
QString vendorDisplayName(const QString& key)
{
    if (key == QLatin1String("TARVO"))
        return QStringLiteral("Tarvo Technology");
    if (key == QLatin1String("PEAK"))
        return QStringLiteral("PEAK Systems");
    if (key == QLatin1String("KVASER"))
        return QStringLiteral("Kvaser");
    if (key == QLatin1String("VECTOR"))
        return QStringLiteral("Vector");
    if (key == QLatin1String("SIMULATION"))
        return DevicePanel::tr("Simulated Devices");
    return key;
}

// Counts channels by bus. For example, two CAN channels and one LIN channel give "Channels: 2 CAN,
// 1 LIN"; a device with neither gives "Channels: " with nothing after it.
QString channelsToolTip(const DeviceInfo& device)
{
    int can = 0;
    int lin = 0;
    for (const ChannelConfig& channel : device.channels) {
        can += channel.busType == QLatin1String("CAN");
        lin += channel.busType == QLatin1String("LIN");
    }
    QStringList kinds;
    if (can > 0)
        kinds << QStringLiteral("%1 CAN").arg(can);
    if (lin > 0)
        kinds << QStringLiteral("%1 LIN").arg(lin);
    return DevicePanel::tr("Channels: %1").arg(kinds.join(QStringLiteral(", ")));
}

// The serial is appended in parentheses unless it is empty or "N/A". Simulated device names are
// translated first.
QString deviceItemText(const DeviceInfo& device)
{
    QString text = DevicePanel::deviceDisplayName(device.name);
    if (!device.serialNumber.isEmpty() && device.serialNumber != QLatin1String("N/A"))
        text += QStringLiteral(" (%1)").arg(device.serialNumber);
    return text;
}

} // namespace

// The tree's words in the current language, its items (and the one selected) kept.
void DevicePanel::retranslateDeviceTree()
{
    for (int i = 0; i < m_deviceTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* vendorItem = m_deviceTree->topLevelItem(i);
        const QString vendor = vendorItem->data(0, kIdRole).toString();
        // The only other top-level item populateDeviceTree makes is the "No devices found"
        // placeholder, which carries no kind.
        if (vendorItem->data(0, kKindRole).toString() != QLatin1String("vendor")) {
            vendorItem->setText(0, tr("No devices found"));
            continue;
        }
        vendorItem->setText(0, vendorDisplayName(vendor));
        // The vendor's records are copied once, and each device item is matched to its record by
        // id. Only texts and tool tips change, so the items, their expansion and the current item
        // stay as they were.
        const QVector<DeviceInfo> devices = m_devicesByVendor.value(vendor);
        for (int j = 0; j < vendorItem->childCount(); ++j) {
            QTreeWidgetItem* deviceItem = vendorItem->child(j);
            const QString id = deviceItem->data(0, kIdRole).toString();
            for (const DeviceInfo& device : devices) {
                if (device.id == id) {
                    deviceItem->setText(0, deviceItemText(device));
                    deviceItem->setToolTip(0, channelsToolTip(device));
                }
            }
        }
    }
}

void DevicePanel::populateDeviceTree()
{
    m_deviceTree->clear();
    // The placeholder is gray, cannot be selected and carries no data roles.
    if (m_devicesByVendor.isEmpty()) {
        auto* placeholder = new QTreeWidgetItem(m_deviceTree);
        placeholder->setText(0, tr("No devices found"));
        placeholder->setForeground(0, QBrush(Qt::gray));
        placeholder->setFlags(placeholder->flags() & ~Qt::ItemIsSelectable);
        return;
    }
    for (auto it = m_devicesByVendor.cbegin(); it != m_devicesByVendor.cend(); ++it) {
        // Vendors with an empty list, such as an entry left by an appending step that found
        // nothing, get no node. QMap iterates keys in sorted order, so vendors appear in key
        // order, not in enumeration order.
        if (it.value().isEmpty())
            continue;
        auto* vendorItem = new QTreeWidgetItem(m_deviceTree);
        vendorItem->setText(0, vendorDisplayName(it.key()));
        QFont font = vendorItem->font(0);
        font.setWeight(75);
        vendorItem->setFont(0, font);
        vendorItem->setIcon(0, QIcon(QStringLiteral(":/icons/hardware.svg")));
        vendorItem->setData(0, kKindRole, QStringLiteral("vendor"));
        vendorItem->setData(0, kIdRole, it.key());
        for (const DeviceInfo& device : it.value()) {
            auto* deviceItem = new QTreeWidgetItem(vendorItem);
            deviceItem->setText(0, deviceItemText(device));
            deviceItem->setIcon(0, QIcon(QStringLiteral(":/icons/device.svg")));
            deviceItem->setData(0, kKindRole, QStringLiteral("device"));
            deviceItem->setData(0, kIdRole, device.id);
            deviceItem->setData(0, kVendorRole, device.vendor);
            deviceItem->setData(0, kNameRole, device.name);
            deviceItem->setToolTip(0, channelsToolTip(device));
        }
        vendorItem->setExpanded(true);
    }
}

void DevicePanel::updateDeviceInfoLabel()
{
    // The name and serial are HTML-escaped because the label shows them inside rich-text markup.
    // The firmware line appears only when details exist for this id and are marked valid.
    QString text = QStringLiteral("<b>%1</b>").arg(deviceDisplayName(m_selectedDevice.name).toHtmlEscaped());
    if (!m_selectedDevice.serialNumber.isEmpty())
        text += QStringLiteral("<br>S/N: %1").arg(m_selectedDevice.serialNumber.toHtmlEscaped());
    const auto details = m_deviceDetails.constFind(m_selectedDevice.id);
    if (details != m_deviceDetails.cend() && details->valid) {
        text += QStringLiteral("<br>") +
                tr("Firmware %1 · Hardware %2").arg(details->firmwareVersion, details->hardwareVersion);
    }
    m_infoLabel->setText(text);
}

void DevicePanel::onDeviceTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous);
    logger().debug(std::string("onDeviceTreeItemChanged called, current=") + (current ? "valid" : "null"));
    // With no current item, the rows are cleared and the buttons updated; m_selectedDevice is left
    // as it was.
    if (!current) {
        clearChannelRows();
        updateButtonStates();
        return;
    }
    const QString kind = current->data(0, kKindRole).toString();
    logger().debug("Item type: " + kind.toStdString() + ", text: " + current->text(0).toStdString());
    if (kind == QLatin1String("device")) {
        const QString id = current->data(0, kIdRole).toString();
        const QString vendor = current->data(0, kVendorRole).toString();
        logger().debug("Selected device: id=" + id.toStdString() + ", vendor=" + vendor.toStdString());
        // The device is found by vendor key, then by id. The record is copied into
        // m_selectedDevice, and the rows are built from that copy. If the vendor key is missing,
        // the selection is left unchanged.
        if (m_devicesByVendor.contains(vendor)) {
            for (const DeviceInfo& device : m_devicesByVendor.value(vendor)) {
                if (device.id == id) {
                    m_selectedDevice = device;
                    logger().debug("Device found and selected: " + device.name.toStdString());
                    showDeviceChannels(m_selectedDevice);
                    break;
                }
            }
        } else {
            logger().debug("Vendor not found in m_devicesByVendor: " + vendor.toStdString());
        }
    } else {
        logger().debug("Not a device node, clearing panel and selection");
        clearChannelRows();
        m_selectedDevice = DeviceInfo();
    }
    updateButtonStates();
}

void DevicePanel::onDeviceTreeItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // The double click's first press has already made the item current, so m_selectedDevice is the
    // device connected. Nothing happens while connected.
    if (item && item->data(0, kKindRole).toString() == QLatin1String("device") && !m_isConnected)
        onConnectClicked();
}

void DevicePanel::showDeviceChannels(const DeviceInfo& device)
{
    clearChannelRows();
    updateDeviceInfoLabel();
    // The centered prompt alignment gives way to top-left alignment for the device details.
    m_infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The rows are built from a copy: building writes timing back into m_selectedDevice, which
    // may be the very record passed in.
    const QVector<ChannelConfig> channels = device.channels;
    // The rows set their derived timing as they are built: showing a device is no edit of it.
    const QSignalBlocker quiet(this);
    for (int index = 0; index < channels.size(); ++index) {
        QWidget* row = buildChannelRow(channels[index], index);
        m_channelRowWidgets.append(row);
        // Inserting at the row's index keeps every row above the trailing stretch of the group's
        // layout.
        m_channelRowsLayout->insertWidget(index, row);
    }
    keepRowTextsWhole();
}

void DevicePanel::updateButtonStates()
{
    // A selection counts as a device when its id is non-empty.
    const bool hasDevice = !m_selectedDevice.id.isEmpty();
    bool hasEnabledChannel = false;
    for (const ChannelConfig& channel : m_selectedDevice.channels)
        hasEnabledChannel = hasEnabledChannel || channel.enabled;
    logger().debug(std::string("updateButtonStates: hasDevice=") + boolText(hasDevice) +
                   ", deviceId=" + m_selectedDevice.id.toStdString() + ", hasEnabledChannel=" +
                   boolText(hasEnabledChannel) + ", m_isConnected=" + boolText(m_isConnected));
    // Connect depends only on having a device and not being connected; a missing enabled channel
    // only changes the tool tip.
    const bool canConnect = hasDevice && !m_isConnected;
    m_connectButton->setEnabled(canConnect);
    m_disconnectButton->setEnabled(m_isConnected);
    logger().debug(std::string("Connect button enabled: ") + boolText(canConnect));
    // Connect stays enabled without an enabled channel: clicking it says what is missing.
    m_connectButton->setToolTip(hasDevice && !hasEnabledChannel && !m_isConnected
                                    ? tr("Please enable at least one channel before connecting")
                                    : QString());
}

// A full refresh comes first, so the tree and records are current and nothing is selected.
// setCurrentItem then runs onDeviceTreeItemChanged, which copies the enumerated record, with
// default channels, into m_selectedDevice. Saved settings are copied onto it by channel id, and
// the rows are built again. Saved channels whose id the device lacks are ignored, and channels
// with no saved entry keep their defaults. Example: a saved CAN1 with canFd on a device without FD
// support comes back with canFd off.
void DevicePanel::applyConfig(const QString& deviceId, const QVector<ChannelConfig>& channels)
{
    if (deviceId.isEmpty())
        return;
    refreshDeviceList();
    QTreeWidgetItem* found = nullptr;
    // The outer condition stops the search once the inner loop has found the item.
    for (int top = 0; top < m_deviceTree->topLevelItemCount() && !found; ++top) {
        QTreeWidgetItem* vendorItem = m_deviceTree->topLevelItem(top);
        for (int child = 0; child < vendorItem->childCount(); ++child) {
            QTreeWidgetItem* item = vendorItem->child(child);
            if (item->data(0, kKindRole).toString() == QLatin1String("device") &&
                item->data(0, kIdRole).toString() == deviceId) {
                found = item;
                break;
            }
        }
    }
    if (!found) {
        logger().info("[DevicePanel] applyConfig: 设备不在当前列表, 跳过回填: " + deviceId.toStdString());
        return;
    }
    m_deviceTree->setCurrentItem(found);
    for (ChannelConfig& channel : m_selectedDevice.channels) {
        for (const ChannelConfig& saved : channels) {
            if (saved.id != channel.id)
                continue;
            copyChannelSettings(saved, channel);
            channel.canFd = saved.canFd && m_selectedDevice.supportsCanFd;
            break;
        }
    }
    showDeviceChannels(m_selectedDevice);
    updateButtonStates();
    logger().info("[DevicePanel] applyConfig: 已回填工程硬件配置: " + deviceId.toStdString());
}

QString DevicePanel::channelDisplayName(const QString& name) const
{
    // Compiled once. "Sim LIN Channel 2" becomes the translated "Simulated LIN Channel 2" and "CAN
    // Channel 1" the translated "CAN Channel 1"; any other name is returned unchanged.
    static const QRegularExpression pattern(QStringLiteral("^(Sim )?(CAN|LIN) Channel (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return name;
    if (!match.captured(1).isEmpty())
        return tr("Simulated %1 Channel %2").arg(match.captured(2), match.captured(3));
    return tr("%1 Channel %2").arg(match.captured(2), match.captured(3));
}

// Only these two exact names are translated; every other device name is returned as it is.
QString DevicePanel::deviceDisplayName(const QString& name)
{
    if (name == QLatin1String("Simulation CAN Device"))
        return tr("Simulated CAN Device");
    if (name == QLatin1String("Simulation LIN Device"))
        return tr("Simulated LIN Device");
    return name;
}

QVector<ChannelConfig> DevicePanel::enabledChannels() const
{
    // Built from m_selectedDevice, so it reflects the last copy taken at selection or by
    // applyConfig.
    return GUI::Widgets::enabledChannels(m_selectedDevice);
}

std::unique_ptr<Drivers::HardwareInterface> DevicePanel::releaseActiveDriver()
{
    logger().debug("Releasing active driver ownership");
    // Moving out leaves m_activeDriver null: a second call returns null, and the destructor then
    // has nothing to reset.
    return std::move(m_activeDriver);
}

} // namespace GUI::Widgets
