#pragma once

#include "core/projects/AutoResponseRule.h"

#include <QVector>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace Core::Hardware {
class HardwareHub;
}
namespace Drivers {
struct AutoResponseSlotConfig;
}

namespace GUI::Widgets {

// The text forms of a rule, apart from the widget so tables of cases can drive them.
namespace AutorespText {
// Zero-based device channel of "CAN3" and the like: all digits together, below 2 meaning 1.
int channelIndex(const QString& text);
bool parseId(const QString& text, bool extendedAllowed, uint32_t& id);
// Up to 8 one- or two-digit hex tokens; with wildcards, "XX" and "??" match any byte (mask 0x00).
bool parseBytes(const QString& text, bool wildcards, std::vector<uint8_t>& bytes, std::vector<uint8_t>* mask);
// The device record of a rule; false when one of its texts is not valid.
bool buildSlotConfig(const Core::Models::AutoResponseRule& rule, Drivers::AutoResponseSlotConfig& config);
} // namespace AutorespText

// Automatic responses: rules the bus interface applies by itself, answering a matching request
// frame with a response frame after a delay, without the PC. The page writes the enabled rules
// into the device's response slots through the hub and marks rules beyond the device's count.
// GUI thread only.
class AutorespPanel : public QWidget {
    Q_OBJECT

public:
    explicit AutorespPanel(QWidget* parent = nullptr);
    ~AutorespPanel() override;

    void setRules(const QVector<Core::Models::AutoResponseRule>& rules);
    QVector<Core::Models::AutoResponseRule> rules() const { return m_rules; }
    void setAvailableChannels(const QVector<int>& channels);
    void setHardwareConnected(bool connected);
    void setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> hub);

    void applyRules();
    void clearDeviceSlots();
    void rebuildTable();
    void updateState();

    bool isRunning() const { return running; }
    const QVector<int>& deviceSlots() const { return deviceSlot; }

signals:
    void rowsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    int deviceLimit() const;
    // The device's answer count and slowest answer of each installed rule, read every second.
    void refreshCounters();
    void showCounters(int row);
    void onStart();
    void onStop();
    void onAdd();
    void onRemove();
    void onClear();
    void onItemChanged(QTableWidgetItem* item);
    void onChooserChanged(int row, int column, int data);

    QVector<Core::Models::AutoResponseRule> m_rules;
    QVector<int> canChannels{1, 2};
    QVector<int> deviceSlot;
    QVector<int> rowCounter;
    QVector<int> rowDurationUs;
    std::shared_ptr<Core::Hardware::HardwareHub> hub;
    bool connected = false;
    bool running = false;
    bool updating = false;
    QTimer* pageTimer = nullptr;

    QTableWidget* table = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* clearButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* noSlotsHint = nullptr;
};

} // namespace GUI::Widgets
