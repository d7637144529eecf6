/*
 * Event filter that counts button clicks for usage statistics. It watches the object it is
 * parented to. On a left-button release inside an enabled button with a usable name, it adds one
 * to the counter ui.<tab key>.<name>, where the tab key comes from walking up the button's
 * parents. Every event is passed on.
 */
#include "gui/util/UsageClickTracker.h"

#include "infrastructure/cloud/UsageStats.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace GUI::Util {

UsageClickTracker::UsageClickTracker(QObject* watched) : QObject(watched)
{
    watched->installEventFilter(this);
}

bool UsageClickTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (button && button->isEnabled() && mouse->button() == Qt::LeftButton &&
            button->rect().contains(mouse->pos())) {
            const QString name = button->objectName();
            // Unnamed buttons, and Qt's internal ones named qt_..., are skipped.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
                Infrastructure::Cloud::UsageStats::instance().increment(
                    QStringLiteral("ui.") + tabKeyFor(button) + QLatin1Char('.') + name, 1);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

QString UsageClickTracker::tabKeyFor(QWidget* widget)
{
    for (QWidget* current = widget; current; current = current->parentWidget()) {
        const QString key = current->property("tabKey").toString();
        if (!key.isEmpty()) {
            return key;
        }
        // The walk stops at the first window, so a dialog's buttons take the dialog's name and not
        // a tab key of the window behind it.
        if (current->isWindow()) {
            return current->objectName().isEmpty() ? QStringLiteral("main") : current->objectName();
        }
    }
    return QStringLiteral("main");
}

} // namespace GUI::Util
