#pragma once

#include "gui/util/TextFileSave.h"
#include "gui/widgets/SignalSeries.h"
#include "gui/widgets/RxSignalFeed.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

class SignalPlot;

// The Graph view of the Signals page: keeps the newest values of every decoded signal as time
// series and plots those the signal watch marks, with cursors, zoom, pan, one Y scale per signal
// on request and CSV and PNG export.
//
// Threads: the event-bus handler runs on the publishing thread; it reads only the paused flag and
// reaches the panel through a delivery guard (never the panel itself), which the destructor
// detaches before it unsubscribes. Values cross to the GUI thread in the feed's batches and are
// emitted as `decoded` there. Everything else is GUI thread only.
class SignalGraphPanel : public QWidget {
    Q_OBJECT

public:
    explicit SignalGraphPanel(QWidget* parent = nullptr);
    ~SignalGraphPanel() override;

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_feed.eventBus(); }

    const QMap<QString, SignalSeries>& series() const { return m_series; }
    const QSet<QString>& plotted() const { return m_plotted; }
    SignalPlot* plot() const { return m_plot; }
    void setSaveFileChooser(Util::SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // Seconds that stamp each arriving value; the panel's own elapsed-time clock unless a test
    // or benchmark sets another.
    void setTimeSource(std::function<double()> seconds) { m_seconds = std::move(seconds); }

signals:
    void decoded(const QString& message, const QString& signal, double value, const QString& channel);

public slots:
    void setPlotted(const QString& key, bool on);
    void setHighlight(const QString& key);
    // Write through a temporary file: false, with the old file kept, when any write fails.
    bool exportCsv(const QString& path);
    bool exportPng(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onDecoded(const QString& message, const QString& signal, double value, const QString& channel);
    void onClear();
    void onPauseToggled(bool paused);
    void onNormalizeToggled(bool on);
    void onExportCsv();
    void onExportPng();

private:
    void setupUi();
    void retranslateUi();
    void updateCountLabel();

    std::atomic<bool> m_paused{false};
    QElapsedTimer m_clock;
    std::function<double()> m_seconds;
    QMap<QString, SignalSeries> m_series;
    QSet<QString> m_plotted;
    SignalPlot* m_plot = nullptr;
    QCheckBox* m_pauseBox = nullptr;
    QCheckBox* m_normalizeBox = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_liveButton = nullptr;
    QPushButton* m_csvButton = nullptr;
    QPushButton* m_pngButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QTimer* m_repaintTimer = nullptr;
    Util::SaveFileChooser m_chooseSaveFile = Util::systemSaveFileChooser();
    const RxSignalFeed::Names* m_feedNames = nullptr; // those of the value the feed delivers now
    // The time that stamps the values of the feed's current run, read at its first value.
    double m_feedStamp = 0.0;
    bool m_feedStampValid = false;
    // The series of each of the feed's signal numbers once seen (null before): a value finds its
    // series without a look-up by key. Nodes of the store stay where they are until it is
    // cleared or, when a copy shares it, made its own again; both empty this list.
    std::vector<SignalSeries*> m_seriesByNumber;
    RxSignalFeed m_feed; // after the paused flag it reads
};

} // namespace GUI::Widgets
