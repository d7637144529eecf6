#pragma once

#include "gui/widgets/RxSignalFeed.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// Running statistics of one watched signal. Values that are no finite number are left out.
struct WatchRowStats {
    double min = 0.0;
    double max = 0.0;
    double sum = 0.0;
    uint64_t count = 0;

    void add(double value);
};

// The Data view of the Signals page: one row per decoded signal (message and signal; the channel
// is not part of a row's identity) with its latest value and running minimum, maximum and
// average. The first eight signals are ticked for plotting as they appear.
//
// Threads: as the signal graph: the bus handler reads only the paused flag and reaches the watch
// through a delivery guard that the destructor detaches before it unsubscribes; values cross to
// the GUI thread in the feed's batches and are emitted as `decoded` there. Everything else is GUI
// thread only.
class SignalWatchPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPlottedAtStart = 8;
    static constexpr int kKeyRole = Qt::UserRole + 1;
    // How often values from a bus thread reach the rows' texts at most.
    static constexpr int kRowsShownEveryMs = 50;

    explicit SignalWatchPanel(QWidget* parent = nullptr);
    ~SignalWatchPanel() override;

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_feed.eventBus(); }

    QTableWidget* table() const { return m_table; }

signals:
    void decoded(const QString& message, const QString& signal, double value, const QString& channel);
    void plotToggled(const QString& key, bool on);
    void signalActivated(const QString& key);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onDecoded(const QString& message, const QString& signal, double value, const QString& channel);
    void onItemChanged(QTableWidgetItem* item);
    void onItemClicked(QTableWidgetItem* item);
    void onSearch();
    void onClear();
    void onPauseToggled(bool paused);

private:
    void setupUi();
    void retranslateUi();
    int ensureRow(const QString& key, const QString& message, const QString& signal, const QString& channel);
    // The row's Value, Min, Max and Avg texts and, with a search text, whether it is shown.
    void showRow(int row, double value, const WatchRowStats& stats);
    void showChangedRows();
    void onFeedBatchEnd();
    bool matchesSearch(const QString& message, const QString& signal) const;
    void updateCountLabel();

    std::atomic<bool> m_paused{false};
    QHash<QString, int> m_rowIndex;
    std::vector<WatchRowStats> m_rowStats; // per row
    // The row of each of the feed's signal numbers once seen (-1 before): a value finds its row
    // without a look-up by key.
    std::vector<int> m_rowByNumber;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_clearButton = nullptr;
    QCheckBox* m_pauseBox = nullptr;
    QLabel* m_countLabel = nullptr;

    // A batch from the feed changes the same rows many times over, and at full bus load batches
    // come every few milliseconds: the changed rows' texts are set once with their latest value,
    // at a batch's end when the last showing is kRowsShownEveryMs old, else when it is. Values
    // that arrive meanwhile, from the feed or not, wait with them.
    struct ChangedRow {
        int row;
        double value;
    };
    bool m_rowsWaiting = false; // values go to m_changedRows until they are shown
    const RxSignalFeed::Names* m_feedNames = nullptr; // those of the value the feed delivers now
    std::vector<ChangedRow> m_changedRows;
    std::vector<int> m_changedAt; // per row: its place in m_changedRows, or -1
    QElapsedTimer m_sinceRowsShown;
    QTimer* m_showRowsTimer = nullptr;

    RxSignalFeed m_feed; // after the paused flag it reads
};

} // namespace GUI::Widgets
