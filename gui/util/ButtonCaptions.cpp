#include "gui/util/ButtonCaptions.h"

#include <QApplication>
#include <QChildEvent>
#include <QPushButton>

namespace GUI::Util {

namespace {

class ButtonCaptionKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget is polished before its parent hears ChildPolished; a sheet set later polishes
        // it again before sending it StyleChange. Either way the sheet's minimum is in place here.
        QObject* polished = nullptr;
        if (event->type() == QEvent::ChildPolished)
            polished = static_cast<QChildEvent*>(event)->child();
        else if (event->type() == QEvent::StyleChange)
            polished = watched;
        auto* button = qobject_cast<QPushButton*>(polished);
        // Qt marks the minimum width its style sheet style set with this property.
        if (button != nullptr && button->property("_q_stylesheet_minw").toBool())
            button->setMinimumWidth(0);
        return false;
    }
};

} // namespace

void keepButtonCaptionsWhole()
{
    static ButtonCaptionKeeper* keeper = nullptr;
    if (keeper != nullptr || QCoreApplication::instance() == nullptr)
        return;
    keeper = new ButtonCaptionKeeper(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keeper);
}

} // namespace GUI::Util
