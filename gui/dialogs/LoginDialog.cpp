/*
 * Runs the account dialog in four modes: sign in, sign up, bind a login method and reset a
 * password. All four modes share one set of widgets, which setMode and updateIdentityFields show,
 * hide and relabel. The primary button and the send-code button check the fields locally, lock the
 * form with setBusy and call the cloud session with a callback. The callback reaches
 * onPrimaryResult or onSendResult only while the dialog still exists and has not been closed. A
 * successful primary action accepts the dialog, and a failure shows the session's message in the
 * status line.
 */
#include "gui/dialogs/LoginDialog.h"

#include "gui/util/UiScale.h"
#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudSession.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace GUI::Dialogs {

using Infrastructure::Cloud::CloudError;

namespace {

// Status line style for errors; the status label starts out with it.
const char* const kLoginErrorStyle = "color:#d23f3f;";
// Status line style for confirmations such as a sent code or reset message.
const char* const kSuccessStyle = "color:#2c8c4a;";
const char* const kSiteBase = "https://www.tarvo.example";

// Placeholder shown in the identifier field when the identity is an email.
QString sampleEmail()
{
    return QStringLiteral("name@example.com");
}

// Placeholder shown in the identifier field when the identity is a phone number.
QString samplePhone()
{
    return QStringLiteral("13800138000");
}

} // namespace

LoginDialog::LoginDialog(Infrastructure::Cloud::CloudSession* session, QWidget* parent)
    : TarvoDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("GUI::Dialogs::LoginDialog"));
    buildUi();
    setMode(SignIn);
}

bool LoginDialog::looksLikeEmail(const QString& identifier)
{
    // Only the presence of @ is checked, e.g. a@b passes and anything without @ fails.
    return identifier.contains(QLatin1Char('@'));
}

bool LoginDialog::looksLikePhone(const QString& identifier)
{
    // Accepts an optional 86 or +86 prefix, then 1, a digit from 3 to 9 and nine more digits; e.g.
    // +86 followed by 13912345678 matches, while a ten-digit number or one starting with 12 does
    // not.
    static const QRegularExpression pattern(QStringLiteral("^(?:\\+?86)?1[3-9]\\d{9}$"));
    return pattern.match(identifier).hasMatch();
}

QString LoginDialog::identityType() const
{
    // The radio buttons still decide the method while their row is hidden; the value goes to the
    // session as PHONE or EMAIL.
    return m_byPhone->isChecked() ? QStringLiteral("PHONE") : QStringLiteral("EMAIL");
}

