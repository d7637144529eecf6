#pragma once

// Message (and its database headers) name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#pragma pop_macro("signals")
#include "core/hardware/HardwareSession.h"
#include "core/projects/ProjectSectionRecords.h"

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QShowEvent;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QVBoxLayout;


namespace Core::Models {
class Project;
}
namespace Drivers {
class BaseMessage;
}
namespace Core::Hardware {
class HardwareHub;
}
namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

class AutorespPanel;
class CyclicPcSender;
class LinSchedulePanel;
class SequencePanel;
class TxSignalEditor;

// One row's part in cyclic sending: timed by a PC timer or handed to a device periodic slot.
struct CyclicRun {
    QTimer* timer = nullptr;
    int row = 0;
    int sent = 0;
    int limit = 0;  // 0: no limit
    int deviceSlot = -1;
    uint8_t deviceChannel = 0;
    int sentAtHandOver = 0;
    int periodMs = 0;
    bool finished = false;
    int pcEntry = -1;  // entry on the PC sender thread; -1: none
};

// The Transmit page: a single-message form, the transmit list with its signal editor, one-shot
// and cyclic sending (device slots first, PC timers otherwise), database pickers and list files.
// It never touches a driver: every frame leaves through messageSendRequested, device slots through
// the hub; sequences send through the window's functions from their own thread, and the LIN
// schedule tab has the device run a table as master, the Auto Response tab has it answer frames by
// itself. GUI thread only.
class MessageSenderWidget : public QWidget {
    Q_OBJECT

public:
    explicit MessageSenderWidget(QWidget* parent = nullptr);
    ~MessageSenderWidget() override;

    void setHardwareConnected(bool connected);
    void setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> hub);
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    void setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& list);
    // Numbers of the LIN channels in the slave role.
    void setLinChannelRoles(const QSet<int>& slaveChannels);
    void setProject(Core::Models::Project* project);

    void setMessages(const QVector<Core::Models::TransmitMessageConfig>& configs);
    QVector<Core::Models::TransmitMessageConfig> messages() const;
    // The selected list rows in ascending order; all rows when none is selected.
    QVector<Core::Models::TransmitMessageConfig> selectedMessages() const;
    void setSequence(const QVector<Core::Models::SequenceStep>& steps, int loops);
    QVector<Core::Models::SequenceStep> sequence() const;
    int sequenceLoops() const;
    void setLinSchedule(const QString& key);
    QString linSchedule() const;
    void setAutoResponseRules(const QVector<Core::Models::AutoResponseRule>& rules);
    QVector<Core::Models::AutoResponseRule> autoResponseRules() const;

    using ConvertFunction = std::function<std::shared_ptr<Drivers::BaseMessage>(const Core::Bus::Message&)>;
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    void setSequenceSender(ConvertFunction convert, SendFunction send);

    void stopCyclic();
    // Ends a running sequence ("Stopped: sent %n frame(s)") and joins its sender thread.
    void stopSequence();

    // File choosers of the list file commands; tests put answers of their own in their place.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                              const QString& filter)>;
    void setFileChoosers(FileChooser open, FileChooser save);

    // What the page holds, for the window and for tests.
    Core::Models::Project* project() const { return m_project; }
    const std::shared_ptr<Core::Hardware::HardwareHub>& hardwareHub() const { return hub; }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    const SendFunction& sendFunction() const { return m_send; }
    bool hardwareConnected() const { return hardwareConnectedFlag; }
    const QVector<Core::Hardware::ChannelRef>& availableChannels() const { return channels; }
    const QSet<int>& linSlaveChannels() const { return linSlaveChannelSet; }
    const std::vector<Core::Bus::Message>& rowMessages() const { return rows; }
    const std::vector<CyclicRun>& cyclicRuns() const { return runs; }
    bool isCyclicRunning() const { return cyclicRunning; }
    int stopCyclicCount() const { return m_stopCyclicCount; }
    int stopSequenceCount() const { return m_stopSequenceCount; }
    const QSet<QString>& absentSlaves() const { return absentSlaveNodes; }

    // Binds the signal editor to the selected row (also after rebuilds, project changes, show).
    void updateSignalEditor();

signals:
    void messagesChanged();
    void messageSendRequested(Core::Bus::Message message);
    void cyclicSendingStateChanged(bool running);
    // The user added, removed or edited a rule on the Auto Response tab.
    void autoResponseRulesChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onSendOnceClicked();
    void onAddMessageClicked();
    void onRemoveMessageClicked();
    void onClearMessagesClicked();
    void onLoadMessagesClicked();
    void onSaveMessagesClicked();
    void onSendAllClicked();
    void onStartCyclicClicked();
    void onStopCyclicClicked();
    void onDataLengthChanged();
    void onExtendedFrameToggled(bool checked);
    void onRtrToggled(bool checked);
    void onFdFrameToggled(bool checked);
    void onMessageTableItemChanged(QTableWidgetItem* item);
    void onSelectFromDbcClicked();
    void onAddFromDbcClicked();
    void onAddFromLdfClicked();

