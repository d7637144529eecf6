#pragma once

// The real program as a test starts it: its own data and settings folders, and runs on a virtual
// X screen driven by key presses and clicks, with pictures under captures/ in the build folder.

#include "TarvoPaths.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace AppTest {

// Built beside this test in the same build folder.
inline const QString kProgram = QStringLiteral(TARVO_BINARY_DIR "/app/TarvoStudio");
inline const QString kScreenCapture = QStringLiteral(TARVO_BINARY_DIR "/tools/screen_capture/tarvo_screen_capture");
inline const QString kXInput = QStringLiteral(TARVO_BINARY_DIR "/tools/x_input/tarvo_x_input");

struct RunResult {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString errorText;
};

// One run of the program with an application-data folder and a settings folder of its own.
class ProgramRun {
public:
    ProgramRun()
    {
        TestSupport::coreApp();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("APPDATA", appData());
        m_env.insert("XDG_CONFIG_HOME", root() + "/config");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.remove("TARVO_CRASH_TEST");
        m_env.remove("TARVO_UI_TEST");
        writeSettings("[cloud]\nbaseUrl=http://127.0.0.1:9\n");
    }

    QString root() const { return QString::fromStdString(m_folder.path()); }
    QString appData() const { return root() + "/appdata"; }
    QString dataFolder() const { return appData() + "/TarvoStudio"; }
    QProcessEnvironment& env() { return m_env; }

