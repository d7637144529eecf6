#pragma once

// Stand-in for the Hardware page: an empty page under the page's class name, so that the main
// window opens it now. The Hardware page widget (device tree, channel rows, bit timing, connect)
// replaces this file.

#include <QWidget>

namespace GUI::Widgets {

class DevicePanel : public QWidget {
    Q_OBJECT

public:
    explicit DevicePanel(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace GUI::Widgets
