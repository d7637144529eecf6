// The Signals page: the signal graph's store, plot, cursors, zoom and exports, the signal watch's
// rows and statistics, and both views fed from a bus thread, also while the page is destroyed.

#include "core/hardware/RxSignalEvent.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageChurn.h"
#include "gui/support/SendFromThread.h"
#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalPlot.h"
#include "gui/widgets/SignalSeries.h"
#include "gui/widgets/SignalWatchPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/ModalAnswers.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using GUI::Widgets::SignalGraphPanel;
using GUI::Widgets::SignalPlot;
using GUI::Widgets::SignalSeries;
using GUI::Widgets::SignalsPanel;
using GUI::Widgets::SignalWatchPanel;
using Infrastructure::Events::EventBus;

namespace {

// Builds a decoded signal event on the "CAN" bus. Channels count from 0, so channel 0 shows as
// CAN1 and 1 as CAN2 in the tables below; frameId stays at its default unless a test sets it.
Core::Hardware::RxSignalEvent signalEvent(const std::string& message, const std::string& signal, double value,
                                          int channel = 0)
{
    Core::Hardware::RxSignalEvent e;
    e.bus = "CAN";
    e.channel = channel;
    e.messageName = message;
    e.signalName = signal;
    e.value = value;
    return e;
}

// Joins a file name onto the temporary folder with '/'. The name may hold subfolders that do not
// exist, which the failed-export test uses.
QString inFolder(const TestSupport::TemporaryFolder& folder, const char* name)
{
    return QString::fromStdString(folder.path()) + QLatin1Char('/') + QString::fromLatin1(name);
}

// Builds the same key the views store series and rows under.
QString key(const char* message, const char* signal)
{
    return GUI::Widgets::signalKey(QString::fromLatin1(message), QString::fromLatin1(signal));
}

// Mouse events with the left button held, as a user's press, move and release deliver them.
void mouse(QWidget* w, QEvent::Type type, int x, int y)
{
    // A move has no changed button, but the left button is held throughout; a release holds none,
    // so press, move and release look like a real drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), w->mapToGlobal(QPoint(x, y)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// One notch is 120. The wheel is turned at the given x and the vertical middle of the widget; a
// positive delta zooms in, as WheelZoomStopsAtItsLimits shows.
void wheel(QWidget* w, int x, int delta)
{
    const QPointF at(x, w->height() / 2);
    QWheelEvent event(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Scans every pixel and stops at the first whose red, green and blue each lie within the tolerance
// of the wanted colour.
bool hasColourNear(const QImage& image, const QColor& colour, int tolerance = 12)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// A graph on screen (offscreen) with values fed as the GUI thread's publisher feeds them.
struct Graph : TestSupport::GuiAppFirst {
    // Showing the panel and processing events gives the plot a real size before any value is fed
    // or painted.
    Graph()
    {
        panel.resize(900, 420);
        panel.show();
        QApplication::processEvents();
    }
    void value(const char* message, const char* signal, double v)
    {
        // Emitted on the GUI thread, so the graph takes the value at once, without an event loop
        // turn.
        emit panel.decoded(QString::fromLatin1(message), QString::fromLatin1(signal), v, QStringLiteral("CAN1"));
    }
    // repaint paints synchronously, so the plot's rectangle and cursors are up to date when the
    // next line reads them.
    void paint() { panel.plot()->repaint(); }

    SignalGraphPanel panel;
};

} // namespace

// The palette index is a fixed function of the key, so a signal keeps its colour across runs; the
// empty key gives 7, and the key of A and B gives index 4, which is green 92,184,92.
TEST(SignalSeries, PaletteIndexFollowsTheSpelledOutHash)
{
    struct Case {
        const char* message;
        const char* signal;
        int index;
    };
    const Case cases[] = {
        {"Engine", "RPM", 2}, {"Body", "Door", 3}, {"", "", 7}, {"A", "B", 4}, {"Motor", "Temp", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(GUI::Widgets::seriesPaletteIndex(key(c.message, c.signal)), c.index);
    }
    EXPECT_EQ(GUI::Widgets::seriesColour(key("A", "B")), QColor(92, 184, 92));
}

// Channels are numbered in the order first seen, each text made once; a receiver's copy of the
// texts by number is brought up to date with only the channels numbered since.
TEST(SignalSeries, BusChannelsAreNumberedOnceWithTheirTexts)
{
    // Channels are numbered by bus and channel together, not by text: ("CAN1", 0) and ("CAN", 10)
    // both read "CAN11" but get numbers 4 and 5.
    GUI::Widgets::BusChannels channels;
    std::vector<QString> receiver;
    const struct {
        const char* bus;
        int channel;
        uint32_t number;
        const char* text;
    } cases[] = {{"CAN", 0, 0, "CAN1"}, {"LIN", 0, 1, "LIN1"}, {"CAN", 1, 2, "CAN2"}, {"CAN", 0, 0, "CAN1"},
                 {"", 2, 3, "3"},       {"CAN1", 0, 4, "CAN11"}, {"CAN", 10, 5, "CAN11"}, {"LIN", 0, 1, "LIN1"}};
    // A repeated pair returns its old number. An empty bus shows only the one-based channel, so
    // ("", 2) is "3". isSharedWith proves each text is built once and handed out by reference.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bus) + std::to_string(c.channel));
        EXPECT_EQ(channels.number(c.bus, c.channel), c.number);
        EXPECT_EQ(channels.text(c.number), QString::fromLatin1(c.text));
        EXPECT_TRUE(channels.text(c.bus, c.channel).isSharedWith(channels.text(c.number)));
        // copyNewTexts only appends the texts numbered since the receiver's last copy, so after
        // eight calls the receiver holds the six distinct channels.
        channels.copyNewTexts(receiver);
        ASSERT_GT(receiver.size(), c.number);
        EXPECT_TRUE(receiver[c.number].isSharedWith(channels.text(c.number)));
    }
    EXPECT_EQ(receiver.size(), 6u);
}

TEST(SignalSeries, CsvFieldsQuoteOnlyWhatNeedsIt)
{
    // A field is quoted only when it holds a comma, a double quote or a line break, and inner
    // quotes are doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"Speed", "Speed"},
        {"Speed,kmh", "\"Speed,kmh\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::Widgets::csvField(QString::fromLatin1(c.first)), QString::fromLatin1(c.second));
}

TEST(SignalGraph, KeepsTheNewest4000ValuesOfASeries)
{
    Graph g;
    // 4001 values into a series capped at 4000 drop the first value, 0, so the series runs from 1
    // to 4000.
    for (int i = 0; i < 4001; ++i)
        g.value("Engine", "RPM", i);
    const SignalSeries& s = g.panel.series().value(key("Engine", "RPM"));
    ASSERT_EQ(s.points().size(), 4000);
    EXPECT_EQ(s.points().front().y(), 1.0);
    EXPECT_EQ(s.points().back().y(), 4000.0);
    EXPECT_EQ(s.colour, GUI::Widgets::seriesColour(key("Engine", "RPM")));

    TestSupport::TemporaryFolder folder;
    const QString path = inFolder(folder, "signals.csv");
    g.panel.setPlotted(key("Engine", "RPM"), true);
    ASSERT_TRUE(g.panel.exportCsv(path));
    // Exporting the one plotted series writes a header and one line per stored point.
    EXPECT_EQ(TestSupport::textFileLines(path).size(), 4001); // header and 4000 values
}

// A full series drops its oldest point with every new one, also across the moments it gives the
// dropped points' room back.
TEST(SignalSeries, KeepsTheNewestPointsInOrderThroughLongRuns)
{
    const int cap = SignalSeries::kMaxPoints;
    // The counts cover the cap and cap + cap/4 from both sides, plus several times the cap, to
    // check the oldest-dropped order before and after the series gives the room of dropped points
    // back.
    for (const int appended : {0, 1, cap - 1, cap, cap + 1, cap + cap / 4 - 1, cap + cap / 4, cap + cap / 4 + 1, 3 * cap + 7}) {
        SCOPED_TRACE(appended);
        SignalSeries series;
        for (int i = 0; i < appended; ++i)
            series.append(QPointF(i, -i));
        const GUI::Widgets::SeriesPoints points = series.points();
        ASSERT_EQ(points.size(), std::min(appended, cap));
        const int first = appended - points.size();
        bool inOrder = true;
        for (int i = 0; i < points.size(); ++i)
            inOrder = inOrder && points[i] == QPointF(first + i, -(first + i));
        EXPECT_TRUE(inOrder);
    }
}

TEST(SignalGraph, CsvHoldsThePlottedSeriesWithTheirLabelsQuoted)
{
    Graph g;
    g.value("Vehicle", "Speed,kmh", 12.5);
    g.value("Vehicle", "Speed,kmh", 1234567.89);
    g.value("Vehicle", "say \"hi\"", 0.1);
    g.value("Hidden", "NotPlotted", 7);
    // A signal with no name is labelled by its message; "Hidden" is never plotted, so it must not
    // appear in the file.
    g.value("Body", "", 3); // no signal name: the message labels the series
    g.value("Vehicle", "Odd", std::numeric_limits<double>::quiet_NaN());
    for (const char* s : {"Speed,kmh", "say \"hi\"", "Odd"})
        g.panel.setPlotted(key("Vehicle", s), true);
    g.panel.setPlotted(key("Body", ""), true);

    TestSupport::TemporaryFolder folder;
    const QString path = inFolder(folder, "signals.csv");
    ASSERT_TRUE(g.panel.exportCsv(path));
    const QStringList lines = TestSupport::textFileLines(path);
    // Five rows of data from four plotted series, plus the header.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "signal,t_s,value");
    // Series in key order: Body, then Vehicle's Odd, Speed,kmh and say "hi".
    const QRegularExpression time(QStringLiteral("^\\d+\\.\\d{3}$"));
    struct Row {
        const char* label;
        const char* value;
    };
    // 1234567.89 is written as "1234568" in the export's number format, and a NaN value is written
    // as "nan" instead of being dropped.
    const Row rows[] = {{"Body", "3"}, {"Odd", "nan"}, {"\"Speed,kmh\"", "12.5"}, {"\"Speed,kmh\"", "1234568"},
                        {"\"say \"\"hi\"\"\"", "0.1"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(lines[i + 1].toStdString());
        // A label may hold commas, so the row is split at its last two commas: everything before
        // them is the label, then a time with exactly three decimals, then the value.
        const int first = lines[i + 1].lastIndexOf(',', lines[i + 1].lastIndexOf(',') - 1);
        EXPECT_EQ(lines[i + 1].left(first), QString::fromLatin1(rows[i].label));
        const QStringList tail = lines[i + 1].mid(first + 1).split(',');
        ASSERT_EQ(tail.size(), 2);
        EXPECT_TRUE(time.match(tail[0]).hasMatch());
        EXPECT_EQ(tail[1], QString::fromLatin1(rows[i].value));
    }

    // Nothing plotted: the header alone.
    Graph empty;
    ASSERT_TRUE(empty.panel.exportCsv(path));
    EXPECT_EQ(TestSupport::textFileLines(path), QStringList{"signal,t_s,value"});
}

// Signals of different messages often share a name (counters, checksums): the file must still
// tell them apart, while a name only one plotted series has stays as it is.
TEST(SignalGraph, CsvNamesTheMessageOfSignalsThatShareAName)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> plotted; // message, signal
        QStringList labels;                                      // of the rows, in file order
    };
    // A prefix "Message." is added only when another plotted series has the same label. For
    // example, "Counter" with no signal name and Body's Counter collide, so only Body's row is
    // prefixed; the quoting then wraps the whole prefixed label.
    const Case cases[] = {
        {"both counters plotted", {{"Body", "Counter"}, {"Engine", "Counter"}, {"Engine", "Speed"}},
         {"Body.Counter", "Engine.Counter", "Speed"}},
        {"one of them plotted", {{"Engine", "Counter"}, {"Engine", "Speed"}}, {"Counter", "Speed"}},
        {"a message without a signal name", {{"Counter", ""}, {"Body", "Counter"}}, {"Body.Counter", "Counter"}},
        {"names with commas quoted whole", {{"A,B", "x"}, {"C", "x"}}, {"\"A,B.x\"", "C.x"}},
    };
    TestSupport::TemporaryFolder folder;
    const QString path = inFolder(folder, "signals.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        // Every message gets every signal name, so what ends up in the file depends only on which
        // series are plotted.
        for (const char* message : {"Body", "Engine", "Counter", "A,B", "C"}) {
            for (const char* signal : {"Counter", "Speed", "", "x"})
                g.value(message, signal, 1);
        }
        for (const auto& [message, signal] : c.plotted)
            g.panel.setPlotted(key(message, signal), true);
        ASSERT_TRUE(g.panel.exportCsv(path));
        QStringList labels;
        for (const QString& line : TestSupport::textFileLines(path).mid(1))
            labels << line.left(line.lastIndexOf(',', line.lastIndexOf(',') - 1));
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(SignalGraph, FailedExportsReturnFalseKeepTheOldFileAndTheButtonsSaySo)
{
    Graph g;
    g.value("Engine", "RPM", 1);
    g.panel.setPlotted(key("Engine", "RPM"), true);
    g.paint();
    TestSupport::TemporaryFolder folder;
    const QString missing = inFolder(folder, "no/such/folder/out.csv");
    // Paths inside folders that do not exist make both exports return false and leave no file
    // behind.
    EXPECT_FALSE(g.panel.exportCsv(missing));
    EXPECT_FALSE(g.panel.exportPng(inFolder(folder, "no/such/folder/out.png")));
    EXPECT_FALSE(QFile::exists(missing));

    // The chooser returns the bad path. Each export button then shows exactly one message naming
    // that path, which ModalAnswers closes with OK.
    g.panel.setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return missing; });
    for (const char* button : {"sgExportCsvBtn", "sgExportPngBtn"}) {
        SCOPED_TRACE(button);
        TestSupport::ModalAnswers answers({{QStringLiteral("messageButtonOk"), QString()}});
        g.panel.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_TRUE(answers.seen()[0].text.contains(missing));
    }
}

TEST(SignalGraph, PngShowsThePlotAtItsSizeInTheSeriesColour)
{
    Graph g;
    for (int i = 0; i < 50; ++i)
        g.value("Engine", "RPM", i % 7);
    g.panel.setPlotted(key("Engine", "RPM"), true);
    g.paint();
    TestSupport::TemporaryFolder folder;
    const QString path = inFolder(folder, "graph.png");
    ASSERT_TRUE(g.panel.exportPng(path));
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    // The PNG has the plot widget's own size, so nothing is scaled or cropped.
    EXPECT_EQ(image.size(), g.panel.plot()->size());
    EXPECT_TRUE(hasColourNear(image, GUI::Widgets::seriesColour(key("Engine", "RPM"))));
}

// A value that is no number must not wipe the scale: the line of the finite values is still drawn
// in both Y modes, and the value is kept in the series.
TEST(SignalGraph, NanAndInfinityStayStoredButOffTheScale)
{
    for (bool perSignal : {false, true}) {
        SCOPED_TRACE(perSignal);
        Graph g;
        const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
        for (int i = 0; i < 30; ++i)
            g.value("Engine", "RPM", i % 5 == 0 ? odd[(i / 5) % 3] : i);
        g.panel.setPlotted(key("Engine", "RPM"), true);
        g.panel.findChild<QCheckBox*>("sgNormalize")->setChecked(perSignal);
        g.paint();
        EXPECT_EQ(g.panel.series().value(key("Engine", "RPM")).points().size(), 30);
        const QImage image = g.panel.plot()->grab().toImage();
        EXPECT_TRUE(hasColourNear(image, GUI::Widgets::seriesColour(key("Engine", "RPM"))));
        // The read-out takes a finite neighbour.
        mouse(g.panel.plot(), QEvent::MouseButtonPress, 60, 100);
        mouse(g.panel.plot(), QEvent::MouseButtonRelease, 60, 100);
        // A click lands a cursor even where a neighbouring value is not finite; the last paint
        // draws the read-out with that cursor.
        EXPECT_TRUE(g.panel.plot()->cursorASet());
        g.paint();
    }
}

TEST(SignalPlot, ClicksSetACursorsAndSmallMovesStillClick)
{
    Graph g;
    for (int i = 0; i < 20; ++i)
        g.value("Engine", "RPM", i);
    g.panel.setPlotted(key("Engine", "RPM"), true);
    SignalPlot* plot = g.panel.plot();
    g.paint();
    ASSERT_TRUE(plot->hasPlot());
    const QRectF r = plot->plotRect();
    const int y = static_cast<int>(r.center().y());
    // The reverse of the plot's time-to-x mapping, used to predict where a click puts a cursor.
    auto timeAt = [&](int x) { return plot->viewStart() + (x - r.left()) / r.width() * plot->viewSpan(); };
    auto click = [&](int x) {
        mouse(plot, QEvent::MouseButtonPress, x, y);
        mouse(plot, QEvent::MouseButtonRelease, x, y);
    };
    const int x1 = static_cast<int>(r.left() + 50), x2 = static_cast<int>(r.left() + 200),
              x3 = static_cast<int>(r.left() + 120);

    click(x1);
    EXPECT_TRUE(plot->cursorASet());
    EXPECT_FALSE(plot->cursorBSet());
    EXPECT_NEAR(plot->cursorA(), timeAt(x1), 1e-9);
    click(x2);
    EXPECT_TRUE(plot->cursorBSet());
    EXPECT_NEAR(plot->cursorB(), timeAt(x2), 1e-9);
    g.paint(); // the read-out with both cursors
    // A third click starts over: cursor A moves to the new point and cursor B is cleared.
    click(x3);
    EXPECT_TRUE(plot->cursorASet());
    EXPECT_FALSE(plot->cursorBSet());
    EXPECT_NEAR(plot->cursorA(), timeAt(x3), 1e-9);

    struct Drag {
        int dx;
        bool pans;
    };
    // A 3-pixel move still counts as a click that sets cursor A and stays live. A 4-pixel move
    // pans instead, leaving live mode, and sets no cursor.
    for (const Drag& d : {Drag{3, false}, Drag{-3, false}, Drag{4, true}, Drag{-4, true}}) {
        SCOPED_TRACE(d.dx);
        plot->clearCursors();
        plot->setLive(true);
        g.paint();
        const double startBefore = plot->viewStart();
        mouse(plot, QEvent::MouseButtonPress, x2, y);
        mouse(plot, QEvent::MouseMove, x2 + d.dx, y);
        mouse(plot, QEvent::MouseButtonRelease, x2 + d.dx, y);
        g.paint();
        EXPECT_EQ(plot->cursorASet(), !d.pans);
        EXPECT_EQ(plot->live(), !d.pans);
        if (d.pans) { // the data follows the pointer
            // Panning moves the view start by -dx/width of the span, so dragging right shows
            // earlier data.
            EXPECT_NEAR(plot->viewStart() - startBefore, -d.dx / r.width() * plot->viewSpan(), 1e-9);
        }
    }
}

TEST(SignalPlot, WheelZoomStopsAtItsLimits)
{
    Graph g;
    for (int i = 0; i < 20; ++i)
        g.value("Engine", "RPM", i);
    g.panel.setPlotted(key("Engine", "RPM"), true);
    SignalPlot* plot = g.panel.plot();
    g.paint();
    const int x = static_cast<int>(plot->plotRect().center().x());
    // 120 notches in at the centre stop at kMinSpanS, and zooming leaves live mode. 200 notches
    // out stop at kMaxSpanS; the live button then resumes following new data.
    for (int i = 0; i < 120; ++i) {
        wheel(plot, x, 120);
        g.paint();
    }
    EXPECT_FALSE(plot->live());
    EXPECT_NEAR(plot->viewSpan(), SignalPlot::kMinSpanS, 1e-9);
    for (int i = 0; i < 200; ++i) {
        wheel(plot, x, -120);
        g.paint();
    }
    EXPECT_NEAR(plot->viewSpan(), SignalPlot::kMaxSpanS, 1e-6);
    g.panel.findChild<QPushButton*>("sgLiveBtn")->click();
    EXPECT_TRUE(plot->live());
}

TEST(SignalGraph, ClearEmptiesTheStoreButKeepsWhatIsPlotted)
{
    Graph g;
    g.value("Engine", "RPM", 1);
    g.panel.setPlotted(key("Engine", "RPM"), true);
    g.paint();
    mouse(g.panel.plot(), QEvent::MouseButtonPress, 100, 100);
    mouse(g.panel.plot(), QEvent::MouseButtonRelease, 100, 100);
    // Clear empties the stored series and both cursors, but the set of plotted keys is kept, so
    // new values for those signals are drawn again without re-ticking them.
    g.panel.findChild<QPushButton*>("sgClearBtn")->click();
    EXPECT_TRUE(g.panel.series().isEmpty());
    EXPECT_FALSE(g.panel.plot()->cursorASet());
    EXPECT_TRUE(g.panel.plotted().contains(key("Engine", "RPM")));
}

namespace {

struct Watch : TestSupport::GuiAppFirst {
    Watch()
    {
        // Ticking a watch row plots or unplots that signal in the graph, as the page itself wires
        // them.
        QObject::connect(&panel, &SignalWatchPanel::plotToggled, &graph, &SignalGraphPanel::setPlotted);
    }
    void value(const char* message, const char* signal, double v, const char* channel = "CAN1")
    {
        emit panel.decoded(QString::fromLatin1(message), QString::fromLatin1(signal), v, QString::fromLatin1(channel));
    }
    QString cell(int row, int column) const { return panel.table()->item(row, column)->text(); }
    // Value, Channel, Min, Max and Avg of a row.
    QStringList figures(int row) const
    {
        QStringList texts;
        // Columns 2 to 6 of a row are the figures; column 1 is the signal's name and column 0 its
        // tick box.
        for (int column = 2; column <= 6; ++column)
            texts << cell(row, column);
        return texts;
    }

    SignalWatchPanel panel;
    SignalGraphPanel graph;
};

} // namespace

TEST(SignalWatch, RowsFromABusThreadTickTheFirstEightForPlotting)
{
    Watch w;
    auto bus = std::make_shared<EventBus>();
    w.panel.setEventBus(bus);
    w.graph.setEventBus(bus);
    // Nine signals from a foreign thread, alternating between channels 0 and 1; the rows appear
    // only after the GUI thread processes the queued values.
    std::thread publisher([&] {
        for (int i = 0; i < 9; ++i)
            bus->publish(signalEvent("Msg", "S" + std::to_string(i), i, i % 2));
    });
    publisher.join();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return w.panel.table()->rowCount() == 9; }));
    QTableWidget* table = w.panel.table();
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row);
        const QString k = key("Msg", QStringLiteral("S%1").arg(row).toLatin1().constData());
        EXPECT_EQ(table->item(row, 0)->data(SignalWatchPanel::kKeyRole).toString(), k);
        // Only the first eight rows start ticked and plotted; the ninth appears unticked. Each
        // name is drawn in its series colour.
        EXPECT_EQ(table->item(row, 0)->checkState(), row < 8 ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(w.graph.plotted().contains(k), row < 8);
        EXPECT_EQ(table->item(row, 3)->text(), row % 2 ? "CAN2" : "CAN1");
        EXPECT_EQ(table->item(row, 1)->foreground().color(), GUI::Widgets::seriesColour(k));
    }
    // The graph keeps a series for all nine signals, plotted or not; ticking and unticking rows
    // afterwards changes only what is plotted.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return w.graph.series().size() == 9; }));
    table->item(8, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w.graph.plotted().contains(key("Msg", "S8")));
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w.graph.plotted().contains(key("Msg", "S0")));
}

