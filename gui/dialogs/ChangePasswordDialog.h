#pragma once

#include "gui/dialogs/TarvoDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Infrastructure::Cloud {
class CloudSession;
struct CloudError;
}

namespace GUI::Dialogs {

// Changes the signed-in account's password: checks the three entries here, hands them to the
// session and closes as accepted once the service confirms (which signs out every session of
// the account, this one too). An answer after the dialog was closed is ignored.
class ChangePasswordDialog : public TarvoDialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent = nullptr);

    void done(int result) override;

private slots:
    void onSubmit();

private:
    void setBusy(bool busy);
    void showError(const QString& text);
    void onResult(const Infrastructure::Cloud::CloudError& error);

    Infrastructure::Cloud::CloudSession* m_session;
    bool m_closed = false;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace GUI::Dialogs
