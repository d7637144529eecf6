// Renders the window shell widgets in both themes and both languages to PNG files, so that a
// person can look at them: shell_<theme>_<language>.png (title bar, status bar, project
// explorer with a DBC and an LDF file loaded, Databases page) in the folder given as the first
// argument (default: "gallery"). Exits non-zero when a theme, catalogue, database or file fails.

#include "GalleryRun.h"
#include "core/projects/ProjectManager.h"
#include "gui/support/DatabaseSamples.h"
#include "gui/widgets/CustomTitleBar.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/ProjectExplorer.h"
#include "gui/widgets/StatusBarWidget.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    TestSupport::TemporaryFolder folder;
    QString dbc;
    QString ldf;
    const auto prepare = [&] {
        auto& projects = Core::Managers::ProjectManager::instance();
        dbc = TestSupport::writeSample(folder, "powertrain.dbc", TestSupport::sampleDbcText());
        ldf = TestSupport::writeSample(folder, "seat.ldf", TestSupport::sampleLdfText());
        if (!dbc.isEmpty() && !ldf.isEmpty() && projects.newProject(QStringLiteral("Powertrain bench")))
            return true;
        std::fprintf(stderr, "cannot prepare the sample project\n");
        return false;
    };
    return Gallery::run(argc, argv, QStringLiteral("shell"), prepare, [&](const QString&, const QString& theme) {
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
            page->setProject(Core::Managers::ProjectManager::instance().currentProject());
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
        return window.grab().toImage();
    });
}
