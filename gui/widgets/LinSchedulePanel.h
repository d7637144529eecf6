#pragma once

#include "gui/widgets/LinScheduleSlots.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace Core::Models {
class Project;
}
namespace Core::Hardware {
class HardwareHub;
}
namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// The LIN Schedule tab of the Transmit page: one schedule table of the project's LDF files, run
// by the bus interface itself as LIN master on one master channel. The page loads the table and
// the master's response data into the device through the hub and reads its counters once a
// second; the device does all the timing. GUI thread only.
class LinSchedulePanel : public QWidget {
    Q_OBJECT

public:
    explicit LinSchedulePanel(QWidget* parent = nullptr);
    ~LinSchedulePanel() override;

    void setProject(Core::Models::Project* project);
    void setLinChannels(const QVector<int>& linChannels, const QSet<int>& slaveChannels);
    void setLinSchedule(const QString& key);
    QString linSchedule() const;
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    void refreshTables();
    void setHardwareConnected(bool connected);
    void setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> hub);
    void setLinDataProvider(LinDataProvider provider);

    // Why the table cannot be started now; empty when it can.
    QString blockReason() const;
    // Sends changed response data of master-published slots to the device while running.
    void republishData();

    bool isRunning() const { return running; }
    const QVector<LinScheduleSlot>& slotList() const { return m_slots; }

signals:
    void selectionChanged();
    void customConfigChanged();
    void linFrameReceived(int channel0, int id, QByteArray data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslate();
    void onScheduleChanged();
    LinScheduleBuild buildSlots() const;
    void fillSlotTable();
    void fitSlotColumns();
    int channelIndex() const;
    int deviceCapacity() const;
    void updateState();
    bool applyToDevice(bool start);
    std::vector<uint8_t> publisherData(const LinScheduleSlot& slot) const;
    void onStartClicked();
    void onStopClicked();
    void onStatsTimer();
    void adoptBuild(const LinScheduleBuild& build);

    std::shared_ptr<Core::Hardware::HardwareHub> hub;
    Core::Models::Project* project = nullptr;
    LinDataProvider linDataProvider;
    QVector<int> linChannels;
    QSet<int> slaveChannels;
    QVector<LinScheduleSlot> m_slots;
    int skippedNotFound = 0;
    int skippedUnsupported = 0;
    QString pendingKey;
    QString runningKey;
    bool connected = false;
    bool running = false;
    QTimer* statsTimer = nullptr;
    QElapsedTimer loadTime;

    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* toolbarLayout = nullptr;
    QLabel* lblSchedule = nullptr;
    QComboBox* cmbSchedule = nullptr;
    QLabel* lblChannel = nullptr;
    QComboBox* cmbChannel = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QHBoxLayout* customRowLayout = nullptr;
    QLabel* lblCustom = nullptr;
    QPushButton* btnNewTable = nullptr;
    QPushButton* btnCopyTable = nullptr;
    QPushButton* btnEditTable = nullptr;
    QPushButton* btnDeleteTable = nullptr;
    QLabel* lblStatus = nullptr;
    QTableWidget* tblSlots = nullptr;
    QGroupBox* grpRules = nullptr;
    QVBoxLayout* rulesLayout = nullptr;
    QTableWidget* tblRules = nullptr;
    QHBoxLayout* rulesButtonLayout = nullptr;
    QPushButton* btnAddRule = nullptr;
    QPushButton* btnEditRule = nullptr;
    QPushButton* btnDeleteRule = nullptr;
};

} // namespace GUI::Widgets
