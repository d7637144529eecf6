/*
 * Builds the Graph view and turns each value the receive feed delivers into a time-stamped point
 * of a series per signal. The feed's callback, on the GUI thread, parks the value's names in
 * m_feedNames and emits decoded, whose slot runs within the emit, so onDecoded reads them and a
 * numbered signal reaches its series through m_seriesByNumber. A timer repaints the plot five
 * times a second instead of on each value. The tool row switches the plot's modes, clears the
 * series, and exports the plotted series as CSV or the plot's picture as PNG.
 */
#include "gui/widgets/SignalGraphPanel.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/TextFileSave.h"
#include "gui/widgets/SignalPlot.h"

#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace GUI::Widgets {

// The second callback marks the stamp stale, so the next run of the feed reads the clock again.
SignalGraphPanel::SignalGraphPanel(QWidget* parent)
    : QWidget(parent),
      m_feed(
          this, m_paused,
          [this](const RxSignalFeed::Names& names, double value, const QString& channel) {
              // The names live only for this call, so the pointer is cleared after the emit; a
              // decoded emitted from elsewhere then finds it null and takes the key path.
              m_feedNames = &names;
              emit decoded(names.message, names.signal, value, channel);
              m_feedNames = nullptr;
          },
          [this] { m_feedStampValid = false; })
{
    setObjectName(QStringLiteral("signalGraphPanel"));
    // Without a time source set, stamps are seconds since construction.
    m_clock.start();
    setupUi();
    connect(this, &SignalGraphPanel::decoded, this, &SignalGraphPanel::onDecoded);
    m_repaintTimer = new QTimer(this);
    // 200 ms: five repaints a second however fast values come; onDecoded itself never calls
    // update.
    m_repaintTimer->setInterval(200);
    connect(m_repaintTimer, &QTimer::timeout, m_plot, qOverload<>(&QWidget::update));
    m_repaintTimer->start();
}

SignalGraphPanel::~SignalGraphPanel()
{
    m_feed.stop();
}

void SignalGraphPanel::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    m_feed.setEventBus(std::move(bus));
}

void SignalGraphPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout();
    m_pauseBox = new QCheckBox(this);
    m_pauseBox->setObjectName(QStringLiteral("sgPause"));
    m_normalizeBox = new QCheckBox(this);
    m_normalizeBox->setObjectName(QStringLiteral("sgNormalize"));
    m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(QStringLiteral("sgClearBtn"));
    m_liveButton = new QPushButton(this);
    m_liveButton->setObjectName(QStringLiteral("sgLiveBtn"));
    m_csvButton = new QPushButton(this);
    m_csvButton->setObjectName(QStringLiteral("sgExportCsvBtn"));
    m_pngButton = new QPushButton(this);
    m_pngButton->setObjectName(QStringLiteral("sgExportPngBtn"));
    m_countLabel = new QLabel(this);
    tools->addWidget(m_pauseBox);
    tools->addWidget(m_normalizeBox);
    tools->addWidget(m_liveButton);
    tools->addWidget(m_clearButton);
    tools->addWidget(m_csvButton);
    tools->addWidget(m_pngButton);
    tools->addStretch();
    tools->addWidget(m_countLabel);
    layout->addLayout(tools);
    m_plot = new SignalPlot(this);
    // The plot reads the panel's series and plotted set through these pointers, so changes show at
    // its next paint.
    m_plot->setSources(&m_series, &m_plotted);
    m_plot->setMinimumHeight(160);
    m_plot->setObjectName(QStringLiteral("sgPlot"));
    layout->addWidget(m_plot, 1);

    connect(m_pauseBox, &QCheckBox::toggled, this, &SignalGraphPanel::onPauseToggled);
    connect(m_normalizeBox, &QCheckBox::toggled, this, &SignalGraphPanel::onNormalizeToggled);
    connect(m_clearButton, &QPushButton::clicked, this, &SignalGraphPanel::onClear);
    connect(m_liveButton, &QPushButton::clicked, this, [this] {
        // Drops zoom or pan and follows the newest values again.
        m_plot->setLive(true);
        m_plot->update();
    });
    connect(m_csvButton, &QPushButton::clicked, this, &SignalGraphPanel::onExportCsv);
    connect(m_pngButton, &QPushButton::clicked, this, &SignalGraphPanel::onExportPng);
    retranslateUi();
}

void SignalGraphPanel::retranslateUi()
{
    m_pauseBox->setText(tr("Pause"));
    m_normalizeBox->setText(tr("Per-signal Y"));
    m_normalizeBox->setToolTip(tr("Independent Y axis: each signal scales to its own range (full height)"));
    m_clearButton->setText(tr("Clear"));
    m_liveButton->setText(tr("Live"));
    m_liveButton->setToolTip(tr("Back to live (after wheel-zoom or drag-pan, click here to resume live follow)"));
    m_csvButton->setText(tr("Export CSV…"));
    m_pngButton->setText(tr("Export PNG…"));
    updateCountLabel();
    m_plot->setTexts(tr("No signal data — connect / simulate / replay to plot"),
                     tr("Check signals in the Data view to plot"));
    m_plot->update();
}

void SignalGraphPanel::updateCountLabel()
{
    // The count is of stored series, plotted or not.
    m_countLabel->setText(tr("%n signal(s)", nullptr, m_series.size()));
}

void SignalGraphPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void SignalGraphPanel::onDecoded(const QString& message, const QString& signal, double value, const QString&)
{
    const RxSignalFeed::Names* fed = m_feedNames;
    // A run of the feed lasts a few milliseconds, far below what a pixel of the graph spans, and
    // at full load reading the clock for every value costs more than storing it.
    if (fed == nullptr || !m_feedStampValid) {
        // From the feed, the clock is read at the first value of a run and reused until the run
        // ends: 500 values in one run cost one read. Other callers read it per value and leave the
        // stamp stale.
        m_feedStamp = m_seconds ? m_seconds() : m_clock.elapsed() / 1000.0;
        m_feedStampValid = fed != nullptr;
    }
    const double t = m_feedStamp;
    const bool numbered = fed != nullptr && fed->number != RxSignalFeed::kUnnumbered;
    // A cached pointer may be written through only while no copy shares the map; otherwise the
    // whole cache goes and refills number by number below.
    if (numbered && fed->number < m_seriesByNumber.size() && m_seriesByNumber[fed->number] != nullptr) {
        if (m_series.isDetached()) {
            m_seriesByNumber[fed->number]->append(QPointF(t, value));
            return;
        }
        // A copy shares the store: the look-up below makes it the store's own again, elsewhere.
        m_seriesByNumber.clear();
    }
    // Values without feed names need their key built from message and signal.
    const QString key = fed != nullptr ? fed->key : signalKey(message, signal);
    auto it = m_series.find(key);
    if (it == m_series.end()) {
        SignalSeries fresh;
        fresh.colour = seriesColour(key);
        // A value with no signal name is labelled by its message.
        fresh.label = signal.isEmpty() ? message : signal;
        it = m_series.insert(key, fresh);
        updateCountLabel();
    }
    it->append(QPointF(t, value));
    if (numbered) {
        // New slots start null, so numbers not yet seen take the key path.
        if (fed->number >= m_seriesByNumber.size())
            m_seriesByNumber.resize(fed->number + 1, nullptr);
        m_seriesByNumber[fed->number] = &*it;
    }
}

void SignalGraphPanel::setPlotted(const QString& key, bool on)
{
    if (on)
        m_plotted.insert(key);
    else
        m_plotted.remove(key);
    m_plot->update();
}

void SignalGraphPanel::setHighlight(const QString& key)
{
    m_plot->setHighlightKey(key);
    m_plot->update();
}

void SignalGraphPanel::onNormalizeToggled(bool on)
{
    m_plot->setPerSignalY(on);
    m_plot->update();
}

void SignalGraphPanel::onPauseToggled(bool paused)
{
    m_paused.store(paused);
}

void SignalGraphPanel::onClear()
{
    // The cache goes first: its pointers lead into the map's nodes.
    m_seriesByNumber.clear();
    m_series.clear();
    updateCountLabel();
    m_plot->clearCursors();
    m_plot->update();
}

bool SignalGraphPanel::exportCsv(const QString& path)
{
    // Databases often give signals of different messages the same name (a counter, a checksum):
    // a series whose label another plotted series shares is named with its message, or the file
    // would hold two signals under one name.
    QHash<QString, int> labelUses;
    // Only plotted series count, so a name shared with an unplotted series stays plain.
    for (auto it = m_series.cbegin(); it != m_series.cend(); ++it) {
        if (m_plotted.contains(it.key()))
            ++labelUses[it->label];
    }
    return Util::saveTextFile(path, [this, &labelUses](QTextStream& out) {
        out << "signal,t_s,value\n";
        for (auto it = m_series.cbegin(); it != m_series.cend(); ++it) {
            if (!m_plotted.contains(it.key()))
                continue;
            const QString message = signalKeyMessage(it.key());
            // Two plotted series labelled Counter in messages A and B are written as A.Counter and
            // B.Counter; a label equal to its own message name stays as it is.
            const bool shared = labelUses.value(it->label) > 1 && it->label != message;
            const QString label = csvField(shared ? message + QLatin1Char('.') + it->label : it->label);
            for (const QPointF& p : it->points())
                out << label << ',' << QString::number(p.x(), 'f', 3) << ',' << QString::number(p.y(), 'g', 7) << '\n';
        }
    });
}

bool SignalGraphPanel::exportPng(const QString& path)
{
    if (m_plot == nullptr)
        return false;
    // Captures the plot as it stands now, zoom and cursors included.
    const QPixmap picture = m_plot->grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "PNG")) {
        // QSaveFile writes to a temporary file: cancelling or a failed commit leaves any existing
        // file untouched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void SignalGraphPanel::onExportCsv()
{
    const QString path = m_chooseSaveFile(this, tr("Export signal CSV"), QStringLiteral("signals.csv"),
                                            tr("CSV files (*.csv);;All files (*)"));
    // An empty path, as from a cancelled chooser, writes nothing and warns of nothing.
    if (path.isEmpty())
        return;
    // The warning covers both a failed open and a failed write.
    if (!exportCsv(path))
        Dialogs::MessageDialog::warning(this, tr("Export signal CSV"), tr("Could not write %1").arg(path));
}

void SignalGraphPanel::onExportPng()
{
    const QString path = m_chooseSaveFile(this, tr("Export graph PNG"), QStringLiteral("signal_graph.png"),
                                            tr("PNG images (*.png);;All files (*)"));
    if (path.isEmpty())
        return;
    if (!exportPng(path))
        Dialogs::MessageDialog::warning(this, tr("Export graph PNG"), tr("Could not write %1").arg(path));
}

} // namespace GUI::Widgets
