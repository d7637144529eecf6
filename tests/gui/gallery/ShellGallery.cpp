// Renders the window shell widgets in both themes and both languages to PNG files, so that a
// person can look at them: shell_<theme>_<language>.png (title bar, status bar, project
// explorer with a DBC and an LDF file loaded, Databases page) in the folder given as the first
// argument (default: "gallery"). Exits non-zero when a theme, catalogue, database or file fails.

#include "core/projects/ProjectManager.h"
#include "gui/support/DatabaseSamples.h"
#include "gui/util/I18nManager.h"
#include "gui/util/Resources.h"
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/StatusBarWidget.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    GUI::Util::initResources();
    QApplication app(argc, argv);
    GUI::Util::initUiScale();
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    TestSupport::TemporaryFolder folder;
    const QString dbc = TestSupport::writeSample(folder, "powertrain.dbc", TestSupport::sampleDbcText());
    const QString ldf = TestSupport::writeSample(folder, "seat.ldf", TestSupport::sampleLdfText());
    auto& projects = Core::Managers::ProjectManager::instance();
    if (dbc.isEmpty() || ldf.isEmpty() || !projects.newProject(QStringLiteral("Powertrain bench"))) {
        std::fprintf(stderr, "cannot prepare the sample project\n");
        return 1;
    }

    int failures = 0;
    for (const QString& language : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        if (!I18nManager::instance().loadLanguage(language)) {
            std::fprintf(stderr, "cannot load language %s\n", qPrintable(language));
            return 1;
        }
        for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (!ThemeManager::instance().loadTheme(theme)) {
                std::fprintf(stderr, "cannot load theme %s\n", qPrintable(theme));
                return 1;
            }
            QMainWindow window;
            auto* titleBar = new GUI::Widgets::CustomTitleBar(&window);
            titleBar->applyTheme(theme);
            titleBar->setAccountState(true, QStringLiteral("grace.hopper@example.com"));
            window.setMenuWidget(titleBar);

            auto* central = new QWidget;
            auto* row = new QHBoxLayout(central);
            auto* explorer = new GUI::Widgets::ProjectExplorer;
            explorer->setEmptyStateVisible(false);
            explorer->setProjectName(QStringLiteral("Powertrain bench"));
            explorer->setHardwareStatus(QStringLiteral("Simulated CAN"), true, QStringLiteral("CAN1, CAN2"));
            explorer->addDatabaseFile(dbc);
            explorer->addDatabaseFile(ldf);
            explorer->addDatabaseFile(QDir(QString::fromStdString(folder.path())).filePath("missing.dbc"));
            explorer->tree()->expandAll();
            explorer->setFixedWidth(380);
            row->addWidget(explorer);

            auto* pages = new QWidget;
            auto* column = new QVBoxLayout(pages);
            for (const QString& path : {dbc, ldf}) {
                auto* page = new GUI::Widgets::DatabasesPanel;
                page->setProject(projects.currentProject());
                page->setCurrentDatabase(path);
                column->addWidget(page);
            }
            row->addWidget(pages, 1);
            window.setCentralWidget(central);

            auto* status = new GUI::Widgets::StatusBarWidget(&window);
            status->setConnectionStatus(true, QStringLiteral("Simulated CAN"));
            status->setMessageCounts(5000000123ULL, 4000000000ULL, 1000000123ULL);
            status->setBusStatus(QStringLiteral("CAN1: error passive"), QString(), false);
            window.setStatusBar(status);

            window.resize(1600, 1000);
            window.show();
            QApplication::processEvents();
            const QString path = QDir(outDir).filePath(QStringLiteral("shell_%1_%2.png").arg(theme, language));
            if (!window.grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("wrote %s\n", qPrintable(path));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