// Values from a bus thread cross in batches: every one reaches the statistics, the graph and the
// `decoded` signal in order, and each row shows the last value of its signal.
TEST(SignalWatch, ABurstFromABusThreadEndsWithEveryValueCounted)
{
    Watch w;
    auto bus = std::make_shared<EventBus>();
    w.panel.setEventBus(bus);
    w.graph.setEventBus(bus);
    QSignalSpy spy(&w.panel, &SignalWatchPanel::decoded);
    // 5000 rounds of three values. RPM runs from 1 to 5000, averaging 2500.5. Temp runs from −1 to
    // −5000 on channel 1, shown as CAN2. Door alternates 1 and 0, ending on 0 with an average of
    // 0.5.
    constexpr int kRounds = 5000;
    std::thread publisher([&] {
        for (int i = 1; i <= kRounds; ++i) {
            bus->publish(signalEvent("Engine", "RPM", i));
            bus->publish(signalEvent("Engine", "Temp", -i, 1));
            bus->publish(signalEvent("Body", "Door", i % 2));
        }
    });
    publisher.join();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return spy.count() == 3 * kRounds; }));
    ASSERT_EQ(w.panel.table()->rowCount(), 3);
    const QStringList rows[] = {{"RPM", "5000", "CAN1", "1", "5000", "2500.5"},
                                {"Temp", "-5000", "CAN2", "-5000", "-1", "-2500.5"},
                                {"Door", "0", "CAN1", "0", "1", "0.5"}};
    auto shown = [&](int row) { return QStringList(w.cell(row, 1)) + w.figures(row); };
    // The texts follow a few times a second.
    EXPECT_TRUE(TestSupport::processEventsUntil(
        [&] { return shown(0) == rows[0] && shown(1) == rows[1] && shown(2) == rows[2]; }));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(shown(row), rows[row]) << row;
    bool inOrder = true;
    // Every third emission is RPM, and its value must equal its round number, which proves the
    // batches kept their order.
    for (int i = 0; i < spy.count(); i += 3)
        inOrder = inOrder && spy.at(i).at(2).toDouble() == i / 3 + 1;
    EXPECT_TRUE(inOrder);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        return w.graph.series().value(key("Engine", "RPM")).points().size() == SignalSeries::kMaxPoints;
    }));
    // The graph holds kMaxPoints of RPM, ending with the last round's value.
    EXPECT_EQ(w.graph.series().value(key("Engine", "RPM")).points().back().y(), kRounds);

    // Rows still waiting to be shown go with a clear.
    std::thread(
        [&] {
            for (int i = 0; i < 100; ++i)
                bus->publish(signalEvent("Engine", "RPM", i));
        })
        .join();
    TestSupport::processEventsUntil([&] { return spy.count() == 3 * kRounds + 100; });
    w.panel.findChild<QPushButton*>("swClearBtn")->click();
    QTest::qWait(2 * SignalWatchPanel::kRowsShownEveryMs);
    EXPECT_EQ(w.panel.table()->rowCount(), 0);
}

