/*
 * Starts the desktop application. main first checks for a display, then turns any exception from
 * run into a logged failure code. run brings the program up in a fixed order: high-DPI policy, the
 * QApplication, crash reporting, font, logging, configuration, theme, language, the application
 * service and the main window. It returns -1 at the first failure among logging, configuration,
 * the service and the window. After the event loop ends it shuts the service down, launches any
 * pending update, stops the log and releases its objects with the QApplication last. Environment
 * variables add test hooks: a UI test server, a delayed deliberate crash and a timed close that
 * discards unsaved changes.
 */
#include "core/services/ApplicationService.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/mainwindow/MainWindow.h"
#include "gui/testing/UiTestServer.h"
#include "gui/util/AppUpdater.h"
#include "gui/util/I18nManager.h"
#include "gui/util/Resources.h"
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"
#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/config/ConfigurationManager.h"
#include "infrastructure/config/UserSettings.h"
#include "infrastructure/crash/CrashHandler.h"
#include "infrastructure/logging/LogManager.h"
#include "infrastructure/platform/DisplayCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QStyleFactory>
#include <QTextCodec>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

namespace {

// Returned by run and main for startup failures and uncaught exceptions; a missing display makes
// main return 1 instead.
constexpr int kStartupFailure = -1;
constexpr int kCrashTestDelayMs = 3000;
// Interval at which a test-driven close looks for the save prompt to dismiss.
constexpr int kDiscardPollMs = 200;

// Crashes the way the crash-test variable asks, so the crash handler's reports can be checked.
[[noreturn]] void runCrashTest(const QString& mode)
{
    // Any other mode, including unrecognised text, falls through to the write through a null
    // pointer; the final abort ends the process if that write does not.
    if (mode == QLatin1String("terminate"))
        std::terminate();
    if (mode == QLatin1String("abort"))
        std::abort();
    // A write to address zero that the compiler cannot see through.
    static volatile std::uintptr_t zeroAddress = 0;
    *reinterpret_cast<volatile std::int32_t*>(zeroAddress) = 1;
    std::abort();
}

// Gives six fractional digits, so a ratio of 1.5 logs as "1.500000"; snprintf truncates rather
// than overruns the 64-byte buffer.
QString fmtNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return QString::fromLatin1(text);
}

