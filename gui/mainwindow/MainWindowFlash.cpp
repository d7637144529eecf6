/*
 * Builds the Flash page and keeps it in step with the window. The page reads the Diagnostics
 * settings that the window holds. Its edits go back into m_flashConfig and the project. The
 * diagnostic backend and the stored config are pushed to it by pushDiagnosticsBackend and
 * applyFlashConfig.
 */
#include "gui/mainwindow/MainWindow.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/mainwindow/TabManager.h"
#include "gui/widgets/FlashPanel.h"

namespace GUI::MainWindow {

QWidget* MainWindow::createFlashPage()
{
    auto* page = new GUI::Widgets::FlashPanel(this);
    // The addressing and key source are the Diagnostics page's, as the window keeps them.
    page->setSettingsSource([this] { return m_diagnosticsConfig; });
    page->applyConfig(m_flashConfig);
    connect(page, &GUI::Widgets::FlashPanel::configChanged, this,
            [this](const QJsonObject& config) {
                m_flashConfig = config;
                keepPageEditsInProject();
            });
    // The page gets the current backend at creation; later changes reach it only through
    // pushFlashBackend.
    page->setBackend(m_diagBackend, m_diagUnavailableText);
    return page;
}

void MainWindow::pushFlashBackend() const
{
    if (auto* page = pageOf<GUI::Widgets::FlashPanel>(m_tabManager, "Flash"))
        page->setBackend(m_diagBackend, m_diagUnavailableText);
}

void MainWindow::applyFlashConfig() const
{
    if (auto* page = pageOf<GUI::Widgets::FlashPanel>(m_tabManager, "Flash"))
        page->applyConfig(m_flashConfig);
}

} // namespace GUI::MainWindow
