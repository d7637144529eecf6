// The Signals page's watch, graph and exports in the real program, as a new user meets them on a
// virtual X screen: a DBC file of the shared samples added to a new project, the simulated CAN
// device connected, the Signals page opened (its rows fill with the decoded signals, the first
// ones ticked for plotting), one signal unticked, the device disconnected; the watch's last
// values are those the Messages page decodes, and the graph's CSV export holds the ticked
// signals only, each with the very values the monitor decoded from its frames since the page
// opened, oldest first; the PNG export is the plot as the page shows it.


#include <QImage>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <map>

using namespace AppTest;

namespace {

const QString kExportDbc = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/dbc/opendbc/hyundai_2015_ccan.dbc")).canonicalFilePath();

// The database's signals in the frames the simulated CAN device sends: EMS20 (0x200), ACU14
// (0x500) and CLU_CFG11 (0x400).
const QStringList kSignals = {"FCO", "CF_Ems_PumpTPres", "Split_Stat", "CF_SWL_Ind",
                              "CF_TTL_Ind", "CF_SBR_Ind", "Vehicle_Type"};

// The FCO value of an EMS20 frame's data: bits 0-15, 0.128 ul per bit.
double fcoOf(const QString& data)
{
    const QStringList bytes = data.split(' ', Qt::SkipEmptyParts);
    return bytes.size() < 2 ? std::nan("") : (bytes[0].toInt(nullptr, 16) + 256 * bytes[1].toInt(nullptr, 16)) * 0.128;
}

// The last value the monitor's signal summaries give each signal ("name=value unit; ...").
std::map<QString, double> lastDecoded(const QVector<QJsonObject>& rows)
{
    std::map<QString, double> last;
    const QRegularExpression pair(QStringLiteral("(\\w+)=(-?[0-9.e+-]+)"));
    for (const QJsonObject& row : rows) {
        auto it = pair.globalMatch(row.value("Signals").toString());
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            last[match.captured(1)] = match.captured(2).toDouble();
        }
    }
    return last;
}

struct CsvSeries {
    QVector<double> times;
    QVector<double> values;
};

// The export's series by label, in file order; `header` gets the first line.
std::map<QString, CsvSeries> readCsv(const QString& path, QString& header)
{
    std::map<QString, CsvSeries> series;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return series;
    QTextStream in(&file);
    header = in.readLine();
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(',');
        if (fields.size() != 3)
            continue;
        series[fields[0]].times << fields[1].toDouble();
        series[fields[0]].values << fields[2].toDouble();
    }
    return series;
}

bool near(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

} // namespace

