#pragma once

// Stand-in for the sign-in dialog, with its class name and constructor, so that the main
// window's account commands open it now. The cloud dialogs (sign-in, change password, feedback,
// usage statistics) replace this file.

#include "gui/dialogs/StandInDialog.h"

#include <QtGlobal>

namespace Infrastructure::Cloud {
class CloudSession;
}

namespace GUI::Dialogs {

class LoginDialog : public StandInDialog {
public:
    LoginDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr)
        : StandInDialog(parent, "GUI::Dialogs::LoginDialog", QT_TRANSLATE_NOOP("GUI::Dialogs::LoginDialog", "Sign In"),
                        QT_TRANSLATE_NOOP("GUI::Dialogs::LoginDialog",
                                          "Signing in to your Tarvo account comes with the next update."))
    {
        Q_UNUSED(session);
    }

    // Switches the dialog to binding a login method ("EMAIL") to the signed-in account.
    void startBindIdentity(const QString& identityType)
    {
        note(QStringLiteral("GUI::Dialogs::LoginDialog::startBindIdentity ") + identityType);
    }
};

} // namespace GUI::Dialogs