// The feed numbers signals on the bus thread by frame identifier, message and signal name. Names
// that only a full comparison tells apart, messages sharing an identifier, one message under two
// identifiers and a multiplexed message whose frames carry different signals each reach their
// own row and series with every value; so do values after a clear and after a copy of the store.
TEST(SignalWatch, SignalsNumberedOnTheBusThreadKeepTheirOwnRowsAndSeries)
{
    struct Sent {
        uint32_t frameId;
        const char* message;
        const char* signal;
    };
    // One frame after the other; each round sends them all with value = round.
    const Sent frames[] = {
        {0x100, "Engine", "Speed"}, {0x100, "Engine", "Speed1"},   {0x100, "Gearbox", "Speed"},
        {0x200, "Engine", "Speed"}, {0x300, "Mux", "Selector"},     {0x300, "Mux", "A"},
        {0x300, "Mux", "Selector"}, {0x300, "Mux", "B"},            {0x300, "Mux", "Selector"},
        {0x300, "Mux", "A"},        {0x300, "Mux", "C"},            {0x101, "Engine Speed", ""},
    };
    // Key, values per round, channel text of the first value.
    const struct {
        const char* message;
        const char* signal;
        int perRound;
    } expected[] = {
        {"Engine", "Speed", 2}, {"Engine", "Speed1", 1}, {"Gearbox", "Speed", 1}, {"Mux", "Selector", 3},
        {"Mux", "A", 2},        {"Mux", "B", 1},         {"Mux", "C", 1},         {"Engine Speed", "", 1},
    };
    Watch w;
    auto bus = std::make_shared<EventBus>();
    w.panel.setEventBus(bus);
    w.graph.setEventBus(bus);
    QSignalSpy spy(&w.graph, &SignalGraphPanel::decoded);
    // Publishes whole rounds from a fresh thread, waits until the graph has emitted every value of
    // them, then resets the spy for the next call.
    const auto publishRounds = [&](int from, int to) {
        std::thread([&] {
            for (int round = from; round <= to; ++round) {
                for (const Sent& sent : frames) {
                    auto e = signalEvent(sent.message, sent.signal, round);
                    e.frameId = sent.frameId;
                    bus->publish(e);
                }
            }
        }).join();
        // For example, rounds 1 to 3 give 3 × 12 = 36 values.
        const int total = (to - from + 1) * static_cast<int>(std::size(frames));
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return spy.count() == total; }));
        spy.clear();
    };
    const auto check = [&](int from, int to) {
        ASSERT_EQ(w.panel.table()->rowCount(), static_cast<int>(std::size(expected)));
        ASSERT_EQ(w.graph.series().size(), static_cast<int>(std::size(expected)));
        for (const auto& e : expected) {
            SCOPED_TRACE(std::string(e.message) + "/" + e.signal);
            const QString k = key(e.message, e.signal);
            const SignalSeries series = w.graph.series().value(k);
            // Each value repeats perRound times, so a series holds rounds × perRound points from
            // the first round to the last. The average is the midpoint: Selector over rounds 1 to
            // 3 is 1,1,1,2,2,2,3,3,3, averaging 2.
            ASSERT_EQ(series.points().size(), (to - from + 1) * e.perRound);
            EXPECT_EQ(series.points().front().y(), from);
            EXPECT_EQ(series.points().back().y(), to);
            int row = -1;
            for (int r = 0; r < w.panel.table()->rowCount(); ++r)
                row = w.panel.table()->item(r, 0)->data(SignalWatchPanel::kKeyRole).toString() == k ? r : row;
            ASSERT_GE(row, 0);
            const QStringList figures = {QString::number(to), QStringLiteral("CAN1"), QString::number(from),
                                         QString::number(to), QString::number((from + to) / 2.0)};
            EXPECT_TRUE(TestSupport::processEventsUntil([&] { return w.figures(row) == figures; }))
                << w.figures(row).join(' ').toStdString();
        }
    };
    publishRounds(1, 3);
    check(1, 3);

    // A copy of the store keeps what it held while the store takes on.
    const QMap<QString, SignalSeries> copy = w.graph.series();
    publishRounds(4, 5);
    EXPECT_EQ(copy.value(key("Engine", "Speed")).points().size(), 3 * 2);
    EXPECT_EQ(w.graph.series().value(key("Engine", "Speed")).points().size(), 5 * 2);

    // After both clears, rounds 6 and 7 must rebuild the same eight rows and series, with
    // statistics starting afresh at 6.
    w.panel.findChild<QPushButton*>("swClearBtn")->click();
    w.graph.findChild<QPushButton*>("sgClearBtn")->click();
    publishRounds(6, 7);
    check(6, 7);
}