    // The usage-statistics question is answered (declined) unless the text says otherwise: its
    // box would otherwise cover the window 2.5 s after every start.
    void writeSettings(const QString& text)
    {
        QDir().mkpath(root() + "/config/Tarvo");
        QFile file(root() + "/config/Tarvo/TarvoStudio.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        if (!text.contains("[usageStats]"))
            file.write("[usageStats]\nconsent=declined\n");
    }

    RunResult start(const QString& program = kProgram, const QStringList& arguments = {},
              int limitMs = 60000)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(root());
        // In a process group of its own, so that a run that does not finish ends with all it
        // started: killing xvfb-run alone leaves its X server and the program running.
        process.start(QStringLiteral("setsid"), QStringList{program} + arguments);
        RunResult run;
        if (!process.waitForStarted(10000) || !process.waitForFinished(limitMs)) {
            if (const qint64 group = process.processId(); group > 0)
                ::kill(-static_cast<pid_t>(group), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
            run.errorText = "did not finish: " + QString::fromUtf8(process.readAllStandardError());
            return run;
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        run.errorText = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The vendor libraries' stand-ins, so that looking for devices finds the maker's interface
    // and PEAK's as well.
    void useStandInLibraries()
    {
        m_env.insert("TARVO_NVB_LIBRARY", TARVO_BINARY_DIR "/tools/standins/nvb/libtarvo_device_lib.so");
        m_env.insert("TARVO_PCAN_LIBRARY", TARVO_BINARY_DIR "/tools/standins/pcanbasic/libpcanbasic.so");
        m_env.insert("TARVO_PLIN_LIBRARY", TARVO_BINARY_DIR "/tools/standins/plinapi/libplinapi.so");
    }

    // A project file under the program's folder, as JSON; empty when it cannot be read.
    QJsonObject projectFile(const QString& fileName) const
    {
        QFile file(root() + "/" + fileName);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // The program talks to the cloud service at this address and keeps its working copies and
    // cloud settings in the run's own folder ("cloud", "cloud.ini").
    void useCloudService(const QString& baseUrl)
    {
        writeSettings("[cloud]\nbaseUrl=" + baseUrl + "\n");
        m_env.insert("TARVO_CLOUD_WORKSPACE_ROOT", root() + "/cloud");
        m_env.insert("TARVO_CLOUD_SETTINGS_FILE", root() + "/cloud.ini");
    }

    QString logText() const
    {
        QFile file(dataFolder() + "/logs/tarvo_bus_analyzer.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    TestSupport::TemporaryFolder m_folder;
    QProcessEnvironment m_env;
};

// Pixels of the region close to the colour: text, lines and icons drawn in it.
inline int pixelsNear(const QImage& image, const QRect& region, const QColor& colour)
{
    int count = 0;
    const QRect area = region.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 20 && std::abs(c.green() - colour.green()) < 20
                && std::abs(c.blue() - colour.blue()) < 20)
                ++count;
        }
    }
    return count;
}

// True when every text occurs, each after the one before it.
inline bool inOrder(const QString& text, const QStringList& parts)
{
    int at = 0;
    for (const QString& part : parts) {
        const int found = text.indexOf(part, at);
        if (found < 0)
            return false;
        at = found + part.size();
    }
    return true;
}


// A project holding a DBC file (a fixture of tests/fixtures/dbc by name, or a file by its absolute
// path), saved as the program's last project: the program opens it at start-up.
inline void writeLastProject(ProgramRun& program, const QString& dbc = QStringLiteral("monitor.dbc"))
{
    const QString projectFolder = program.root() + "/project";
    QDir().mkpath(projectFolder);
    const QString source = QFileInfo(dbc).isAbsolute() ? dbc : QStringLiteral(TARVO_FIXTURES_DIR "/dbc/") + dbc;
    const QString dbcFixture = QFileInfo(dbc).fileName();
    ASSERT_TRUE(QFile::copy(source, projectFolder + "/" + dbcFixture));
    QFile project(projectFolder + "/bench.tws");
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(QStringLiteral(R"({"version": "1.0", "name": "Bench", "databases": {"dbc": [{"path": "%1", "channels": []}]}})")
                      .arg(dbcFixture)
                      .toUtf8());
    project.close();
    QDir().mkpath(program.dataFolder());
    QFile recent(program.dataFolder() + "/settings.ini");
    ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
    recent.write(("[General]\nlastOpenProjectPath=" + projectFolder + "/bench.tws\n").toUtf8());
    recent.close();
}

// One stretch of user input, then a picture of the screen.
struct Phase {
    QStringList steps;  // tarvo_x_input steps; none: only the picture
    QString picture;    // file name under captures/
};

// The arguments that start xvfb-run with the program's screen. "-a" takes the first display
// number that has no lock file yet, and two runs that start at the same moment can both take it:
// each test process starts its search at a number of its own.
inline QStringList xvfbRunArguments()
{
    const qint64 first = 100 + (QCoreApplication::applicationPid() % 500) * 20;
    return {"-a", "-n", QString::number(first), "-s", "-screen 0 1600x1000x24"};
}

// Starts the program on a virtual X screen of 1600x1000, waits until the program says it has
// started (a loaded machine may take far longer than usual to get there) and two seconds for the
// first paint; then for each phase gives it the user input steps (tarvo_x_input), waits two seconds
// more when there were any, and takes the phase's picture into captures/; the window closes itself
// after the last picture, or `closeAfterMs` after it was shown if the phases take longer. Input steps in the environment variable TARVO_XVFB_AFTER_STEPS
// follow the last picture (closing a dialog the picture showed, so that the program can end).
inline RunResult runPhasesOnVirtualScreen(ProgramRun& program, const QVector<Phase>& phases, int closeAfterMs)
{
    const QString captures = QStringLiteral(TARVO_BINARY_DIR "/captures");
    QDir().mkpath(captures);
    for (const Phase& phase : phases)
        QFile::remove(captures + "/" + phase.picture);
    program.env().remove("QT_QPA_PLATFORM");
    program.env().insert("TARVO_CLOSE_AFTER_MS", QString::number(closeAfterMs));
    // Once the last phase is done the window closes at once instead of at the time limit.
    const QString closeNow = program.root() + "/close-now";
    QFile::remove(closeNow);
    program.env().insert("TARVO_CLOSE_WHEN_FILE", closeNow);
    // After the start: for each phase, the input steps up to the word "shot", then the picture
    // named after it.
    const QString script = QStringLiteral(
        "\"$1\" & app=$!; i=0; "
        "until grep -q 'Tarvo Studio started successfully' \"$4\" 2>/dev/null; do "
        "i=$((i+1)); [ $i -gt 450 ] && break; sleep 0.2; done; sleep 2; "
        "shooter=$2; folder=$3; input=$5; shift 5; steps=(); next=0; "
        "for word in \"$@\"; do "
        "if [ $next = 1 ]; then next=0; "
        "if [ ${#steps[@]} -gt 0 ]; then \"$input\" \"${steps[@]}\" || { wait $app; exit 101; }; sleep 2; fi; "
        "steps=(); \"$shooter\" \"$folder/$word\" || { wait $app; exit 100; }; "
        "elif [ \"$word\" = shot ]; then next=1; else steps+=(\"$word\"); fi; done; "
        "[ -n \"$TARVO_XVFB_AFTER_STEPS\" ] && \"$input\" $TARVO_XVFB_AFTER_STEPS; "
        "touch \"$TARVO_CLOSE_WHEN_FILE\"; wait $app");
    QStringList arguments = xvfbRunArguments();
    arguments << QStringList{"bash", "-c", script, "bash", kProgram, kScreenCapture, captures,
                             program.dataFolder() + "/logs/tarvo_bus_analyzer.log", kXInput};
    for (const Phase& phase : phases)
        arguments << phase.steps << "shot" << phase.picture;
    return program.start(QStandardPaths::findExecutable("xvfb-run"), arguments, 240000);
}


// One phase: the input steps, then the picture (under captures/).
inline RunResult runOnVirtualScreen(ProgramRun& program, const QString& picture, const QStringList& inputSteps,
                             int closeAfterMs)
{
    return runPhasesOnVirtualScreen(program, {{inputSteps, QFileInfo(picture).fileName()}}, closeAfterMs);
}

} // namespace AppTest

namespace AppTest {

// Why a test that drives the program with keys and clicks on a virtual screen cannot run on this
// machine; empty when it can.
inline QString virtualScreenInputMissing()
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        return QStringLiteral("xvfb-run is not installed");
    if (!QFileInfo::exists(kXInput))
        return QStringLiteral("tarvo_x_input was not built (no Xlib)");
    return {};
}

} // namespace AppTest
