#pragma once

// The Hardware page: lists the devices the drivers find, lets the user pick one and set up its
// channels, and hands the configured device to the main window on connect.
//
// GUI thread only. The device enumeration runs synchronously on it (each driver probes its
// hardware in refreshDeviceList). The texts, timing, filter grammar and driver keys live in
// plain functions beside this class (ChannelRates, CanBitTiming, RxFilterIds,
// DriverConfiguration); the page wires them to its widgets.

#include "gui/widgets/DeviceEnumeration.h"
#include "gui/widgets/HardwareRecords.h"

#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace Drivers {
class HardwareInterface;
} // namespace Drivers

namespace GUI::Widgets {

// The widgets of one channel row; null where the row has no such widget.
struct ChannelRowWidgets {
    QCheckBox* enableCheck = nullptr;
    QComboBox* baudCombo = nullptr;
    QLabel* statusLabel = nullptr;
    // CAN rows of the maker's devices.
    QCheckBox* customTimingCheck = nullptr;
    QWidget* timingBox = nullptr;
    QSpinBox* brpSpin = nullptr;
    QSpinBox* tseg1Spin = nullptr;
    QSpinBox* tseg2Spin = nullptr;
    QSpinBox* sjwSpin = nullptr;
    QLabel* timingInfoLabel = nullptr;
    QCheckBox* terminationCheck = nullptr;
    // CAN rows of devices with CAN FD.
    QCheckBox* canFdCheck = nullptr;
    QComboBox* dataBaudCombo = nullptr;
    // Rows with both of the above.
    QWidget* dataTimingRow = nullptr;
    QSpinBox* dataBrpSpin = nullptr;
    QSpinBox* dataTseg1Spin = nullptr;
    QSpinBox* dataTseg2Spin = nullptr;
    QSpinBox* dataSjwSpin = nullptr;
    QLabel* dataTimingInfoLabel = nullptr;
    // CAN rows of the maker's devices.
    QCheckBox* rxFilterCheck = nullptr;
    QWidget* rxFilterRow = nullptr;
    QComboBox* rxFilterModeCombo = nullptr;
    QLineEdit* rxFilterIdsEdit = nullptr;
    QLabel* rxFilterOnLabel = nullptr;
};

// The firmware and hardware versions of the connected interface of the maker.
DeviceDetails readDeviceVersions();

class DevicePanel : public QWidget {
    Q_OBJECT

public:
    explicit DevicePanel(QWidget* parent = nullptr);
    ~DevicePanel() override;

    // Restores a project's hardware connection: enumerates again, selects the device and copies
    // the saved settings onto its channels. Neither connects nor disconnects.
    void applyConfig(const QString& deviceId, const QVector<ChannelConfig>& channels);
    // A page opened while the session holds a connection shows it: the device selected with the
    // connection's channel settings, connected, Disconnect enabled. The page holds no driver;
    // its Disconnect asks the main window through disconnected().
    void showConnection(const QString& deviceId, const QVector<ChannelConfig>& channels);

    QString channelDisplayName(const QString& name) const;
    static QString deviceDisplayName(const QString& name);

    // Copies of the selected device's enabled channels, in order.
    QVector<ChannelConfig> enabledChannels() const;
    // Hands the driver created by Connect to the caller; the page keeps no pointer to it.
    std::unique_ptr<Drivers::HardwareInterface> releaseActiveDriver();

    const DeviceInfo& selectedDevice() const { return m_selectedDevice; }
    const DevicesByVendor& devicesByVendor() const { return m_devicesByVendor; }
    bool isConnected() const { return m_isConnected; }

public slots:
    // Also the main window's way to bring the page back when the session was disconnected elsewhere.
    void onDisconnectClicked();

signals:
    void connected(GUI::Widgets::DeviceInfo device, QVector<GUI::Widgets::ChannelConfig> channels);
    void disconnected();
    void nvbFirmwareVersionRead(QString firmwareVersion);
    void configurationChanged();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onDeviceTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onDeviceTreeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onChannelEnabledChanged(int state);
    void onBaudRateChanged(int index);
    void onLinRoleChanged(int index);
    void onRefreshClicked();
    void onConnectClicked();

private:
    void setupUi();
    void connectSignals();
    void retranslateUi();

    void enumerateDevices();
    void refreshDeviceList();
    void populateDeviceTree();
    void retranslateDeviceTree();
    void updateDeviceInfoLabel();
    void showDeviceChannels(const DeviceInfo& device);
    void updateChannelRowsState();
    void updateButtonStates();

    // Channel rows.
    QWidget* buildChannelRow(const ChannelConfig& channel, int index);
    void keepRowTextsWhole();
    void clearChannelRows();
    void onCustomTimingToggled(int index, bool checked);
    void onDataBaudRateChanged(int index);
    void onRxFilterEdited(int index);
    void updateChannelTiming(int index);
    void showTimingSummaries(int index);
    void retranslateChannelRow(int index);
    void validateRxFilterField(int index);
    // Connect failed after the driver was created: a driver the page still holds is closed and
    // the page returns to not connected; one the main window took stays connected.
    void abandonFailedConnect();
    // Back to not connected; `announce` logs it and emits disconnected().
    void resetToDisconnected(bool announce);
    // The channel at a row's index, or null when the index lies outside the rows or channels.
    ChannelConfig* channelAt(int index);
    // The channel of a row widget that carries its index in the "channelIndex" property.
    ChannelConfig* channelOfSender(QObject* sender, int* index = nullptr);

    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QGroupBox* m_channelGroup = nullptr;
    QVBoxLayout* m_channelRowsLayout = nullptr;
    QLabel* m_infoLabel = nullptr;
    QVector<QWidget*> m_channelRowWidgets;
    QVector<ChannelRowWidgets> m_channelRows;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_disconnectButton = nullptr;
    DevicesByVendor m_devicesByVendor;
    DeviceInfo m_selectedDevice;
    QMap<QString, DeviceDetails> m_deviceDetails;
    bool m_isConnected = false;
    QString m_connectedDeviceId;
    bool m_deviceListLoaded = false;
    std::unique_ptr<Drivers::HardwareInterface> m_activeDriver;
};

} // namespace GUI::Widgets
