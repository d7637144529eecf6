#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QString>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace Infrastructure::Cloud {
class CloudSession;
struct CloudError;
}

namespace GUI::Dialogs {

// Signs in to the Tarvo account, creates one, resets a forgotten password or binds a further
// login method to the signed-in account. Checks the input here, hands it to the session and
// shows the outcome in a status line; holds no tokens itself. An answer that arrives after the
// dialog is gone is dropped.
class LoginDialog : public TarvoDialog {
    Q_OBJECT

public:
    enum Mode { SignIn = 0, SignUp = 1, BindIdentity = 2, ResetPassword = 3 };

    explicit LoginDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr);

    // Binds a login method ("EMAIL" or "PHONE") to the signed-in account; the method is fixed.
    void startBindIdentity(const QString& identityType);

    Mode mode() const { return m_mode; }
    QString identityType() const;

    // The identifier checks: an at sign for an address, a mainland mobile number (optionally
    // after 86 or +86) for a phone.
    static bool looksLikeEmail(const QString& identifier);
    static bool looksLikePhone(const QString& identifier);

    void done(int result) override;

private slots:
    void onPrimaryClicked();
    void onSwitchMode();
    void onForgotPassword();
    void onSendVerificationCode();

private:
    void buildUi();
    void setMode(Mode mode);
    void updateIdentityFields();
    void setBusy(bool busy);
    void showError(const QString& text);
    void showStatus(const QString& text, const char* styleSheet);
    void onPrimaryResult(const Infrastructure::Cloud::CloudError& error);
    void onSendResult(const Infrastructure::Cloud::CloudError& error);
    void setRowVisible(QWidget* field, bool visible);
    QString primaryText() const;

    Infrastructure::Cloud::CloudSession* m_session;
    Mode m_mode = SignIn;
    bool m_closed = false;
    QLabel* m_title = nullptr;
    QLabel* m_methodLabel = nullptr;
    QWidget* m_methodRow = nullptr;
    QRadioButton* m_byEmail = nullptr;
    QRadioButton* m_byPhone = nullptr;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_identifier = nullptr;
    QWidget* m_codeRow = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_send = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_displayName = nullptr;
    QWidget* m_agreementRow = nullptr;
    QCheckBox* m_agree = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_switch = nullptr;
    QPushButton* m_forgot = nullptr;
};

} // namespace GUI::Dialogs