void LoginDialog::buildUi()
{
    setModal(true);
    setWindowTitle(tr("Tarvo Account"));
    setMinimumWidth(GUI::Util::scaled(360));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 4);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_methodLabel = new QLabel(tr("Sign-up method"), this);
    layout->addWidget(m_methodLabel);
    m_methodRow = new QWidget(this);
    auto* methods = new QHBoxLayout(m_methodRow);
    methods->setContentsMargins(0, 0, 0, 0);
    methods->setSpacing(18);
    m_byEmail = new QRadioButton(tr("Email registration"), m_methodRow);
    m_byEmail->setObjectName(QStringLiteral("registerByEmail"));
    m_byPhone = new QRadioButton(tr("Phone registration (+86)"), m_methodRow);
    m_byPhone->setObjectName(QStringLiteral("registerByPhone"));
    // Email is checked by default, so identityType starts as EMAIL.
    m_byEmail->setChecked(true);
    methods->addWidget(m_byEmail);
    methods->addWidget(m_byPhone);
    methods->addStretch();
    layout->addWidget(m_methodRow);

    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setSpacing(10);
    m_identifier = new QLineEdit(this);
    m_identifier->setObjectName(QStringLiteral("loginEmail"));
    m_form->addRow(tr("Email or phone"), m_identifier);

    m_codeRow = new QWidget(this);
    auto* codeLayout = new QHBoxLayout(m_codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    m_code = new QLineEdit(m_codeRow);
    m_code->setObjectName(QStringLiteral("loginVerificationCode"));
    // Six characters at most, matching the six-digit check in onPrimaryClicked.
    m_code->setMaxLength(6);
    m_code->setPlaceholderText(tr("6-digit code"));
    m_send = new QPushButton(tr("Send code"), m_codeRow);
    m_send->setObjectName(QStringLiteral("loginSendCode"));
    codeLayout->addWidget(m_code);
    codeLayout->addWidget(m_send);
    m_form->addRow(tr("Verification code"), m_codeRow);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_form->addRow(tr("Password"), m_password);

    m_displayName = new QLineEdit(this);
    m_displayName->setObjectName(QStringLiteral("loginDisplayName"));
    m_displayName->setPlaceholderText(tr("Optional"));
    m_form->addRow(tr("Display name"), m_displayName);

    m_agreementRow = new QWidget(this);
    auto* agreement = new QHBoxLayout(m_agreementRow);
    agreement->setContentsMargins(0, 0, 0, 0);
    m_agree = new QCheckBox(m_agreementRow);
    m_agree->setObjectName(QStringLiteral("registerAgree"));
    auto* agreementText = new QLabel(m_agreementRow);
    agreementText->setWordWrap(true);
    agreementText->setTextFormat(Qt::RichText);
    // The agreement links are opened through the desktop's URL handler rather than inside the
    // dialog.
    agreementText->setOpenExternalLinks(true);
    agreementText->setText(tr("I have read and agree to the ") +
                           QStringLiteral("<a href=\"%1/terms\">%2</a>").arg(QLatin1String(kSiteBase),
                                                                            tr("Terms of Service")) +
                           tr(" and the ") +
                           QStringLiteral("<a href=\"%1/privacy\">%2</a>").arg(QLatin1String(kSiteBase),
                                                                              tr("Privacy Policy")));
    agreement->addWidget(m_agree, 0, Qt::AlignTop);
    agreement->addWidget(agreementText, 1);
    m_form->addRow(m_agreementRow);
    layout->addLayout(m_form);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("loginStatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QLatin1String(kLoginErrorStyle));
    m_status->hide();
    layout->addWidget(m_status);

    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("loginPrimary"));
    m_primary->setProperty("class", QStringLiteral("primary"));
    m_primary->setDefault(true);
    m_primary->setMinimumHeight(34);
    layout->addWidget(m_primary);

    auto* bottom = new QHBoxLayout;
    m_switch = new QPushButton(this);
    m_switch->setObjectName(QStringLiteral("loginSwitchMode"));
    m_switch->setFlat(true);
    m_switch->setCursor(Qt::PointingHandCursor);
    m_forgot = new QPushButton(tr("Forgot password?"), this);
    m_forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    m_forgot->setFlat(true);
    m_forgot->setCursor(Qt::PointingHandCursor);
    bottom->addWidget(m_switch);
    bottom->addStretch();
    bottom->addWidget(m_forgot);
    layout->addLayout(bottom);

    connect(m_primary, &QPushButton::clicked, this, &LoginDialog::onPrimaryClicked);
    connect(m_identifier, &QLineEdit::returnPressed, this, &LoginDialog::onPrimaryClicked);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginDialog::onPrimaryClicked);
    connect(m_switch, &QPushButton::clicked, this, &LoginDialog::onSwitchMode);
    connect(m_forgot, &QPushButton::clicked, this, &LoginDialog::onForgotPassword);
    connect(m_send, &QPushButton::clicked, this, &LoginDialog::onSendVerificationCode);
    // Only the newly checked button reacts, so one change of method refreshes the fields once
    // instead of twice.
    for (QRadioButton* method : {m_byEmail, m_byPhone}) {
        connect(method, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                updateIdentityFields();
        });
    }
}

void LoginDialog::setRowVisible(QWidget* field, bool visible)
{
    // Shows or hides a whole form row: the field and, when the form has one, its label.
    field->setVisible(visible);
    if (QWidget* label = m_form->labelForField(field))
        label->setVisible(visible);
}

QString LoginDialog::primaryText() const
{
    switch (m_mode) {
    case SignUp:
        return tr("Sign Up");
    case BindIdentity:
        return tr("Bind");
    case ResetPassword:
        return tr("Reset Password");
    case SignIn:
        break;
    }
    return tr("Sign In");
}

