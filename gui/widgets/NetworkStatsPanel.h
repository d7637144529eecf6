#pragma once

#include "gui/util/TextFileSave.h"
#include "gui/widgets/SignalBatchRelay.h"
#include "gui/widgets/SignalSeries.h"
#include "infrastructure/events/DeliveryGuard.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QThread;
class QTimer;

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

struct ChannelStats {
    uint64_t received = 0;
    uint64_t sent = 0;
    uint64_t errors = 0;
    uint64_t receivedAtLastRefresh = 0;
    uint64_t sentAtLastRefresh = 0;
    double busBits = 0.0; // since the previous refresh
    int row = -1;
};

struct MessageStats {
    QString channel;
    uint32_t id = 0;
    bool extended = false;
    uint64_t count = 0;
    int dlc = 0;
    int64_t lastTimeUs = -1; // frame time stamp
    int64_t lastSeenUs = -1; // steady clock when counted
    double gapSumMs = 0.0;
    uint64_t gapCount = 0;
    double minGapMs = -1.0;
    double maxGapMs = 0.0;
    uint64_t countAtLastRefresh = 0;
    bool rxSeen = false;
    int row = -1;
};

// Bits a CAN frame of `dlc` data bytes puts on the bus (stuff bits aside): 47 bits of frame
// around the data with a standard identifier, 67 with an extended one.
double canFrameBits(int dlc, bool extended);

// The key of one message row: channel, "#", the identifier in decimal, and "x" for an extended
// identifier, so that a standard and an extended frame of the same number stay apart.
QString messageStatsKey(const QString& channel, uint32_t id, bool extended);

// The network statistics page: per-channel frame counts, errors, rates and bus load, and
// per-message cycle times with an on-time status, refreshed once a second and exported as CSV.
//
// Threads: the receive handler runs on the publishing threads; it reads only the paused flag and
// reaches the page through a delivery guard that the destructor detaches before it
// unsubscribes. Frames from a driver thread cross to the GUI thread as small records in batches
// (one wake-up per batch, in order, channels as numbers), where `frameSeen` and `errorSeen` are
// emitted; a frame published on the GUI thread (a replay) is counted at once. All tables and
// counts are GUI thread only.
class NetworkStatsPanel : public QWidget {
    Q_OBJECT

public:
    using SteadyClock = std::function<qint64()>; // microseconds

    explicit NetworkStatsPanel(QWidget* parent = nullptr);
    ~NetworkStatsPanel() override;

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }

    // The clock "last seen" and the on-time status are measured with; the steady clock unless a
    // test sets its own.
    void setSteadyClock(SteadyClock clock) { m_nowUs = std::move(clock); }
    void setSaveFileChooser(Util::SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }

    QTableWidget* channelTable() const { return m_channelTable; }
    QTableWidget* messageTable() const { return m_messageTable; }

signals:
    void frameSeen(const QString& channel, uint id, int dlc, bool extended, bool isError, bool isTx, qlonglong tUs);
    void errorSeen(const QString& channel, int count);

public slots:
    // Writes both tables through a temporary file; false, with the old file kept, on any failure.
    bool exportCsv(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onFrameSeen(const QString& channel, uint id, int dlc, bool extended, bool isError, bool isTx, qlonglong tUs);
    void onErrorSeen(const QString& channel, int count);
    void onTick();
    void onClear();
    void onPauseToggled(bool paused);
    void onExport();

private:
    using Guard = Infrastructure::Events::DeliveryGuard<NetworkStatsPanel>;

    // What a bus handler hands over for one frame, or for the errors one error frame reports.
    struct FrameRecord {
        uint32_t id;
        uint32_t channel; // the relay's channel number
        qint64 tUs;
        int dlc;          // the error count for an error report
        bool errorReport;
        bool extended;
        bool isError;
        bool isTx;
    };

    // From a bus handler: counts the frame at once on the page's thread, else hands it over.
    void take(const std::string& bus, int channel, const FrameRecord& record);
    void runRecord(const FrameRecord& record);
    void emitRecord(const QString& channel, const FrameRecord& record);

    void setupUi();
    void retranslateUi();
    void refreshSummary();
    ChannelStats& channelRecord(const QString& channel);
    // Finds or creates a message's record and its row.
    MessageStats& messageRecord(const QString& channel, uint32_t id, bool extended);

    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::string m_rxHandlerId;
    std::atomic<bool> m_paused{false};
    BusChannels m_ownThreadChannels; // of frames published on the page's thread
    QHash<QString, MessageStats> m_messages;
    QHash<QString, ChannelStats> m_channels;
    uint64_t m_totalReceived = 0;
    uint64_t m_totalSent = 0;
    uint64_t m_totalErrors = 0;
    QTimer* m_refreshTimer = nullptr;

    QCheckBox* m_pauseBox = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_bitrateLabel = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_channelTable = nullptr;
    QTableWidget* m_messageTable = nullptr;

    SteadyClock m_nowUs;
    Util::SaveFileChooser m_chooseSaveFile = Util::systemSaveFileChooser();
    QThread* m_pageThread = nullptr;

    // Frames from other threads: channels numbered under the relay's lock, their texts by
    // number on the page's thread.
    BusChannels m_channelNumbers;
    std::vector<QString> m_numberedChannels;
    // While a handed-over frame is counted: its channel's number, so that the counting finds
    // the channel and the message records by number instead of by text.
    static constexpr uint32_t kNoRunChannel = 0xFFFFFFFFu;
    uint32_t m_runChannel = kNoRunChannel;
    std::vector<ChannelStats*> m_channelByNumber;
    std::unordered_map<uint64_t, MessageStats*> m_messageByNumber; // channel, extended flag, id
    BatchRelay<FrameRecord> m_relay;
    std::shared_ptr<Guard> m_guard;
};

} // namespace GUI::Widgets
