#pragma once

#include "bench/support/SmokeRun.h"
#include "gui/util/Resources.h"
#include "infrastructure/cloud/UsageStats.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

namespace BenchSupport {

// The main of a benchmark that runs the main window: offscreen unless a platform is asked for,
// with settings, projects, documents and the log in the run's scratch folder, not the user's, the
// cloud pointed nowhere and the usage-statistics question answered. `onSmokeRun` picks the
// small case of a smoke run.
template <typename OnSmokeRun>
int runWindowBenchmarks(int argc, char** argv, OnSmokeRun onSmokeRun)
{
    if (!useScratchFolder())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's documents and Qt's test-mode folders are found below the home folder.
    const QString home = QString::fromStdString(scratchFolder());
    qputenv("HOME", home.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/config"));
    QSettings(QStringLiteral("Tarvo"), QStringLiteral("TarvoStudio"))
        .setValue(QStringLiteral("cloud/baseUrl"), QStringLiteral("http://127.0.0.1:9"));
    GUI::Util::initResources();
    QApplication app(argc, argv);
    // A user who has answered the usage-statistics question: its first-run box is modal and would
    // stop any benchmark that runs the window longer than a few seconds.
    Infrastructure::Cloud::UsageStats::instance().setConsent(false);
    return runBenchmarks(argc, argv, onSmokeRun);
}

} // namespace BenchSupport
