#pragma once

// Stand-in for the feedback dialog, with its class name and constructor; it notes the size of
// the window picture it was given and sends nothing. The cloud dialogs (sign-in, change
// password, feedback, usage statistics) replace this file.

#include "gui/dialogs/StandInDialog.h"

#include <QImage>
#include <QtGlobal>

namespace Infrastructure::Cloud {
class CloudSession;
}

namespace GUI::Dialogs {

class FeedbackDialog : public StandInDialog {
public:
    FeedbackDialog(Infrastructure::Cloud::CloudSession* session, const QImage& screenshot, QWidget* parent = nullptr)
        : StandInDialog(parent, "GUI::Dialogs::FeedbackDialog",
                        QT_TRANSLATE_NOOP("GUI::Dialogs::FeedbackDialog", "Send Feedback"),
                        QT_TRANSLATE_NOOP("GUI::Dialogs::FeedbackDialog",
                                          "Sending feedback comes with the next update."))
    {
        Q_UNUSED(session);
        note(QStringLiteral("GUI::Dialogs::FeedbackDialog screenshot %1x%2")
                 .arg(screenshot.width())
                 .arg(screenshot.height()));
    }
};

} // namespace GUI::Dialogs
