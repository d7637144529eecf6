#pragma once

#include <QString>

namespace GUI::Util {

// A tool tip that shows `text` literally. Qt renders a tool tip as rich text when it looks like
// HTML, so text taken from a file (a crafted database comment, say) could otherwise inject
// markup, image reads of local files included. Text that does not look like HTML is returned
// unchanged.
QString plainToolTip(const QString& text);

} // namespace GUI::Util
