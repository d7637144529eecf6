#pragma once

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/replay/ReplayEngine.h"
#include "core/replay/ReplayLog.h"
#pragma pop_macro("signals")
#include "core/hardware/HardwareSession.h"
#include "gui/util/BackgroundRead.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableView;
class QTimer;

namespace Drivers {
class BaseMessage;
}
namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// The loaded frames as a table: time, channel, identifier and data; breakpoint rows are red. The
// page owns the frames and the breakpoints and resets the model around every change.
class ReplayFrameModel : public QAbstractTableModel {
public:
    ReplayFrameModel(const std::vector<Core::Services::ReplayFrame>* frames, const QSet<int>* breakpoints,
                     QObject* parent);
    ~ReplayFrameModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHeaders(const QStringList& headers);
    void reset();
    void rowChanged(int row);

private:
    const std::vector<Core::Services::ReplayFrame>* m_frames;
    const QSet<int>* m_breakpoints;
    QStringList m_headers;
};

// The Replay page: loads an ASC, BLF or TRC log and replays it, either into the workspace (each
// frame published as a received frame on the GUI thread, paced by a single-shot timer) or onto
// the bus through the replay sender thread and the window's send callback.
//
// Threads: everything here runs on the GUI thread. During a send-to-bus run the sender thread
// reads the frame list in place, so the list changes only while no run is active (loading stops
// the sender first) and the loaded frames are never written: a published frame is a copy.
class ReplayPanel : public QWidget {
    Q_OBJECT

public:
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    // Nanoseconds on a monotonic clock; a test hands in its own to make pacing deterministic.
    using Clock = std::function<qint64()>;

    explicit ReplayPanel(QWidget* parent = nullptr, Clock clock = Clock());
    ~ReplayPanel() override;

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus) { m_eventBus = std::move(bus); }
    void setSendFunction(SendFunction send) { m_send = std::move(send); }
    // How many frames the transmit queue has dropped so far, read at the start and during a run.
    void setDroppedFrameCounter(std::function<uint64_t()> counter) { m_droppedCounter = std::move(counter); }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    const SendFunction& sendFunction() const { return m_send; }

    void setOpenCanChannels(const QVector<Core::Hardware::ChannelRef>& channels);
    const QVector<int>& openCanChannels() const { return m_openCanChannels; }
    void abortSendToBus(const QString& reason);
    // Ends a replay of either kind, as Stop does.
    void stopReplay() { onStop(); }

    const std::vector<Core::Services::ReplayFrame>& frames() const { return m_log.frames; }
    const QString& filePath() const { return m_filePath; }
    int position() const { return m_position; }
    bool isPlaying() const { return m_playing; }
    const QSet<int>& breakpoints() const { return m_breakpoints; }
    const Core::Services::ReplaySendFilter& sendFilter() const { return m_sendFilter; }
    QString statusText() const;

    // Frame i's due time in milliseconds after the pacing clock's restart (64 bits: long logs at a
    // fixed delay outgrow an int).
    qint64 dueTimeMs(int index) const;

signals:
    // The steady-clock instant, in nanoseconds, that the log's time 0 corresponds to.
    void fileTimeZeroChanged(qlonglong steadyNs);

public slots:
    // Reads the file and loads it; the number of frames loaded, 0 when the loaded log stays.
    int loadReplayFile(const QString& path);
    // The same, with the file read on a thread of its own: the page shows that it loads and the
    // window stays responsive while a long log is read. (The Open Log button does this.)
    void loadReplayFileInBackground(const QString& path);

private slots:
    void onOpen();
    void onPlay();
    void onPause();
    void onStop();
    void onStep();
    void onRowDoubleClicked(int row, int col);
    void onSeek(int index);
    void onTick();
    void onExportSignals();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void applyLoadedFile(const QString& path);
    void rebuildChannelMap();
    bool applySendFilter();
    void updateSendControls();
    void updateStatus();
    double speedFactor() const;
    void restartPacingClock();
    qint64 pacingElapsedNs() const;
    void anchorFileTime();
    void publishFrame(int index);
    bool sendFrameToBus(int index);
    void startSendToBus();
    void stopSender();
    // The counts of a run to the bus, from 0: a run from the start, or another log loaded.
    void clearRunCounts();
    void pollSender();
    void onPacingChanged();
    void selectRow(int row);
    int droppedSinceRunStart() const;

    Clock m_clock;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    Core::Services::ReplayLog m_log;
    QString m_filePath;
    int m_position = 0;
    bool m_playing = false;
    QSet<int> m_breakpoints;
    bool m_firstAfterPlay = false;
    QTimer* m_pacingTimer = nullptr;
    qint64 m_pacingStartNs = 0;
    QElapsedTimer m_refreshClock;
    int m_pacingStartIndex = 0;
    qint64 m_timeOffsetNs = 0;
    bool m_anchored = false;
    bool m_loopRestartPending = false;
    SendFunction m_send;
    std::function<uint64_t()> m_droppedCounter;
    uint64_t m_droppedAtRunStart = 0;
    int m_dropped = 0;
    QVector<int> m_openCanChannels;
    std::map<int, int> m_channelChoices;
    Core::Services::ReplaySendFilter m_sendFilter;
    int m_sent = 0;
    int m_skipped = 0;
    QString m_statusMessage;
    Core::Services::ReplayEngine m_sender;
    QTimer* m_pollTimer = nullptr;

    // Reads a chosen file while the page goes on; joined before the page goes.
    Util::BackgroundRead m_loader {this};
    QString m_loadingName; // the file it reads
    int applyRead(const QString& path, Core::Services::ReplayLog read);

    QPushButton* m_openButton = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stepButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QCheckBox* m_loop = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_speedLabel = nullptr;
    QComboBox* m_speed = nullptr;
    QCheckBox* m_fixed = nullptr;
    QSpinBox* m_fixedMs = nullptr;
    QLabel* m_status = nullptr;
    QSlider* m_seek = nullptr;
    QCheckBox* m_sendToBus = nullptr;
    QCheckBox* m_skipTx = nullptr;
    QLabel* m_idsLabel = nullptr;
    QComboBox* m_idMode = nullptr;
    QLineEdit* m_idList = nullptr;
    QWidget* m_channelRow = nullptr;
    QLabel* m_channelsLabel = nullptr;
    QLabel* m_sendWarn = nullptr;
    QTableView* m_table = nullptr;
    ReplayFrameModel* m_model = nullptr;
};

} // namespace GUI::Widgets