private:
    // Construction and texts.
    void setupUi();
    void retranslateUi();
    void refreshChannelCombo();

    // The transmit list.
    void setupListDelegates();
    void rebuildTable();
    void rebuildTableKeepingChecks();
    QVector<bool> cyclicChecks() const;
    void restoreCyclicChecks(const QVector<bool>& checks);
    bool isRowChecked(int row) const;
    void setSentCell(int row, int sent);
    bool applyCellEdit(int row, int column, const QString& text, QTableWidgetItem* item);
    // Stops cyclic sending before rows are removed or replaced: runs point at row positions.
    void stopCyclicForRowChange();

    // The single-message form.
    Core::Bus::Message buildMessageFromForm();
    bool formData(std::vector<uint8_t>& bytes);
    void updateFormForChannel();
    void updatePickerButtons();
    bool isLinChannelSelected() const;
    bool isSlaveLinChannelSelected() const;
    bool hasEnabledRows() const;
    void applySlaveNodeChecks(const QList<QCheckBox*>& boxes);
    void emitSend(const Core::Bus::Message& message);

    // The LIN schedule tab: the open LIN channel numbers, and the data the list publishes.
    QVector<int> linChannelNumbers() const;
    bool linRowData(int channelIndex, uint8_t id, std::vector<uint8_t>* out) const;

    // Cyclic sending.
    void startCyclic(int defaultPeriodMs);
    void startRun(int runIndex, int periodMs);
    bool tryDeviceTiming(CyclicRun& run, int periodMs);
    void onCyclicTimer(int runIndex);
    void pollDeviceRuns();
    void finishIfAllDone();
    void releaseRun(CyclicRun& run);
    void onRunRowEdited(int row, int column);
    void onSignalEditorDataEdited(const std::vector<uint8_t>& data);
    void setCyclicStatus(const QString& text, const QString& cssClass);
    int periodicSlotCount() const;
    bool startOnPcSender(CyclicRun& run, int periodMs);
    void updatePcFrame(const CyclicRun& run);
    void refreshPcRuns();

    // Pickers.
    void selectDbcMessageIntoForm();
    struct DbcPick {
        uint32_t id = 0;
        bool extended = false;
        int dlc = 0;
        QString name;
        bool fd = false;
        bool brs = false;
    };
    bool selectDbcMessage(DbcPick& pick);
    void selectLdfFrameIntoForm();
    QTableWidget* buildDbcMessageTable(QDialog* dialog, bool multiSelect);
    void addPickerButtons(QDialog* dialog, QBoxLayout* layout);
    std::function<void()> addSlaveNodeGroup(QDialog* dialog, QBoxLayout* layout);
    int pickerTargetChannel(const QString& bus) const;
    void appendPickedRows(std::vector<Core::Bus::Message> added, const QString& summary);

    // Form widgets.
    QVBoxLayout* mainLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* singleMessageTab = nullptr;
    QGroupBox* messageConfigGroup = nullptr;
    QGridLayout* messageConfigLayout = nullptr;
    QLabel* canIdLabel = nullptr;
    QSpinBox* canIdSpinBox = nullptr;
    QCheckBox* extendedFrameCheckBox = nullptr;
    QLabel* messageTypeLabel = nullptr;
    QCheckBox* rtrCheckBox = nullptr;
    QCheckBox* fdFrameCheckBox = nullptr;
    QCheckBox* brsCheckBox = nullptr;
    QLabel* dataLengthLabel = nullptr;
    QSpinBox* dataLengthSpinBox = nullptr;
    QLabel* dataLengthHintLabel = nullptr;
    QLabel* dataLabel = nullptr;
    QLineEdit* dataLineEdit = nullptr;
    QPushButton* sendOnceButton = nullptr;
    QLabel* statusLabel = nullptr;
    QWidget* messageListTab = nullptr;
    QVBoxLayout* messageListLayout = nullptr;
    QHBoxLayout* messageListButtonLayout = nullptr;
    QPushButton* addMessageButton = nullptr;
    QPushButton* removeMessageButton = nullptr;
    QPushButton* clearMessagesButton = nullptr;
    QPushButton* loadMessagesButton = nullptr;
    QPushButton* saveMessagesButton = nullptr;
    QPushButton* sendAllButton = nullptr;
    QLabel* countLabel = nullptr;
    QSpinBox* countSpinBox = nullptr;
    QPushButton* startCyclicButton = nullptr;
    QPushButton* stopCyclicButton = nullptr;
    QLabel* cyclicStatusLabel = nullptr;
    QTableWidget* messageTableWidget = nullptr;
    SequencePanel* sequencePanel = nullptr;
    LinSchedulePanel* linSchedulePanel = nullptr;
    AutorespPanel* autorespPanel = nullptr;

    TxSignalEditor* signalEditor = nullptr;
    int editorRow = -1;
    QString editorSignature;
    QPushButton* selectFromDbButton = nullptr;
    QPushButton* addFromDbcButton = nullptr;
    QPushButton* addFromLdfButton = nullptr;
    QLabel* channelLabel = nullptr;
    Core::Models::Project* m_project = nullptr;
    QComboBox* channelCombo = nullptr;
    QVector<Core::Hardware::ChannelRef> channels;
    QSet<int> linSlaveChannelSet;
    QSet<QString> absentSlaveNodes;
    QLabel* linRoleHint = nullptr;
    std::vector<Core::Bus::Message> rows;
    int stallRecoveryBaseline = 0;
    QTimer* devicePollTimer = nullptr;
    int pollCursor = 0;
    std::vector<CyclicRun> runs;
    std::shared_ptr<Core::Hardware::HardwareHub> hub;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    bool cyclicRunning = false;
    bool hardwareConnectedFlag = false;
    bool suppressItemChanged = false;

    // PC-timed runs go to one sender thread when the window gave a way to send from a thread.
    std::unique_ptr<CyclicPcSender> pcSender;
    // While startCyclic starts its runs: the moment sending was started, from which every PC run
    // counts its due times. Otherwise unset, and a run restarted later counts from its own start.
    std::chrono::steady_clock::time_point pcRunsFrom{};
    QTimer* pcRefreshTimer = nullptr;
    ConvertFunction m_convert;
    SendFunction m_send;
    FileChooser m_openFile;
    FileChooser m_saveFile;
    int m_stopCyclicCount = 0;
    int m_stopSequenceCount = 0;
};

} // namespace GUI::Widgets