// While values keep coming the page's thread fetches them on a timer of its own instead of being
// woken per batch: values that trickle in at about that pace, with pauses shorter and longer
// than it, all arrive, the last one too, while the page's thread keeps the event loop running.
TEST(SignalWatch, ValuesTricklingInAroundTheFetchPaceAllArrive)
{
    Watch w;
    auto bus = std::make_shared<EventBus>();
    w.panel.setEventBus(bus);
    QSignalSpy spy(&w.panel, &SignalWatchPanel::decoded);
    constexpr int kValues = 300;
    std::atomic<bool> done {false};
    std::thread publisher([&] {
        for (int i = 1; i <= kValues; ++i) {
            bus->publish(signalEvent("Engine", "RPM", i));
            // Pauses range from 0 to 4.2 ms, in steps of 0.7 ms, so batches fall on both sides of
            // the fetch pace.
            std::this_thread::sleep_for(std::chrono::microseconds((i % 7) * 700));
        }
        done = true;
    });
    // The event loop keeps turning while values arrive, and all 300 must arrive, with the last one
    // equal to 300.
    TestSupport::processEventsUntil([&] { return done.load(); });
    publisher.join();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return spy.count() == kValues; })) << spy.count();
    EXPECT_EQ(spy.last().at(2).toDouble(), kValues);
}

