#pragma once

// The real program as a test starts it, with its own data and settings folders (LiveProgram.h runs
// it on a virtual X screen and drives it there).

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
        // The default log folder and every other place under the home folder: the run's own, never
        // the real user's.
        m_env.insert("HOME", root() + "/home");
        QDir().mkpath(root() + "/home");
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

// The arguments that start xvfb-run with the program's screen. "-a" takes the first display
// number that has no lock file yet, and two runs that start at the same moment can both take it:
// each test process starts its search at a number of its own.
inline QStringList xvfbRunArguments()
{
    const qint64 first = 100 + (QCoreApplication::applicationPid() % 500) * 20;
    return {"-a", "-n", QString::number(first), "-s", "-screen 0 1600x1000x24"};
}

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
