// The sign-in and change-password dialogs against the stand-in cloud service: what each mode shows, the checks in
// their order, what reaches the service, and how answers come back into the status line.

#include "gui/dialogs/LoginDialog.h"

#include "gui/dialogs/ChangePasswordDialog.h"

#include "gui/support/CloudServiceTest.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "infrastructure/cloud/CloudSession.h"
#include "support/CoreTestApp.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using GUI::Dialogs::LoginDialog;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;

// Builds a shown LoginDialog on the base fixture's session for each test.
class LoginDialogTest : public TestSupport::CloudDialogTest {
protected:
    void SetUp() override
    {
        CloudDialogTest::SetUp();
        m_dialog = std::make_unique<LoginDialog>(m_session.get());
        m_dialog->show();
    }

    void TearDown() override
    {
        // The dialog goes first, so it never outlives the session the base fixture tears down.
        m_dialog.reset();
        CloudDialogTest::TearDown();
    }

    // Records a non-fatal failure naming a missing widget, then returns the pointer as found.
    template <typename T>
    T* child(const char* name) const
    {
        T* widget = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* identifier() const { return child<QLineEdit>("loginEmail"); }
    QLineEdit* code() const { return child<QLineEdit>("loginVerificationCode"); }
    QLineEdit* password() const { return child<QLineEdit>("loginPassword"); }
    QPushButton* primary() const { return child<QPushButton>("loginPrimary"); }
    QPushButton* send() const { return child<QPushButton>("loginSendCode"); }
    QLabel* status() const { return child<QLabel>("loginStatus"); }

    // Sets all three fields, the code to empty by default, so no text from an earlier step stays
    // behind.
    void fill(const QString& id, const QString& pass, const QString& verification = QString())
    {
        identifier()->setText(id);
        password()->setText(pass);
        code()->setText(verification);
    }

    // Requests to the service other than the control calls, as "METHOD path".
    QStringList calls() const
    {
        QStringList out;
        // Each logged request is a JSON object with method and path fields, joined as, for
        // example, "POST /api/v1/auth/register".
        for (const QJsonValue& r : s_service->requests())
            out << r.toObject().value("method").toString() + " " + r.toObject().value("path").toString();
        return out;
    }

    // Waits until the dialog is no longer busy (its primary button reads its own text again).
    bool settled()
    {
        // Callers assert the result, so a dialog that stays busy fails the test instead of hanging
        // it.
        return TestSupport::processEventsUntil([&] { return primary()->text() != "Please wait..."; });
    }

    // Some tests replace it; the replacement destroys the previous dialog first.
    std::unique_ptr<LoginDialog> m_dialog;
};

// The cases show the phone rule: 11 digits starting with 1 and a second digit from 3 to 9,
// optionally after 86 or +86. So +852... fails while +86... passes.
TEST_F(LoginDialogTest, IdentifierChecksPerModeAndType)
{
    const struct {
        const char* text;
        bool signIn;  // either test suffices
        bool email;
        bool phone;
    } cases[] = {
        {"alice@example.com", true, true, false},
        {"@", true, true, false},             // an at sign is all the address test asks
        {"13800138000", true, false, true},
        {"8613800138000", true, false, true},
        {"+8613800138000", true, false, true},
        {"19912345678", true, false, true},
        {"12800138000", false, false, false},  // second digit below 3
        {"1380013800", false, false, false},   // 10 digits
        {"138001380001", false, false, false}, // 12 digits
        {"+85213800138000", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Sign-in accepts an identifier that passes either test.
        EXPECT_EQ(LoginDialog::looksLikeEmail(c.text) || LoginDialog::looksLikePhone(c.text), c.signIn);
        EXPECT_EQ(LoginDialog::looksLikeEmail(c.text), c.email);
        EXPECT_EQ(LoginDialog::looksLikePhone(c.text), c.phone);
    }
}

// The local checks in their order, per mode; nothing reaches the service when one fails.
TEST_F(LoginDialogTest, LocalChecksComeInOrderAndSendNothing)
{
    // In sign-in mode, an identifier that is neither an address nor a valid number fails as an
    // address, ahead of the password length.
    const struct {
        const char* name;
        bool signUp;
        bool phone;
        QString id;
        QString pass;
        QString verification;
        bool agree;
        QString message;
    } cases[] = {
        {"sign in, 12... number", false, false, "12800138000", "long enough", "", false, "Enter a valid email address"},
        {"sign in, 10 digits", false, false, "1380013800", "long enough", "", false, "Enter a valid email address"},
        {"sign in, short password", false, false, "alice@example.com", "1234567", "", false,
         "Password must be at least 8 characters"},
        {"sign up, phone type with an address", true, true, "alice@example.com", "long enough", "123456", true,
         "Enter a valid email address"},
        {"sign up, e-mail type with a number", true, false, "13800138000", "long enough", "123456", true,
         "Enter a valid email address"},
        {"sign up, agreement not ticked", true, false, "new@example.com", "long enough", "123456", false,
         "Please read and agree to the Terms of Service and the Privacy Policy"},
        {"sign up, five-digit code", true, false, "new@example.com", "long enough", "12345", true,
         "Enter the 6-digit verification code"},
        {"sign up, letters in the code", true, false, "new@example.com", "long enough", "12345a", true,
         "Enter the 6-digit verification code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case, so mode, radio choice and agreement never carry over between
        // cases.
        m_dialog = std::make_unique<LoginDialog>(m_session.get());
        m_dialog->show();
        if (c.signUp) {
            // Switches from sign-in to sign-up.
            child<QPushButton>("loginSwitchMode")->click();
            ASSERT_EQ(m_dialog->mode(), LoginDialog::SignUp);
            (c.phone ? child<QRadioButton>("registerByPhone") : child<QRadioButton>("registerByEmail"))->setChecked(true);
            child<QCheckBox>("registerAgree")->setChecked(c.agree);
        }
        // Empties the service's request log, so any request it then holds came from this case's
        // click.
        s_service->control("clear-requests");
        fill(c.id, c.pass, c.verification);
        primary()->click();
        // Gives an asynchronous request time to reach the service before checking that none did.
        QTest::qWait(30);
        EXPECT_TRUE(calls().isEmpty()) << calls().join(", ").toStdString();
        EXPECT_FALSE(status()->isHidden());
        EXPECT_EQ(status()->text(), c.message);
        // The red of error messages.
        EXPECT_EQ(status()->styleSheet(), "color:#d23f3f;");
        EXPECT_TRUE(primary()->isEnabled());
        // The button shows its idle text again, not the busy "Please wait...".
        EXPECT_EQ(primary()->text(), c.signUp ? "Sign Up" : "Sign In");
    }
}

// A password of 8 characters with leading blanks counts the blanks; a refused sign-in shows the
// message and the trace id cut to 8 characters; a good one closes the dialog as accepted.
TEST_F(LoginDialogTest, SignInAnswers)
{
    // Push the service's trace counter past two digits, so that its trace ids are longer than 8.
    QString trace;
    // Each refused login moves the service's trace counter on. The loop runs until a trace id is
    // longer than 8 characters, so the cut below shows.
    while (trace.size() <= 8) {
        std::optional<CloudError> answer;
        m_session->login("nobody@example.com", "whatever1", [&](const CloudError& e) { answer = e; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
        trace = answer->traceId;
    }
    // Blanks around the identifier are trimmed before sending, but the password's are kept, as the
    // recorded body shows.
    fill("  alice@example.com ", "  wrong ");
    primary()->click();
    // Checked right after the click, before events run, so the busy state must be set
    // synchronously.
    EXPECT_EQ(primary()->text(), "Please wait...");
    EXPECT_FALSE(identifier()->isEnabled());
    EXPECT_FALSE(child<QPushButton>("loginForgotPassword")->isEnabled());
    ASSERT_TRUE(settled());
    const QString shown = status()->text();
    // The text after the first newline, which is the trace line.
    const QString traceLine = shown.section('\n', 1);
    EXPECT_TRUE(shown.startsWith("账号或密码错误\n(traceId: trace-")) << shown.toStdString();
    // "(traceId: )" is 11 characters, so the line must be 19 long and hold exactly 8 characters of
    // the trace id.
    EXPECT_EQ(traceLine.size(), QString("(traceId: )").size() + 8) << shown.toStdString();
    EXPECT_EQ(s_service->lastRequest().value("body").toString(),
              "{\"identifier\":\"alice@example.com\",\"password\":\"  wrong \"}");
    // A refused sign-in leaves the dialog open for another try.
    EXPECT_TRUE(m_dialog->isVisible());

    fill("alice@example.com", "correct horse");
    primary()->click();
    // A good sign-in closes the dialog, and the session reports being logged in.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_dialog->isVisible(); }));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(m_session->isLoggedIn());
}

// What each mode shows and which operation its buttons reach.
TEST_F(LoginDialogTest, ModesShowTheirFieldsAndReachTheirOperations)
{
    // isVisibleTo asks whether the widget would show within the dialog, whatever the dialog's own
    // state.
    auto visible = [this](const char* name) { return child<QWidget>(name)->isVisibleTo(m_dialog.get()); };
    // The first QLabel child is taken as the title.
    const QString title = m_dialog->findChildren<QLabel*>().first()->text();
    EXPECT_EQ(title, "Sign in to your Tarvo account");
    EXPECT_FALSE(visible("loginVerificationCode"));
    // The agreement row is hidden as a whole, through its container.
    EXPECT_FALSE(child<QWidget>("registerAgree")->parentWidget()->isVisible());
    EXPECT_TRUE(visible("loginForgotPassword"));
    EXPECT_EQ(identifier()->placeholderText(), "name@example.com");
    TestSupport::saveCapture(*m_dialog, "login_sign_in.png");

    // Entering sign-up clears the fields; entering sign-in keeps them.
    fill("kept@example.com", "kept pass");
    // Switching to sign-up empties the identifier filled just before.
    child<QPushButton>("loginSwitchMode")->click();
    EXPECT_TRUE(identifier()->text().isEmpty());
    EXPECT_EQ(primary()->text(), "Sign Up");
    EXPECT_TRUE(visible("loginVerificationCode"));
    EXPECT_TRUE(child<QWidget>("registerAgree")->parentWidget()->isVisible());
    EXPECT_FALSE(visible("loginForgotPassword"));
    child<QRadioButton>("registerByPhone")->setChecked(true);
    EXPECT_EQ(identifier()->placeholderText(), "13800138000");
    TestSupport::saveCapture(*m_dialog, "login_sign_up.png");

    // Send: an empty identifier first, then a code sent (green), then a failure (red).
    send()->click();
    // An empty identifier is refused locally, before any request.
    EXPECT_EQ(status()->text(), "Enter your email first");
    identifier()->setText("13900139000");
    send()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(status()->text(), "Verification code sent. It is valid for 5 minutes.");
    EXPECT_EQ(status()->styleSheet(), "color:#2c8c4a;");
    // The next POST to the code path answers 429 with this error and message. The status shows the
    // service's own message in red.
    s_service->fail("POST", "/api/v1/auth/verification-codes", 429, "AUTH-1009", 1, "too many requests");
    send()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(status()->text(), "too many requests");
    EXPECT_EQ(status()->styleSheet(), "color:#d23f3f;");

    child<QCheckBox>("registerAgree")->setChecked(true);
    fill("13900139000", "new phone pass", "123456");
    // The blanks around the display name are trimmed: the body must hold "Bob".
    child<QLineEdit>("loginDisplayName")->setText("  Bob ");
    primary()->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !m_dialog->isVisible(); }));
    QJsonObject registered;
    // Keeps the last register request in the log.
    for (const QJsonValue& r : s_service->requests())
        if (r.toObject().value("path").toString() == "/api/v1/auth/register")
            registered = r.toObject();
    EXPECT_EQ(registered.value("path").toString(), "/api/v1/auth/register");
    EXPECT_TRUE(registered.value("body").toString().contains("\"displayName\":\"Bob\""));
    EXPECT_TRUE(registered.value("body").toString().contains("\"identityType\":\"PHONE\""));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);

    // The e-mail reset view: identifier, "Send reset link", status, "Back to sign in".
    m_dialog = std::make_unique<LoginDialog>(m_session.get());
    m_dialog->show();
    child<QPushButton>("loginForgotPassword")->click();
    EXPECT_EQ(m_dialog->mode(), LoginDialog::ResetPassword);
    EXPECT_EQ(send()->text(), "Send reset link");
    EXPECT_FALSE(visible("loginVerificationCode"));
    EXPECT_FALSE(visible("loginPassword"));
    EXPECT_FALSE(visible("loginPrimary"));
    EXPECT_EQ(child<QPushButton>("loginSwitchMode")->text(), "Back to sign in");
    TestSupport::saveCapture(*m_dialog, "login_reset_email.png");
    identifier()->setText("alice@example.com");
    send()->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(status()->text(),
              "If that email is registered, a reset message has been sent. Please check your inbox.");
    // The reset request went to the service's reset path.
    EXPECT_EQ(s_service->lastRequest().value("path").toString(), "/api/v1/auth/password-reset/request");

    // By phone: code and new password, confirmed as "PHONE" with an empty reset token.
    child<QRadioButton>("registerByPhone")->setChecked(true);
    // Choosing phone brings back the primary button for code and new password.
    EXPECT_TRUE(visible("loginPrimary"));
    fill("13800000000", "short", "123456");
    primary()->click();
    // The length check runs locally before anything is sent.
    EXPECT_EQ(status()->text(), "Password must be at least 8 characters");
}

// Binding: the method is fixed, the current password is needed before a code is sent.
TEST_F(LoginDialogTest, BindIdentityNeedsTheCurrentPassword)
{
    // Binding starts with the e-mail method fixed: phone is disabled and the mode switch hidden.
    m_dialog->startBindIdentity("EMAIL");
    EXPECT_EQ(m_dialog->mode(), LoginDialog::BindIdentity);
    EXPECT_TRUE(child<QRadioButton>("registerByEmail")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("registerByPhone")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("loginSwitchMode")->isHidden());
    EXPECT_EQ(password()->placeholderText(), "Enter your current password");
    TestSupport::saveCapture(*m_dialog, "login_bind.png");
    identifier()->setText("bound@example.com");
    send()->click();
    // A code is sent only once the current password is filled.
    EXPECT_EQ(status()->text(), "Enter your current password first");
    fill("bound@example.com", "x", "123456");
    primary()->click();
    EXPECT_EQ(status()->text(), "Password must be at least 8 characters");
    EXPECT_FALSE(child<QRadioButton>("registerByPhone")->isEnabled());  // stays fixed after busy ends too
}

// An answer that arrives after the dialog was closed changes nothing.
TEST_F(LoginDialogTest, AnswerAfterClosingIsIgnored)
{
    // A 200 ms delay keeps the request pending while reject runs. The 400 ms wait gives the late
    // answer time to arrive.
    s_service->set({{"delayMs", 200}});
    fill("alice@example.com", "wrong password");
    primary()->click();
    m_dialog->reject();
    QTest::qWait(400);
    // The service is shared through s_service, so the delay is reset for later requests.
    s_service->set({{"delayMs", 0}});
    // A hidden status shows that the late answer was not displayed, and the result stays Rejected.
    EXPECT_TRUE(status()->isHidden());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

// The change-password checks in their order, then the service's answers.
TEST_F(LoginDialogTest, ChangePasswordChecksInOrderAndAnswers)
{
    // Signs in first, with the password the cases then use as the current one.
    std::optional<CloudError> signedIn;
    m_session->login("alice@example.com", "correct horse", [&](const CloudError& e) { signedIn = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return signedIn.has_value(); }));
    ASSERT_TRUE(signedIn->isOk());

    GUI::Dialogs::ChangePasswordDialog dialog(m_session.get());
    dialog.show();
    auto field = [&dialog](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    auto* submit = dialog.findChild<QPushButton*>("changePasswordSubmit");
    auto* error = dialog.findChild<QLabel*>("changePasswordError");
    ASSERT_TRUE(submit && error);
    // The cases show the order: current password first, then new length, then match, then
    // difference. A short new password reports its length even when the confirmation differs, and
    // the match is case-sensitive.
    const struct {
        const char* current;
        const char* next;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"", "", "", "Please enter your current password."},
        {"", "long enough", "long enough", "Please enter your current password."},
        {"correct horse", "1234567", "1234567", "The new password must be at least 8 characters."},
        {"correct horse", "1234567", "other", "The new password must be at least 8 characters."},
        {"correct horse", "Long Enough", "long enough", "The two new passwords do not match."},
        {"correct horse", "correct horse", "correct horse", "The new password must be different from the current one."},
    };
    // Cleared once before all cases, so the later check covers every one of them.
    s_service->control("clear-requests");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        field("changePasswordCurrent")->setText(c.current);
        field("changePasswordNew")->setText(c.next);
        field("changePasswordConfirm")->setText(c.confirm);
        submit->click();
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text(), c.message);
    }
    // Gives any request time to arrive before checking that none did.
    QTest::qWait(30);
    EXPECT_TRUE(calls().isEmpty());
    TestSupport::saveCapture(dialog, "change_password_error.png");

    // A service error without a message, then one with, then success.
    s_service->fail("POST", "/api/v1/auth/change-password", 500, "SYS-5000", 1, "");
    field("changePasswordNew")->setText("a new password");
    field("changePasswordConfirm")->setText("a new password");
    submit->click();
    EXPECT_EQ(submit->text(), "Please wait...");
    // The old error is hidden while the request is pending.
    EXPECT_TRUE(error->isHidden());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return submit->isEnabled(); }));
    EXPECT_EQ(error->text(), "Failed to change the password. Please try again later.");
    EXPECT_EQ(submit->text(), "Change Password");
    // A wrong current password is shown with the service's own message.
    field("changePasswordCurrent")->setText("wrong horse");
    submit->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return submit->isEnabled(); }));
    EXPECT_EQ(error->text(), "current password wrong");
    field("changePasswordCurrent")->setText("correct horse");
    submit->click();
    // Success closes the dialog as accepted.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