TEST(SignalWatch, ValueAndRunningStatistics)
{
    Watch w;
    w.value("Engine", "RPM", 1, "CAN1");
    // The second value updates the same row and its statistics (min 1, max 2, average 1.5), but
    // the channel stays CAN1 from the first value.
    w.value("Engine", "RPM", 2, "CAN2"); // same row; the channel of the first value stays
    w.value("Big", "Num", 1234567);
    w.value("Odd", "Nan", 5);
    w.value("Odd", "Nan", std::numeric_limits<double>::quiet_NaN());
    w.value("Odd", "Nan", std::numeric_limits<double>::infinity());
    w.value("Odd", "Nan", 7);
    w.value("Odd", "OnlyNan", std::numeric_limits<double>::quiet_NaN());
    // Values show with six significant digits, so 1234567 reads 1.23457e+06. NaN and infinity are
    // shown as the value but left out of the statistics: 5 and 7 give an average of 6. A signal
    // that only ever had NaN shows empty statistics.
    const QStringList rows[] = {{"2", "CAN1", "1", "2", "1.5"},
                                {"1.23457e+06", "CAN1", "1.23457e+06", "1.23457e+06", "1.23457e+06"},
                                {"7", "CAN1", "5", "7", "6"},
                                {"nan", "CAN1", "", "", ""}};
    ASSERT_EQ(w.panel.table()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(w.figures(row), rows[row]) << row;
    // Between the finite ones the watch showed what came.
    w.value("Odd", "Nan", -std::numeric_limits<double>::infinity());
    EXPECT_EQ(w.cell(2, 2), "-inf");
    EXPECT_EQ(w.cell(2, 6), "6");
}

TEST(SignalWatch, SearchPauseAndClear)
{
    Watch w;
    auto bus = std::make_shared<EventBus>();
    w.panel.setEventBus(bus);
    w.value("Engine", "EngineRPM", 1);
    w.value("Body", "Door", 1);
    auto* search = w.panel.findChild<QLineEdit*>("swSearch");
    // The search "rpm" matches EngineRPM regardless of case and hides Door. Rows created later
    // follow the same filter, and clearing the search shows every row again.
    search->setText("rpm");
    EXPECT_FALSE(w.panel.table()->isRowHidden(0));
    EXPECT_TRUE(w.panel.table()->isRowHidden(1));
    w.value("Gear", "Rpm2", 1); // a new row is sorted by its first value
    w.value("Lamp", "State", 1);
    EXPECT_FALSE(w.panel.table()->isRowHidden(2));
    EXPECT_TRUE(w.panel.table()->isRowHidden(3));
    search->clear();
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(w.panel.table()->isRowHidden(row));

    // Values published while paused never arrive.
    w.panel.findChild<QCheckBox*>("swPause")->setChecked(true);
    // A paused watch drops the value: max stays 1. After unpausing, a publish on the GUI thread is
    // counted at once, and the average of 1 and 3 is 2.
    bus->publish(signalEvent("Engine", "EngineRPM", 100));
    QApplication::processEvents();
    EXPECT_EQ(w.cell(0, 5), "1");
    w.panel.findChild<QCheckBox*>("swPause")->setChecked(false);
    bus->publish(signalEvent("Engine", "EngineRPM", 3));
    EXPECT_EQ(w.cell(0, 6), "2");

    // Clear, then rows come back in arrival order with the first eight ticked again.
    w.panel.table()->item(0, 0)->setCheckState(Qt::Unchecked);
    w.panel.findChild<QPushButton*>("swClearBtn")->click();
    EXPECT_EQ(w.panel.table()->rowCount(), 0);
    w.value("Body", "Door", 4);
    w.value("Engine", "EngineRPM", 5);
    EXPECT_EQ(w.cell(0, 1), "Door");
    EXPECT_EQ(w.cell(1, 6), "5");
    EXPECT_EQ(w.panel.table()->item(1, 0)->checkState(), Qt::Checked);
}

TEST(SignalWatch, ClickingARowHighlightsItsSignal)
{
    Watch w;
    QObject::connect(&w.panel, &SignalWatchPanel::signalActivated, &w.graph, &SignalGraphPanel::setHighlight);
    w.value("Engine", "RPM", 1);
    w.panel.resize(800, 300);
    w.panel.show();
    QApplication::processEvents();
    QTableWidget* table = w.panel.table();
    // A click on the channel cell of the row, not only on its name, emits signalActivated, and the
    // graph highlights that key.
    const QRect cell = table->visualItemRect(table->item(0, 3));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.graph.plot()->highlightKey(), key("Engine", "RPM"));
}

