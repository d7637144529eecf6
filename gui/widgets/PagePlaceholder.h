#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace GUI::Widgets {

// Gives a page that is still a stand-in its one centred line saying what will replace it.
QLabel* addPlaceholderLine(QWidget* page, const QString& text);

} // namespace GUI::Widgets