void LoginDialog::setMode(Mode mode)
{
    m_mode = mode;
    auto* passwordLabel = qobject_cast<QLabel*>(m_form->labelForField(m_password));
    auto* identifierLabel = qobject_cast<QLabel*>(m_form->labelForField(m_identifier));
    // Indexed by mode, so the order of these titles must follow the Mode enumerators.
    static const char* const titles[] = {QT_TR_NOOP("Sign in to your Tarvo account"),
                                         QT_TR_NOOP("Create a Tarvo account"), QT_TR_NOOP("Bind a login method"),
                                         QT_TR_NOOP("Reset your password")};
    m_title->setText(tr(titles[mode]));
    m_primary->setText(primaryText());
    // Bind mode offers no switch, so the user cannot leave it for another mode from here.
    m_switch->setVisible(mode != BindIdentity);
    if (mode == SignIn)
        m_switch->setText(tr("No account? Sign up"));
    else if (mode == SignUp)
        m_switch->setText(tr("Already have an account? Sign in"));
    else
        m_switch->setText(tr("Back to sign in"));
    m_forgot->setVisible(mode == SignIn);
    // Reset mode's code row is decided afterwards by updateIdentityFields, which shows it again.
    setRowVisible(m_codeRow, mode == SignUp || mode == BindIdentity);
    passwordLabel->setText(mode == BindIdentity    ? tr("Current password")
                           : mode == ResetPassword ? tr("New password")
                                                   : tr("Password"));
    m_password->setPlaceholderText(mode == BindIdentity ? tr("Enter your current password")
                                                        : tr("At least 8 characters"));
    setRowVisible(m_displayName, mode == SignUp);
    m_agreementRow->setVisible(mode == SignUp);
    if (mode == SignUp) {
        m_byEmail->setText(tr("Email registration"));
        m_byPhone->setText(tr("Phone registration (+86)"));
    } else if (mode == BindIdentity) {
        m_byEmail->setText(tr("Email"));
        m_byPhone->setText(tr("Phone (+86)"));
    } else if (mode == ResetPassword) {
        m_byEmail->setText(tr("Email reset link"));
        m_byPhone->setText(tr("Phone verification code (+86)"));
    }
    // The method row is hidden in every mode, while the radio buttons keep deciding identityType.
    m_methodLabel->hide();
    m_methodRow->hide();
    // The agreement is unchecked on every mode change, so each sign-up asks for it again.
    m_agree->setChecked(false);
    setRowVisible(m_password, true);
    m_primary->show();
    m_status->hide();
    // Sign in takes either kind of identity in one field, so no method-specific fields are set.
    if (mode == SignIn) {
        identifierLabel->setText(tr("Email"));
        m_identifier->setPlaceholderText(sampleEmail());
    } else {
        updateIdentityFields();
    }
    // Rows have been shown or hidden, so the dialog re-measures its layout and resizes to grow or
    // shrink to fit.
    if (isVisible()) {
        layout()->activate();
        setMinimumHeight(layout()->minimumSize().height());
        adjustSize();
    }
}

void LoginDialog::updateIdentityFields()
{
    // Sign in ignores the method buttons, so a toggle in that mode changes nothing.
    if (m_mode == SignIn)
        return;
    auto* identifierLabel = qobject_cast<QLabel*>(m_form->labelForField(m_identifier));
    const bool phone = identityType() == QLatin1String("PHONE");
    identifierLabel->setText(phone ? tr("Phone number (+86)") : tr("Email"));
    m_identifier->setPlaceholderText(phone ? samplePhone() : sampleEmail());
    // Reset by email only sends a link: the code, the new password and the primary button are
    // hidden, leaving the identifier and the send button.
    if (m_mode == ResetPassword) {
        setRowVisible(m_codeRow, true);
        m_code->setVisible(phone);
        setRowVisible(m_password, phone);
        m_primary->setVisible(phone);
        // The code row's label is hidden along with the code field, while the row stays visible to
        // hold the send button.
        if (QWidget* codeLabel = m_form->labelForField(m_codeRow))
            codeLabel->setVisible(phone);
        m_send->setText(phone ? tr("Send code") : tr("Send reset link"));
        if (phone) {
            qobject_cast<QLabel*>(m_form->labelForField(m_password))->setText(tr("New password"));
            m_password->setPlaceholderText(tr("At least 8 characters"));
        }
    } else {
        setRowVisible(m_codeRow, true);
        m_code->show();
        setRowVisible(m_password, true);
        m_primary->show();
        m_send->setText(tr("Send code"));
    }
    // Switching method empties the fields, because a value typed for one kind of identity does not
    // fit the other.
    m_identifier->clear();
    m_code->clear();
    m_password->clear();
}

void LoginDialog::done(int result)
{
    // Marked closed before the base class hides the dialog, so any session callback that arrives
    // later is dropped.
    m_closed = true;
    TarvoDialog::done(result);
}

void LoginDialog::onSwitchMode()
{
    setMode(m_mode == SignIn ? SignUp : SignIn);
}

void LoginDialog::onForgotPassword()
{
    setMode(ResetPassword);
}

void LoginDialog::startBindIdentity(const QString& identityType)
{
    m_mode = BindIdentity;  // so that the method button below does not clear in another mode
    (identityType == QLatin1String("EMAIL") ? m_byEmail : m_byPhone)->setChecked(true);
    // The caller fixes the method here, and setBusy keeps both buttons disabled while the mode is
    // BindIdentity.
    m_byEmail->setEnabled(false);
    m_byPhone->setEnabled(false);
    setMode(BindIdentity);
}

void LoginDialog::setBusy(bool busy)
{
    // Every input and button is locked while a request runs, so a second request cannot start on
    // top of it.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_identifier, m_code, m_password, m_displayName, m_send,
                                                           m_primary, m_switch, m_forgot})
        widget->setEnabled(!busy);
    m_byEmail->setEnabled(!busy && m_mode != BindIdentity);
    m_byPhone->setEnabled(!busy && m_mode != BindIdentity);
    if (busy) {
        m_status->hide();
        // setBusy(false) restores the mode's own label.
        m_primary->setText(tr("Please wait..."));
    } else {
        m_primary->setText(primaryText());
    }
}