TEST(SignalWatch, SubscribingTwiceLeavesOneSubscriptionAndNullEndsIt)
{
    Watch w;
    auto bus = std::make_shared<EventBus>();
    QSignalSpy spy(&w.panel, &SignalWatchPanel::decoded);
    w.panel.setEventBus(bus);
    // A second subscription to the same bus still delivers each value once. Subscribing to null
    // stops delivery, and the publish on the GUI thread is seen at once by the spy.
    w.panel.setEventBus(bus);
    bus->publish(signalEvent("Engine", "RPM", 1));
    EXPECT_EQ(spy.count(), 1);
    w.panel.setEventBus(nullptr);
    bus->publish(signalEvent("Engine", "RPM", 1));
    EXPECT_EQ(spy.count(), 1);
}

// Whoever emits the watch's or the graph's `decoded` reaches the page: on the GUI thread at once,
// from another thread queued to the GUI thread. Each value lands once, and so does a value the
// bus feed brings afterwards, which reaches the page through the same signal.
TEST(SignalWatch, ValuesEmittedOnDecodedReachTheWatchAndTheGraphOnceFromAnyThread)
{
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "from another thread" : "on the GUI thread");
        Watch w;
        auto bus = std::make_shared<EventBus>();
        w.panel.setEventBus(bus);
        w.graph.setEventBus(bus);
        QSignalSpy watchSpy(&w.panel, &SignalWatchPanel::decoded);
        QSignalSpy graphSpy(&w.graph, &SignalGraphPanel::decoded);
        const QString k = key("Engine", "RPM");
        // Value, Channel, Min, Max and Avg of the row, and the graph's points, after each step.
        const auto arrived = [&](const QStringList& figures, int points) {
            return w.panel.table()->rowCount() == 1 && w.figures(0) == figures
                   && w.graph.series().value(k).points().size() == points;
        };

        // sendFrom emits on the GUI thread or on another thread. Each of the two emissions must
        // land in its own view exactly once, and on the GUI thread before any event processing.
        TestSupport::sendFrom(otherThread, [&] {
            emit w.panel.decoded(QStringLiteral("Engine"), QStringLiteral("RPM"), 1, QStringLiteral("CAN2"));
            emit w.graph.decoded(QStringLiteral("Engine"), QStringLiteral("RPM"), 1, QStringLiteral("CAN2"));
        });
        const QStringList first {"1", "CAN2", "1", "1", "1"};
        if (!otherThread) {
            EXPECT_TRUE(arrived(first, 1)) << "not at once";
        }
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return arrived(first, 1); }));

        // Counted once more, not twice: the average would move off 2.
        TestSupport::sendFrom(otherThread, [&] { bus->publish(signalEvent("Engine", "RPM", 3)); });
        const QStringList second {"3", "CAN2", "1", "3", "2"};
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return arrived(second, 2); }));
        QTest::qWait(2 * SignalWatchPanel::kRowsShownEveryMs);
        EXPECT_TRUE(arrived(second, 2));
        std::vector<double> values;
        for (const QPointF& point : w.graph.series().value(k).points())
            values.push_back(point.y());
        EXPECT_EQ(values, (std::vector<double> {1, 3}));
        EXPECT_EQ(watchSpy.count(), 2);
        EXPECT_EQ(graphSpy.count(), 2);
    }
}

