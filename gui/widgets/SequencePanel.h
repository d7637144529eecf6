#pragma once

#include "core/hardware/HardwareSession.h"
#include "core/projects/SequenceStep.h"
#include "core/projects/TransmitMessageConfig.h"
#include "core/services/SequenceRunner.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QVBoxLayout;

namespace Core::Bus {
class Message;
}
namespace Drivers {
class BaseMessage;
}

namespace GUI::Widgets {

// Texts and flag rules of a step's row, apart from the widget so tables of cases can drive them.
namespace SequenceRows {
QStringList channelItems(const QVector<Core::Hardware::ChannelRef>& channels, const QString& current);
QStringList typeValues(const Core::Models::SequenceStep& step);
QString typeValueOf(const Core::Models::SequenceStep& step);
void applyTypeValue(Core::Models::SequenceStep& step, const QString& value);
QString formatId(uint32_t value);
// Bytes as two upper-case hex digits joined by blanks; false for a bad token or more than maxBytes.
bool normalizeData(const QString& text, int maxBytes, QString& normalized);
// The identifier limit of the step's bus and width, and whether `text` reads within it.
bool parseStepId(const Core::Models::SequenceStep& step, const QString& text, uint32_t& value);
bool isLinChannel(const QString& channel);
} // namespace SequenceRows

// The Sequence tab of the Transmit page: a table of steps sent one after another with waits,
// a number of rounds or until stopped. The frames leave on the runner's own thread; this page
// lives on the GUI thread and only polls the runner's counters (every 50 ms) while a run goes.
class SequencePanel : public QWidget {
    Q_OBJECT

public:
    using ConvertFunction = std::function<std::shared_ptr<Drivers::BaseMessage>(const Core::Bus::Message&)>;
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    using MessageListProvider = std::function<QVector<Core::Models::TransmitMessageConfig>()>;

    explicit SequencePanel(QWidget* parent = nullptr);
    ~SequencePanel() override;

    void setMessageListProvider(MessageListProvider provider);
    void setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& channels);
    void setHardwareConnected(bool connected);
    void setSequence(const QVector<Core::Models::SequenceStep>& steps, int loops);
    QVector<Core::Models::SequenceStep> sequence() const { return steps; }
    int loops() const;
    void stop();
    void setSequenceSender(ConvertFunction convert, SendFunction send);

    bool isRunning() const { return running; }
    QString statusText() const { return m_statusText; }
    int highlightedStep() const { return highlightedRow; }

signals:
    void sequenceChanged();
    void runningChanged(bool running);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void refreshTable();
    void fitComboColumns();
    void highlightRow(int row);
    void updateButtons();
    void scheduleRefresh(bool emitChange);
    int selectedRow() const;
    void selectRow(int row);
    void setStatus(const QString& text);

    void onCellChanged(QTableWidgetItem* item);
    void onChannelChanged(int row, QComboBox* combo);
    void onTypeChanged(int row, QComboBox* combo);
    void onAddStep();
    void onAddFromList();
    void onRemove();
    void onMove(int delta);
    void onClearAll();
    void onStart();
    void onProgress();
    void finishRun(const QString& text);

    QVector<Core::Models::SequenceStep> steps;
    QVector<Core::Hardware::ChannelRef> availableChannels;
    MessageListProvider messageListProvider;
    bool hardwareConnected = false;
    bool updating = false;
    bool running = false;
    QVector<Core::Models::SequenceStep> runSteps;
    Core::Services::SequenceRunner runner;
    ConvertFunction convertFunction;
    SendFunction sendFunction;
    QTimer* progressTimer = nullptr;
    int runStepCount = 0;
    int highlightedRow = -1;
    QString m_statusText;

    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* toolbarLayout = nullptr;
    QPushButton* seqAddButton = nullptr;
    QPushButton* seqAddFromListButton = nullptr;
    QPushButton* seqRemoveButton = nullptr;
    QPushButton* seqUpButton = nullptr;
    QPushButton* seqDownButton = nullptr;
    QPushButton* seqClearButton = nullptr;
    QLabel* seqHintLabel = nullptr;
    QTableWidget* seqTable = nullptr;
    QHBoxLayout* runLayout = nullptr;
    QLabel* seqLoopsLabel = nullptr;
    QSpinBox* seqLoopsSpin = nullptr;
    QPushButton* seqStartButton = nullptr;
    QPushButton* seqStopButton = nullptr;
    QLabel* seqStatusLabel = nullptr;
};

} // namespace GUI::Widgets
