// "Install %1" on the script page for real: a script fails on a missing module, the page offers
// the package, pip runs from the wheel beside the program's own Python and installs the package
// there, and the script then finds its module. No registry is asked: pip finds the package in a
// local folder of wheels the test builds.

#include "core/scripting/ScriptHost.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/ScriptPanel.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/ModalAnswers.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextBrowser>

#include <gtest/gtest.h>

using Core::Scripting::ScriptHost;
using GUI::MainWindow::ScriptController;
using GUI::Widgets::ScriptPanel;

namespace {

// Builds a pure-Python wheel of one module that holds VALUE = 42.
const char kProbeWheelBuilder[] = R"(
import base64, hashlib, sys, zipfile
out, name, version = sys.argv[1], sys.argv[2], sys.argv[3]
dist = f"{name}-{version}.dist-info"
files = {
    f"{name}/__init__.py": "VALUE = 42\n",
    f"{dist}/METADATA": f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n",
    f"{dist}/WHEEL": "Wheel-Version: 1.0\nGenerator: tarvo-test\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
}
record = []
with zipfile.ZipFile(f"{out}/{name}-{version}-py3-none-any.whl", "w") as wheel:
    for path, text in files.items():
        data = text.encode()
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        wheel.writestr(path, data)
        record.append(f"{path},sha256={digest},{len(data)}")
    record.append(f"{dist}/RECORD,,")
    wheel.writestr(f"{dist}/RECORD", "\n".join(record) + "\n")
)";

bool runToSuccess(const QString& program, const QStringList& arguments, QString* problem)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *problem = program + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// The program's own Python as an installed program has it in "python" beside the program, here
// beside the test program: "python.exe" starts a virtual environment of the system's
// interpreter (pip refuses the system's own site-packages), and Debian's pip wheel lies beside
// it. Everything goes with the object.
class OwnPythonBesideTheProgram {
public:
    OwnPythonBesideTheProgram() : m_folder(ScriptHost::appPythonDir())
    {
        QDir(m_folder).removeRecursively();
        const QString python3 = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QStringList pipWheels =
            QDir(QStringLiteral("/usr/share/python-wheels")).entryList({QStringLiteral("pip-*.whl")}, QDir::Files);
        if (QSysInfo::currentCpuArchitecture() != QLatin1String("x86_64")) {
            m_problem = QStringLiteral("the program's own Python is only looked for on x86_64");
            return;
        }
        if (python3.isEmpty() || pipWheels.isEmpty()) {
            m_problem = QStringLiteral("python3 and Debian's python3-pip-whl are needed (scripts/install-deps.sh)");
            return;
        }
        const QString venv = m_folder + QStringLiteral("/venv");
        if (!QDir().mkpath(m_folder) ||
            !runToSuccess(python3, {"-m", "venv", "--without-pip", venv}, &m_problem))
            return;
        const QString launcher = m_folder + QStringLiteral("/python.exe");
        TestSupport::writeFile(launcher.toStdString(), "#!/bin/sh\nexec \"$(dirname \"$0\")/venv/bin/python3\" \"$@\"\n");
        QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        const QString wheel = pipWheels.last();
        m_ready = QFile::copy(QStringLiteral("/usr/share/python-wheels/") + wheel, m_folder + "/" + wheel);
        if (!m_ready)
            m_problem = QStringLiteral("cannot copy the pip wheel");
    }
    ~OwnPythonBesideTheProgram() { QDir(m_folder).removeRecursively(); }
    OwnPythonBesideTheProgram(const OwnPythonBesideTheProgram&) = delete;
    OwnPythonBesideTheProgram& operator=(const OwnPythonBesideTheProgram&) = delete;

    bool ready() const { return m_ready; }
    QString problem() const { return m_problem; }

private:
    QString m_folder;
    QString m_problem;
    bool m_ready = false;
};