TEST(SignalsPage, ButtonsSwitchViewsAndTheWatchDrivesTheGraph)
{
    TestSupport::guiApp();
    SignalsPanel page;
    auto bus = std::make_shared<EventBus>();
    // Setting the page's bus also sets the graph's. One publish on the GUI thread gives a watch
    // row at once, and since that row is among the first eight ticked, the signal is also plotted.
    page.setEventBus(bus);
    EXPECT_EQ(page.eventBus(), bus);
    EXPECT_EQ(page.graph()->eventBus(), bus);
    bus->publish(signalEvent("Engine", "RPM", 42));
    EXPECT_EQ(page.watch()->table()->rowCount(), 1);
    EXPECT_TRUE(page.graph()->plotted().contains(key("Engine", "RPM")));
    EXPECT_EQ(page.graph()->series().size(), 1);
    auto* stack = page.watch()->parentWidget();
    ASSERT_NE(stack, nullptr);
    // The view buttons act as a pair: checking the graph button unchecks the data button.
    page.findChild<QPushButton*>("sigViewGraphBtn")->click();
    EXPECT_TRUE(page.graph()->isVisibleTo(&page) || !page.watch()->isVisibleTo(&page));
    EXPECT_TRUE(page.findChild<QPushButton*>("sigViewGraphBtn")->isChecked());
    EXPECT_FALSE(page.findChild<QPushButton*>("sigViewDataBtn")->isChecked());
}

// A driver thread keeps publishing while pages come and go; a late delivery into a freed page
// would crash or show under the sanitizers.
TEST(SignalsPage, DestroyedWhileABusThreadKeepsPublishing)
{
    TestSupport::guiApp();
    auto bus = std::make_shared<EventBus>();
    double n = 0;
    // The first callback keeps publishing while the second builds and subscribes fresh pages,
    // which the helper then destroys again.
    TestSupport::churnPagesWhilePublishing([&] { bus->publish(signalEvent("Engine", "RPM", ++n)); },
                                           [&] {
                                               auto page = std::make_unique<SignalsPanel>();
                                               page->setEventBus(bus);
                                               return page;
                                           });
}
