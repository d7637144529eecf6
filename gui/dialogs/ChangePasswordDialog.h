#pragma once

// Stand-in for the change-password dialog, with its class name and constructor; accepted when
// the password was changed. The cloud dialogs (sign-in, change password, feedback, usage
// statistics) replace this file.

#include "gui/dialogs/StandInDialog.h"

#include <QtGlobal>

namespace Infrastructure::Cloud {
class CloudSession;
}

namespace GUI::Dialogs {

class ChangePasswordDialog : public StandInDialog {
public:
    ChangePasswordDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr)
        : StandInDialog(parent, "GUI::Dialogs::ChangePasswordDialog",
                        QT_TRANSLATE_NOOP("GUI::Dialogs::ChangePasswordDialog", "Change Password"),
                        QT_TRANSLATE_NOOP("GUI::Dialogs::ChangePasswordDialog",
                                          "Changing the password comes with the next update."))
    {
        Q_UNUSED(session);
    }
};

} // namespace GUI::Dialogs