void LoginDialog::showStatus(const QString& text, const char* styleSheet)
{
    m_status->setStyleSheet(QLatin1String(styleSheet));
    m_status->setText(text);
    m_status->show();
}

void LoginDialog::showError(const QString& text)
{
    showStatus(text, kLoginErrorStyle);
}

void LoginDialog::onPrimaryClicked()
{
    const QString identifier = m_identifier->text().trimmed();
    const QString password = m_password->text();
    // Sign in accepts an email or a phone number, while the other modes accept only the form of
    // the selected method.
    const bool valid = m_mode == SignIn ? looksLikeEmail(identifier) || looksLikePhone(identifier)
                       : identityType() == QLatin1String("PHONE") ? looksLikePhone(identifier)
                                                                  : looksLikeEmail(identifier);
    if (!valid) {
        showError(tr("Enter a valid email address"));
        return;
    }
    // At least 8 UTF-16 units; sign in is checked against this rule too.
    if (password.size() < 8) {
        showError(tr("Password must be at least 8 characters"));
        return;
    }
    if (m_mode == SignUp && !m_agree->isChecked()) {
        showError(tr("Please read and agree to the Terms of Service and the Privacy Policy"));
        return;
    }
    setBusy(true);
    const QString code = m_code->text();
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // Sign in sends no code, and every other mode needs exactly six digits; e.g. 012345 passes and
    // 12345 fails.
    if (m_mode != SignIn && !sixDigits.match(code).hasMatch()) {
        setBusy(false);
        showError(tr("Enter the 6-digit verification code"));
        return;
    }
    // Without a session nothing is sent and the form is simply unlocked, with no message.
    if (m_session == nullptr) {
        setBusy(false);
        return;
    }
    // QPointer turns null once the dialog is deleted, and m_closed covers a dialog that is closed
    // but still alive, so a late reply touches no widget.
    QPointer<LoginDialog> self(this);
    auto done = [self](const CloudError& error) {
        if (self && !self->m_closed)
            self->onPrimaryResult(error);
    };
    switch (m_mode) {
    case SignIn:
        m_session->login(identifier, password, done);
        break;
    case SignUp:
        m_session->registerAccount(identityType(), identifier, code, password, m_displayName->text().trimmed(), done);
        break;
    case BindIdentity:
        m_session->bindIdentity(identityType(), identifier, code, password, done);
        break;
    case ResetPassword:
        // The primary button is hidden in reset by email, so this path only runs for a phone
        // reset.
        m_session->confirmPasswordReset(QStringLiteral("PHONE"), identifier, QString(), code, password, done);
        break;
    }
}

void LoginDialog::onPrimaryResult(const CloudError& error)
{
    setBusy(false);
    if (error.isOk()) {
        accept();
        return;
    }
    QString text = error.message;
    // Only the first 8 characters of the trace id are shown, e.g. a 32-character id is cut to its
    // first 8.
    if (!error.traceId.isEmpty())
        text += QStringLiteral("\n(traceId: %1)").arg(error.traceId.left(8));
    showError(text);
}

void LoginDialog::onSendVerificationCode()
{
    const QString identifier = m_identifier->text().trimmed();
    if (identifier.isEmpty()) {
        showError(tr("Enter your email first"));
        return;
    }
    // Binding sends the current password along with the code request, so it must be entered first.
    if (m_mode == BindIdentity && m_password->text().isEmpty()) {
        showError(tr("Enter your current password first"));
        return;
    }
    if (m_session == nullptr)
        return;
    setBusy(true);
    QPointer<LoginDialog> self(this);
    auto done = [self](const CloudError& error) {
        if (self && !self->m_closed)
            self->onSendResult(error);
    };
    // Reset asks for a reset message, binding asks with the current password, and otherwise (sign
    // up, since sign in hides the send button) a plain verification code is requested.
    if (m_mode == ResetPassword)
        m_session->requestPasswordReset(identityType(), identifier, done);
    else if (m_mode == BindIdentity)
        m_session->requestIdentityVerificationCode(identityType(), identifier, m_password->text(), done);
    else
        m_session->requestVerificationCode(identityType(), identifier, done);
}

void LoginDialog::onSendResult(const CloudError& error)
{
    setBusy(false);
    if (!error.isOk()) {
        showError(error.message);
        return;
    }
    // Only an email reset gets the reset-message text; every other success reports a sent code.
    const bool resetLink = m_mode == ResetPassword && identityType() == QLatin1String("EMAIL");
    showStatus(resetLink ? tr("If that email is registered, a reset message has been sent. Please check your inbox.")
                         : tr("Verification code sent. It is valid for 5 minutes."),
               kSuccessStyle);
}

} // namespace GUI::Dialogs
