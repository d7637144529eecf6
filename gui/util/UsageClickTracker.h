#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace GUI::Util {

// Counts left clicks on enabled, named buttons as usage events "ui.<tab key>.<object name>".
// Installed on the application object it sees the events of every window; it never consumes
// an event. GUI thread only.
class UsageClickTracker : public QObject {
    Q_OBJECT

public:
    explicit UsageClickTracker(QObject* watched);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The "tabKey" property of the nearest page above the widget, else the object name of its
    // window ("main" when that has none).
    static QString tabKeyFor(QWidget* widget);
};

} // namespace GUI::Util