int run(int argc, char** argv)
{
    auto& log = LogManager::getInstance();
    // These scaling settings take effect only when set before the QApplication is constructed,
    // which is why they precede it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    auto app = std::make_unique<QApplication>(argc, argv);
    GUI::Util::initUiScale();
    QCoreApplication::setApplicationName(QStringLiteral("TarvoStudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.7.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarvostudio.com"));

    // The folder is computed once and used by both the handler, which is given native separators,
    // and the store below.
    auto crashFolder = std::make_unique<QString>(Infrastructure::Cloud::CrashReportStore::crashDirectory());
    const bool crashHandlerInstalled = CrashHandler::install(QDir::toNativeSeparators(*crashFolder).toStdString(),
                                                             QCoreApplication::applicationVersion().toStdString());
    {
        // Scoped to this block so the store is destroyed before the rest of startup continues.
        Infrastructure::Cloud::CrashReportStore store(*crashFolder);
        store.prune();
        store.attachLogTail(Infrastructure::Cloud::CrashReportStore::logFilePath());
    }

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto font = std::make_unique<QFont>(QStringLiteral("Segoe UI"));
    // The size follows the UI scale: at a scale of 1.25 the font is 11 × 1.25 = 13.75 points.
    font->setPointSizeF(11.0 * GUI::Util::uiScale());
    // The Noto families come last so that Chinese text renders where the Windows fonts are missing.
    font->setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DengXian"), QStringLiteral("Microsoft YaHei"),
                       QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(*font);

    // Logging starts after the crash handler, so the handler's result is kept in
    // crashHandlerInstalled and only logged here.
    if (!log.initialize(std::string())) {
        std::cerr << "Failed to initialize logging system" << std::endl;
        return kStartupFailure;
    }
    log.info("Tarvo Studio starting...");
    if (!crashHandlerInstalled)
        log.warning("Crash handler not installed");
    log.info(("DPI: devicePixelRatio=" + fmtNumber(app->devicePixelRatio())
              + ", uiScale=" + fmtNumber(GUI::Util::uiScale()))
                 .toStdString());

    // Configuration has to load before the user settings below are read.
    if (!Infrastructure::Config::ConfigurationManager::instance().load(std::string())) {
        log.error("Failed to initialize configuration manager");
        return kStartupFailure;
    }

    auto settings = Infrastructure::Config::openUserSettings();
    // If the light fallback also fails, its result is not checked here; an empty style sheet is
    // caught further down, and the application then keeps the Fusion style.
    const QString theme = settings->value(QStringLiteral("theme"), QStringLiteral("light")).toString();
    if (!ThemeManager::instance().loadTheme(theme)) {
        log.warning(("Failed to load theme: " + theme + ", falling back to light").toStdString());
        ThemeManager::instance().loadTheme(QStringLiteral("light"));
    }
    auto& languages = I18nManager::instance();
    // A saved language takes precedence; the detected system language is used only when no setting
    // exists.
    const QString language = settings->value(QStringLiteral("language"), languages.detectSystemLanguage()).toString();
    if (!languages.loadLanguage(language)) {
        log.warning(("Failed to load language: " + language + ", falling back to en_US").toStdString());
        languages.loadLanguage(QStringLiteral("en_US"));
    }

    auto appService = std::make_shared<Core::Services::ApplicationService>();
    if (!appService->initialize(std::string())) {
        log.error("Failed to initialize application service");
        GUI::Dialogs::MessageDialog::critical(
            nullptr, QObject::tr("Initialization Error"),
            QObject::tr("Failed to initialize application service. Please check the logs for details."));
        return kStartupFailure;
    }
    log.info("Application service initialized successfully");

    // The window has no parent and is owned here, so this code controls when it is destroyed,
    // before the QApplication.
    std::unique_ptr<GUI::MainWindow::MainWindow> window(new GUI::MainWindow::MainWindow(nullptr));
    window->setApplicationService(appService);
    if (!window->initialize()) {
        log.error("Failed to initialize main window");
        GUI::Dialogs::MessageDialog::critical(
            nullptr, QObject::tr("Initialization Error"),
            QObject::tr("Failed to initialize Tarvo Studio. Please check the logs for details."));
        return kStartupFailure;
    }

    const QString styleSheet = ThemeManager::instance().styleSheet();
    if (styleSheet.isEmpty())
        log.warning("Cannot apply theme: style sheet is empty");
    else
        ThemeManager::instance().applyToApplication(app.get());
    window->show();

    // Automated UI tests only: the application object owns the server.
    if (qEnvironmentVariableIntValue("TARVO_UI_TEST") == 1)
        new GUI::Testing::UiTestServer(window.get(), app.get());
    log.info("Tarvo Studio started successfully");

    // The lambdas below capture this raw pointer. That is valid because the window is reset only
    // after exec returns.
    QWidget* windowPointer = window.get();
    GUI::Util::AppUpdater::scheduleStartupCheck(windowPointer);

    const QString crashTest = qEnvironmentVariable("TARVO_CRASH_TEST");
    if (!crashTest.isEmpty()) {
        log.warning(("TARVO_CRASH_TEST=" + crashTest + ": crashing in 3 seconds").toStdString());
        // The text is captured by value and the timer is parented to the application, so it fires
        // only while the event loop runs.
        QTimer::singleShot(kCrashTestDelayMs, app.get(), [crashTest] { runCrashTest(crashTest); });
    }
    // Test hook: the window closes itself after this many milliseconds, as a user closing it
    // would. A project the run changed and did not save asks to be saved; the run ends without
    // saving it.
    bool closeAfterOk = false;
    // closeAfterOk is false when the variable is unset or not a number. Zero or negative values
    // disable the hook, while TARVO_CLOSE_AFTER_MS=5000 closes the window after 5 seconds.
    const int closeAfterMs = qEnvironmentVariableIntValue("TARVO_CLOSE_AFTER_MS", &closeAfterOk);
    const auto closeAsAUser = [windowPointer] {
        // The poll starts before close() because close may open a modal save prompt whose nested
        // loop would otherwise block. The timer still fires inside that loop, clicks Discard, and
        // keeps polling until its parent window is destroyed.
        auto* discard = new QTimer(windowPointer);
        discard->setInterval(kDiscardPollMs);
        QObject::connect(discard, &QTimer::timeout, windowPointer, [] {
            QWidget* box = QApplication::activeModalWidget();
            if (auto* button = box != nullptr ? box->findChild<QAbstractButton*>("messageButtonDiscard") : nullptr) {
                LogManager::getInstance().info("Closing without saving the project's changes");
                button->click();
            }
        });
        discard->start();
        windowPointer->close();
    };
    if (closeAfterOk && closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, windowPointer, closeAsAUser);

    // The exit code is kept so that the shutdown steps below can run before it is returned.
    const int exitCode = QApplication::exec();

    log.info("Tarvo Studio shutting down...");
    // The service shuts down and the update is launched while logging is still running, so
    // messages from both are recorded.
    appService->shutdown();
    GUI::Util::AppUpdater::launchPendingUpdate();
    log.shutdown();

    // Every widget must be gone before the QApplication, so app is reset last.
    window.reset();
    appService.reset();
    settings.reset();
    font.reset();
    crashFolder.reset();
    app.reset();
    return exitCode;
}

} // namespace

// No Qt object exists yet, so a missing display is reported on stderr with its reason and exits
// with 1.
int main(int argc, char** argv)
{
    GUI::Util::initResources();
    std::string reason;
    if (!Infrastructure::Platform::displayAvailable(&reason)) {
        std::cerr << "Tarvo Studio needs a graphical display and cannot open one (" << reason
                  << "). Start it on a desktop session, or under xvfb-run." << std::endl;
        return 1;
    }
    // Any exception escaping run, including a non-standard type, is logged and printed and becomes
    // the startup failure code.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Fatal uncaught exception: ") + e.what());
        std::cerr << "Fatal error: " << e.what() << std::endl;
        return kStartupFailure;
    } catch (...) {
        LogManager::getInstance().error("Fatal uncaught exception (non-std type)");
        std::cerr << "Unknown fatal error occurred" << std::endl;
        return kStartupFailure;
    }
}
