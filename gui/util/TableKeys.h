#pragma once

#include <QAbstractItemView>

namespace GUI::Util {

// Tab and Shift+Tab leave the table for the page's next control: a table that steps through its
// cells wraps round them for ever, and the keyboard never reaches the rest of the page. The arrow
// keys move within it, and Tab in an open cell editor still moves on to the next cell.
inline void letTabLeave(QAbstractItemView* view)
{
    view->setTabKeyNavigation(false);
}

} // namespace GUI::Util
