/*
 * Collects the current password and the new one twice, checks them locally, then hands the pair to
 * the cloud session and waits for its callback. onSubmit validates the entries and sets the dialog
 * busy, the callback reaches onResult through a guarded pointer, and onResult either accepts the
 * dialog or restores the fields and shows the service's message. done() records that the dialog
 * closed, so an answer arriving after that is dropped even while the object still exists.
 */
#include "gui/dialogs/ChangePasswordDialog.h"

#include "gui/util/UiScale.h"
#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudSession.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace GUI::Dialogs {

using Infrastructure::Cloud::CloudError;

ChangePasswordDialog::ChangePasswordDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent)
    : TarvoDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("GUI::Dialogs::ChangePasswordDialog"));
    setModal(true);
    setWindowTitle(tr("Change Password"));
    setMinimumWidth(GUI::Util::scaled(380));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto* form = new QFormLayout;
    // Each field is masked, capped at 128 characters and given an object name; the lambda returns
    // the field so the caller can keep it as a member.
    auto addField = [this, form](const QString& label, const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(128);
        form->addRow(label, field);
        return field;
    };
    m_current = addField(tr("Current password"), "changePasswordCurrent");
    m_new = addField(tr("New password"), "changePasswordNew");
    m_new->setPlaceholderText(tr("At least 8 characters"));
    m_confirm = addField(tr("Confirm new password"), "changePasswordConfirm");
    layout->addLayout(form);

    auto* note = new QLabel(tr("After the password is changed, you will be signed out on all devices, including this "
                               "one, and need to sign in again with the new password."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#6b7680;"));
    layout->addWidget(note);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("changePasswordError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color:#d23f3f;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    m_submit = new QPushButton(tr("Change Password"), this);
    m_submit->setObjectName(QStringLiteral("changePasswordSubmit"));
    m_submit->setProperty("class", QStringLiteral("primary"));
    m_submit->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("changePasswordCancel"));
    footer->addWidget(m_submit);
    footer->addWidget(cancel);
    layout->addLayout(footer);
    setFooterRow(footer);

    connect(m_submit, &QPushButton::clicked, this, &ChangePasswordDialog::onSubmit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fitHeightToContents();
}

void ChangePasswordDialog::done(int result)
{
    // Set before the base class closes the dialog, so a callback that arrives later, while the
    // object is still alive, sees it closed and does nothing.
    m_closed = true;
    TarvoDialog::done(result);
}

void ChangePasswordDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->show();
    fitHeightToContents();
}

void ChangePasswordDialog::setBusy(bool busy)
{
    // The three fields and the submit button are disabled together, so the entries cannot change
    // and no second request can start while one is pending.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_current, m_new, m_confirm, m_submit})
        widget->setEnabled(!busy);
    m_submit->setText(busy ? tr("Please wait...") : tr("Change Password"));
    // The error is hidden only when going busy; it stays hidden until onResult shows a new one.
    if (busy)
        m_error->hide();
}

void ChangePasswordDialog::onSubmit()
{
    const QString current = m_current->text();
    const QString next = m_new->text();
    // The checks run in this order and stop at the first failure, so only one message shows. For
    // example, a 6-character new password that also differs from the confirmation reports only the
    // length.
    if (current.isEmpty()) {
        showError(tr("Please enter your current password."));
        return;
    }
    if (next.size() < 8) {
        showError(tr("The new password must be at least 8 characters."));
        return;
    }
    if (m_confirm->text() != next) {
        showError(tr("The two new passwords do not match."));
        return;
    }
    if (next == current) {
        showError(tr("The new password must be different from the current one."));
        return;
    }
    // Without a session, entries that pass every check send nothing, and the dialog stays as it
    // is, not busy.
    if (m_session == nullptr)
        return;
    setBusy(true);
    // The QPointer becomes null if the dialog is deleted before the session answers; m_closed
    // covers a dialog that is closed but not yet deleted.
    QPointer<ChangePasswordDialog> self(this);
    m_session->changePassword(current, next, [self](const CloudError& error) {
        if (self && !self->m_closed)
            self->onResult(error);
    });
}

void ChangePasswordDialog::onResult(const CloudError& error)
{
    // On success, accept closes the dialog without clearing the busy state first.
    if (error.isOk()) {
        accept();
        return;
    }
    setBusy(false);
    // Falls back to a generic text when the service gave no message.
    showError(error.message.isEmpty() ? tr("Failed to change the password. Please try again later.") : error.message);
}

} // namespace GUI::Dialogs
