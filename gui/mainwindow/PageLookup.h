#pragma once

#include "gui/mainwindow/TabManager.h"

#include <QLatin1String>

namespace GUI::MainWindow {

// The open page under a tab key when it is of the given class; null when there is no tab manager,
// no such page, or a page of another class.
template <typename Page>
Page* pageOf(const TabManager* tabs, const char* key)
{
    return tabs != nullptr ? qobject_cast<Page*>(tabs->findTab(QLatin1String(key))) : nullptr;
}

} // namespace GUI::MainWindow