TEST(SignalExportOnScreen, WatchAndExportsHoldTheValuesTheMonitorDecodes)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (kExportDbc.isEmpty())
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    const QString csv = program.root() + "/signals.csv";
    const QString png = program.root() + "/graph.png";
    LiveProgram live(program);
    ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
    ASSERT_TRUE(live.addDatabase(kExportDbc)) << live.lastError().toStdString();
    ASSERT_TRUE(live.connectDeviceByHand("Simulated CAN"));

    // The page lists every signal of the device's frames as it arrives, ticked for plotting.
    ASSERT_TRUE(live.openPage("Signals", "Signals"));
    const QVector<QJsonObject> rows = live.waitForRows("swTable", [](const QVector<QJsonObject>& all) {
        return all.size() == kSignals.size();
    });
    QStringList listed;
    for (const QJsonObject& row : rows) {
        listed << row.value("Signal").toString();
        EXPECT_EQ(row.value("Message").toString(), "[x]") << "ticked: " << listed.last().toStdString();
    }
    listed.sort();
    QStringList expected = kSignals;
    expected.sort();
    ASSERT_EQ(listed, expected);
    ASSERT_TRUE(live.screenshot("signal_export_xvfb_watch.png"));

    // Split_Stat unticked with a click on its box, at the left of its Message cell.
    int splitRow = -1;
    for (int i = 0; i < rows.size(); ++i)
        splitRow = rows[i].value("Signal") == "Split_Stat" ? i : splitRow;
    const QJsonObject cell = live.place({{"object", "swTable"}, {"row", splitRow}, {"col", 0}});
    ASSERT_FALSE(cell.isEmpty()) << live.lastError().toStdString();
    ASSERT_TRUE(live.clickAt(cell.value("x").toInt() + 12, cell.value("y").toInt() + cell.value("h").toInt() / 2));
    ASSERT_TRUE(LiveProgram::waitUntil([&] { return live.cellText("swTable", splitRow, 0) == "[ ]"; }));

    // A few seconds of traffic, then the device disconnected: nothing changes any more.
    ASSERT_TRUE(LiveProgram::waitUntil([&] {
        const QVector<QJsonObject> all = namedRows(live.request({{"cmd", "cells"}, {"object", "messageTableView"}}));
        return std::count_if(all.begin(), all.end(), [](const QJsonObject& r) { return r.value("ID") == "0x200"; }) >= 15;
    }));
    ASSERT_TRUE(live.openPage("Hardware", "Hardware"));
    ASSERT_TRUE(live.click(named("disconnectButton")));
    ASSERT_TRUE(live.waitFor([](const QJsonObject& w) {
        return w.value("name") == "connectButton" && w.value("visible").toBool() && w.value("enabled").toBool();
    }));
    // The monitor shows its last frames a moment later: its rows, once their count holds.
    QVector<QJsonObject> monitor;
    ASSERT_TRUE(LiveProgram::waitUntil([&] {
        const int before = monitor.size();
        QThread::msleep(400);
        monitor = namedRows(live.request({{"cmd", "cells"}, {"object", "messageTableView"}}));
        return !monitor.isEmpty() && monitor.size() == before;
    }));

    // The watch ends with the values the monitor's last frames decode to (it shows six digits,
    // the monitor four).
    ASSERT_TRUE(live.openPage("Signals", "Signals"));
    const std::map<QString, double> decoded = lastDecoded(monitor);
    std::map<QString, double> watched;
    const QStringList names = live.columnTexts("swTable", "Signal");
    const QStringList values = live.columnTexts("swTable", "Value");
    for (int i = 0; i < names.size(); ++i)
        watched[names[i]] = values.value(i).toDouble();
    for (const QString& name : kSignals) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(decoded.count(name), 1u);
        ASSERT_EQ(watched.count(name), 1u);
        EXPECT_TRUE(near(watched.at(name), decoded.at(name), std::abs(decoded.at(name)) * 5e-4 + 1e-9))
            << watched.at(name) << " shown, " << decoded.at(name) << " decoded";
    }

    // The graph's CSV export, to a file the user names.
    ASSERT_TRUE(live.click(named("sigViewGraphBtn")));
    ASSERT_TRUE(live.waitFor(named("sgPlot")));
    ASSERT_TRUE(live.click(named("sgExportCsvBtn")));
    ASSERT_TRUE(live.chooseFile(csv)) << live.lastError().toStdString();
    ASSERT_TRUE(LiveProgram::waitUntil([&] { return QFileInfo(csv).size() > 0; }));
    QString header;
    const std::map<QString, CsvSeries> exported = readCsv(csv, header);
    EXPECT_EQ(header, "signal,t_s,value");
    QStringList labels;
    for (const auto& [label, series] : exported) {
        labels << label;
        SCOPED_TRACE(label.toStdString());
        EXPECT_TRUE(std::is_sorted(series.times.begin(), series.times.end())) << "oldest first";
        const double last = watched.count(label) ? watched.at(label) : std::nan("");
        EXPECT_TRUE(near(series.values.last(), last, std::abs(last) * 1e-5 + 1e-9)) << "the watch's last value";
    }
    expected.removeAll("Split_Stat");
    EXPECT_EQ(labels, expected) << "the ticked signals, and no other";

    // FCO: every EMS20 frame the monitor showed since the page opened, the same values in the
    // same order (the CSV has seven digits).
    QVector<double> monitorFco;
    for (const QJsonObject& row : monitor) {
        if (row.value("ID") == "0x200")
            monitorFco << fcoOf(row.value("Data").toString());
    }
    ASSERT_TRUE(exported.count("FCO"));
    const QVector<double>& csvFco = exported.at("FCO").values;
    ASSERT_GE(csvFco.size(), 10);
    ASSERT_LE(csvFco.size(), monitorFco.size());
    const QVector<double> tail = monitorFco.mid(monitorFco.size() - csvFco.size());
    for (int i = 0; i < csvFco.size(); ++i)
        ASSERT_TRUE(near(csvFco[i], tail[i], 1e-3)) << "value " << i << ": " << csvFco[i] << " exported, " << tail[i] << " decoded";

    // The PNG export is the plot as the page shows it (nothing changes once disconnected).
    ASSERT_TRUE(live.click(named("sgExportPngBtn")));
    ASSERT_TRUE(live.chooseFile(png)) << live.lastError().toStdString();
    ASSERT_TRUE(LiveProgram::waitUntil([&] { return !QImage(png).isNull(); }));
    ASSERT_TRUE(live.request({{"cmd", "grab"}, {"object", "sgPlot"},
                              {"path", QStringLiteral(TARVO_BINARY_DIR "/captures/signal_export_live_plot.png")}})
                    .value("ok")
                    .toBool());
    const QImage shown(QStringLiteral(TARVO_BINARY_DIR "/captures/signal_export_live_plot.png"));
    const QImage saved(png);
    EXPECT_EQ(saved.size(), shown.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(live.screenshot("signal_export_xvfb_graph.png"));
    EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
}