// Sets environment variables for the processes started meanwhile; the old values come back.
class PipEnvironment {
public:
    explicit PipEnvironment(const QString& wheelFolder)
    {
        set("PIP_NO_INDEX", "1");
        set("PIP_FIND_LINKS", wheelFolder.toUtf8());
        set("PIP_NO_CACHE_DIR", "1");
    }
    ~PipEnvironment()
    {
        for (const auto& [name, old] : m_old) {
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    }
    PipEnvironment(const PipEnvironment&) = delete;
    PipEnvironment& operator=(const PipEnvironment&) = delete;

private:
    void set(const char* name, const QByteArray& value)
    {
        m_old.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value);
    }
    std::vector<std::pair<const char*, QByteArray>> m_old;
};

} // namespace

TEST(ScriptPanelInstallFromWheels, InstallsTheMissingModuleIntoTheProgramsOwnPython)
{
    TestSupport::guiApp();
    OwnPythonBesideTheProgram python;
    if (!python.ready())
        GTEST_SKIP() << python.problem().toStdString();
    TestSupport::TemporaryFolder folder;
    const QString wheels = QString::fromStdString(folder.file("wheels"));
    ASSERT_TRUE(QDir().mkpath(wheels));
    QString problem;
    ASSERT_TRUE(runToSuccess(QStandardPaths::findExecutable("python3"),
                             {"-c", kProbeWheelBuilder, wheels, "tarvo_probe", "1.0"}, &problem))
        << problem.toStdString();
    const PipEnvironment offline(wheels);

    const QString script = QString::fromStdString(folder.file("probe.py"));
    TestSupport::writeFile(script.toStdString(), "import tarvo_probe\nprint('probe', tarvo_probe.VALUE)\n");
    ScriptHost host; // the automatic choice: the program's own Python
    ASSERT_TRUE(ScriptHost::isAppPython(host.pythonExecutable())) << host.pythonExecutable().toStdString();
    ScriptController controller(&host);
    controller.setFiles({script});
    ScriptPanel panel(&controller);
    panel.selectScript(script);
    auto* run = panel.findChild<QPushButton*>("runButton");
    auto* install = panel.findChild<QPushButton*>("installButton");
    auto* console = panel.findChild<QTextBrowser*>("console");
    ASSERT_TRUE(run && install && console);

    run->click();
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return controller.entryFor(script)->state == ScriptHost::Failed; }, 60000));
    ASSERT_TRUE(install->isVisibleTo(&panel)) << controller.entryFor(script)->errorText.toStdString();
    EXPECT_EQ(install->text(), "Install tarvo_probe");

    // Only after the user agreed, naming the package and the interpreter it goes into.
    TestSupport::ModalAnswers agree({{"messageButtonYes", QString()}});
    install->click();
    ASSERT_EQ(agree.seen().size(), 1);
    EXPECT_EQ(agree.seen().first().title, "Install tarvo_probe");
    EXPECT_TRUE(agree.seen().first().text.contains("\"tarvo_probe\""));
    EXPECT_TRUE(agree.seen().first().text.contains(QDir::toNativeSeparators(host.pythonExecutable())));
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return console->toPlainText().contains("pip finished.") || console->toPlainText().contains("pip failed"); },
        120000));
    EXPECT_TRUE(console->toPlainText().contains("pip finished.")) << console->toPlainText().toStdString();
    EXPECT_TRUE(console->toPlainText().contains("Successfully installed tarvo_probe-1.0"));
    EXPECT_TRUE(install->isEnabled());

    // The module now imports in the scripts' interpreter: the script runs to its end.
    run->click();
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            const auto entry = controller.entryFor(script);
            return entry->hasRun && !controller.isRunning(script) && entry->startTime.isValid() &&
                   entry->state != ScriptHost::Failed && entry->endedByItself;
        },
        60000))
        << controller.entryFor(script)->errorText.toStdString();
    EXPECT_TRUE(console->toPlainText().contains("probe 42")) << console->toPlainText().toStdString();
}
