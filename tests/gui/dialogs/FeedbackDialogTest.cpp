// The feedback dialog against the stand-in cloud service: the document it sends, the message
// limits, the window picture shrunk to fit, the account and what it means for the request's
// authorisation, the run log only when ticked and without secrets, the previews, and what a
// failed and a successful send leave behind.

#include "gui/dialogs/FeedbackDialog.h"

#include "gui/support/CloudServiceTest.h"
#include "gui/support/BoxAnswers.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/PageCapture.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"
#include "support/TemporaryFolder.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSysInfo>
#include <QApplication>
#include <QTest>

#include <memory>

namespace {

using GUI::Dialogs::FeedbackDialog;
using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::UsageStats;

// An image of random pixels: PNG cannot compress it, so its encoded size follows its area.
QImage noiseImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(47);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

// The dialogs are never shown here: a shown modal dialog would be the first box the box
// answerer sees. The captures show them.
class FeedbackDialogTest : public TestSupport::CloudDialogTest {
protected:
    void SetUp() override
    {
        CloudDialogTest::SetUp();
        QCoreApplication::setApplicationVersion("9.8.7");
    }

    void signIn()
    {
        bool done = false;
        m_session->login("alice@example.com", "correct horse", [&](const CloudError&) { done = true; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return done; }));
        ASSERT_TRUE(m_session->isLoggedIn());
        s_service->control("clear-requests");
    }

    template <typename T>
    static T* child(const FeedbackDialog& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The feedback requests the service received.
    static QJsonArray feedbackRequests()
    {
        QJsonArray out;
        for (const QJsonValue& r : s_service->requests()) {
            if (r.toObject().value("path").toString() == "/api/v1/feedback")
                out.append(r);
        }
        return out;
    }

    // Types the message, presses Send and waits for the request to reach the service (and its
    // answer to come back).
    static QJsonObject sendAndWait(FeedbackDialog& dialog, const QString& message)
    {
        const int before = feedbackRequests().size();
        child<QPlainTextEdit>(dialog, "feedbackMessage")->setPlainText(message);
        child<QPushButton>(dialog, "feedbackSend")->click();
        EXPECT_TRUE(TestSupport::processEventsUntil([&] {
            return feedbackRequests().size() > before && child<QPushButton>(dialog, "feedbackSend")->isEnabled();
        }));
        const QJsonArray all = feedbackRequests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    static QStringList keysInOrder(const QString& body)
    {
        QStringList keys;
        static const QRegularExpression key(QStringLiteral("[{,]\"([A-Za-z]+)\":"));
        for (auto it = key.globalMatch(body); it.hasNext();)
            keys << it.next().captured(1);
        return keys;
    }

    TestSupport::IsolatedSettings m_settings;
};

// The document's keys in the order they were added, "contact" only when filled, the kind's
// value, the trimmed texts and the saved language; nobody signed in: no account box and no
// authorisation.
TEST_F(FeedbackDialogTest, DocumentHoldsItsKeysInOrder)
{
    const struct {
        int kind;
        QString contact;
        QString savedLanguage;
        QString kindValue;
        QString locale;
        QStringList keys;
    } cases[] = {
        {0, "", "", "problem", "zh_CN",
         {"feedbackId", "kind", "message", "appVersion", "osVersion", "locale"}},
        {1, "   ", "en_US", "suggestion", "en_US",
         {"feedbackId", "kind", "message", "appVersion", "osVersion", "locale"}},
        {2, "  wechat: tarvo_fan ", "en_US", "praise", "en_US",
         {"feedbackId", "kind", "message", "contact", "appVersion", "osVersion", "locale"}},
    };
    QStringList ids;
    TestSupport::BoxAnswers thanks({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kindValue.toStdString());
        if (!c.savedLanguage.isEmpty())
            TestSupport::IsolatedSettings::user().setValue("language", c.savedLanguage);
        FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("feedbackWithAccount"), nullptr);
        EXPECT_EQ(child<QComboBox>(dialog, "feedbackKind")->currentIndex(), 0);
        child<QComboBox>(dialog, "feedbackKind")->setCurrentIndex(c.kind);
        child<QLineEdit>(dialog, "feedbackContact")->setText(c.contact);
        const QJsonObject request = sendAndWait(dialog, "  \n It stops at 500 kbit/s. \t");
        const QString body = request.value("body").toString();
        EXPECT_EQ(keysInOrder(body), c.keys) << body.toStdString();
        EXPECT_FALSE(body.contains('\n'));
        const QJsonObject document = QJsonDocument::fromJson(body.toUtf8()).object();
        EXPECT_TRUE(QRegularExpression("\\A[0-9a-f]{32}\\z").match(document.value("feedbackId").toString()).hasMatch());
        ids << document.value("feedbackId").toString();
        EXPECT_EQ(document.value("kind").toString(), c.kindValue);
        EXPECT_EQ(document.value("message").toString(), "It stops at 500 kbit/s.");
        EXPECT_EQ(document.value("contact").toString(), c.contact.trimmed());
        EXPECT_EQ(document.value("appVersion").toString(), "9.8.7");
        EXPECT_EQ(document.value("osVersion").toString(), QSysInfo::prettyProductName());
        EXPECT_EQ(document.value("locale").toString(), c.locale);
        EXPECT_FALSE(request.value("headers").toObject().contains("Authorization"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
}

// Trimmed length counts: white space only is empty, 2,000 characters go, 2,001 are refused with
// a red counter; editing hides the error.
TEST_F(FeedbackDialogTest, MessageLengthIsCheckedBeforeSending)
{
    const QString pad = QStringLiteral(" \n\t ");
    const struct {
        QString message;
        QString counter;
        QString counterStyle;
        QString error;
    } cases[] = {
        {"   \n\t ", "0 / 2000", "color:#6b7680;", "Please describe the problem or suggestion."},
        {pad + QString(2001, 'x') + pad, "2001 / 2000", "color:#d23f3f;", "Please keep it within 2000 characters."},
        {pad + QString(2000, 'x') + pad, "2000 / 2000", "color:#6b7680;", ""},
    };
    TestSupport::BoxAnswers thanks({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter.toStdString());
        s_service->control("clear-requests");
        FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
        auto* counter = child<QLabel>(dialog, "feedbackCounter");
        auto* error = child<QLabel>(dialog, "feedbackError");
        EXPECT_EQ(counter->text(), "0 / 2000");
        EXPECT_TRUE(error->isHidden());
        child<QPlainTextEdit>(dialog, "feedbackMessage")->setPlainText(c.message);
        EXPECT_EQ(counter->text(), c.counter);
        EXPECT_EQ(counter->styleSheet(), c.counterStyle);
        child<QPushButton>(dialog, "feedbackSend")->click();
        if (c.error.isEmpty()) {
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return dialog.result() == QDialog::Accepted; }));
            const QJsonObject sent =
                QJsonDocument::fromJson(feedbackRequests()[0].toObject().value("body").toString().toUtf8()).object();
            EXPECT_EQ(sent.value("message").toString(), QString(2000, 'x'));
            continue;
        }
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text(), c.error);
        EXPECT_EQ(error->styleSheet(), "color:#d23f3f;");
        child<QPlainTextEdit>(dialog, "feedbackMessage")->insertPlainText("y");
        EXPECT_TRUE(error->isHidden());
        QTest::qWait(30);
        EXPECT_TRUE(feedbackRequests().isEmpty());
    }
}

// Tab in the message moves on to the next field instead of typing a tab character.
TEST_F(FeedbackDialogTest, TabLeavesTheMessage)
{
    FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* message = child<QPlainTextEdit>(dialog, "feedbackMessage");
    message->setFocus();
    QTest::keyClicks(message, "It stops");
    QTest::keyClick(message, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), message);
    EXPECT_EQ(message->toPlainText(), "It stops");
}

// The account box exists only for a signed-in session; only when it is ticked does the request
// carry the user's authorisation. Without a session nothing is sent at all.
TEST_F(FeedbackDialogTest, AccountBoxDecidesTheAuthorization)
{
    {
        FeedbackDialog dialog(nullptr, QImage(), nullptr);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("feedbackWithAccount"), nullptr);
        child<QPlainTextEdit>(dialog, "feedbackMessage")->setPlainText("no session");
        child<QPushButton>(dialog, "feedbackSend")->click();
        EXPECT_TRUE(child<QPushButton>(dialog, "feedbackSend")->isEnabled());
        EXPECT_TRUE(child<QLabel>(dialog, "feedbackError")->isHidden());
    }
    signIn();
    TestSupport::BoxAnswers thanks({});
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
        auto* account = child<QCheckBox>(dialog, "feedbackWithAccount");
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->text(), "Attach my account (alice@example.com) so you can reply");
        EXPECT_FALSE(account->isChecked());
        account->setChecked(ticked);
        const QJsonObject headers = sendAndWait(dialog, "with or without me").value("headers").toObject();
        EXPECT_EQ(headers.contains("Authorization"), ticked);
        if (ticked) {
            EXPECT_TRUE(headers.value("Authorization").toString().startsWith("Bearer "));
        }
    }
    EXPECT_EQ(s_service->state().value("uploads").toObject().value("feedback").toArray().size(), 2);
}

// PNG within 2 MiB: a picture that does not fit is shrunk to three quarters of its width and
// tried again, at most four encodings; one that never fits is left out.
TEST_F(FeedbackDialogTest, ScreenshotIsShrunkUntilItFitsOrLeftOut)
{
    // 1400 x 1000 of noise is about 4 MiB as PNG, 1050 x 750 still above 2 MiB; 787 wide fits.
    const QByteArray shrunk = FeedbackDialog::encodeScreenshot(noiseImage(1400, 1000));
    ASSERT_FALSE(shrunk.isEmpty());
    EXPECT_LE(shrunk.size(), FeedbackDialog::maxScreenshotBytes);
    EXPECT_EQ(QImage::fromData(shrunk, "PNG").width(), 1400 * 3 / 4 * 3 / 4);
    // Four encodings of 3200 x 2400 noise all stay above 2 MiB (the last, 1350 wide, about 3 MB:
    // smooth scaling makes noise a little more compressible each time).
    const QImage huge = noiseImage(3200, 2400);
    EXPECT_TRUE(FeedbackDialog::encodeScreenshot(huge).isEmpty());
    EXPECT_TRUE(FeedbackDialog::encodeScreenshot(QImage()).isEmpty());

    // In the document: only when ticked, and the one that never fits is left out silently.
    const QImage small = noiseImage(64, 48);
    const struct {
        const char* name;
        QImage picture;
        bool tick;
        bool attached;
    } cases[] = {
        {"unticked", small, false, false},
        {"ticked", small, true, true},
        {"too large", huge, true, false},
    };
    TestSupport::BoxAnswers thanks({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackDialog dialog(m_session.get(), c.picture, nullptr);
        EXPECT_TRUE(child<QCheckBox>(dialog, "feedbackAttachScreenshot")->isEnabled());
        child<QCheckBox>(dialog, "feedbackAttachScreenshot")->setChecked(c.tick);
        const QJsonObject document = QJsonDocument::fromJson(
            sendAndWait(dialog, "picture").value("body").toString().toUtf8()).object();
        ASSERT_FALSE(document.isEmpty());
        EXPECT_EQ(document.contains("screenshotPng"), c.attached);
        EXPECT_TRUE(child<QLabel>(dialog, "feedbackError")->isHidden());
        if (c.attached) {
            const QImage sent = QImage::fromData(QByteArray::fromBase64(document.value("screenshotPng").toString().toLatin1()), "PNG");
            EXPECT_EQ(sent.convertToFormat(QImage::Format_RGB32), small);
        }
    }

    // Without a picture both the box and its preview are off.
    FeedbackDialog none(m_session.get(), QImage(), nullptr);
    EXPECT_FALSE(child<QCheckBox>(none, "feedbackAttachScreenshot")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(none, "feedbackPreviewScreenshot")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(none, "feedbackAttachScreenshot")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(none, "feedbackAttachLog")->isChecked());
}

// The run log's tail goes only when ticked; after a sign-in with a password it holds neither the
// password nor the token. Its preview shows the same text, or says there is none yet.
TEST_F(FeedbackDialogTest, RunLogOnlyWhenTickedAndWithoutSecrets)
{
    TestSupport::TemporaryFolder appData;
    const QByteArray previousAppData = qgetenv("APPDATA");
    qputenv("APPDATA", QByteArray::fromStdString(appData.path()));
    const QString logPath = Infrastructure::Cloud::CrashReportStore::logFilePath();
    EXPECT_EQ(FeedbackDialog::readRecentLog(), "");
    {
        TestSupport::BoxAnswers boxes({TestSupport::BoxAnswers::Answer()});
        FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
        child<QPushButton>(dialog, "feedbackPreviewLog")->click();
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].title, "Log to Attach");
        EXPECT_EQ(boxes.seen[0].text, "There is no program log yet.");
        EXPECT_EQ(boxes.seen[0].details, "");
    }

    LogManager::getInstance().shutdown();
    ASSERT_TRUE(LogManager::getInstance().initialize(QFileInfo(logPath).absolutePath().toStdString()));
    signIn();
    LogManager::getInstance().info("feedback test marker");

    QString token;
    {
        TestSupport::BoxAnswers thanks({});
        for (const bool ticked : {false, true}) {
            SCOPED_TRACE(ticked);
            FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
            child<QCheckBox>(dialog, "feedbackWithAccount")->setChecked(true);
            child<QCheckBox>(dialog, "feedbackAttachLog")->setChecked(ticked);
            const QJsonObject request = sendAndWait(dialog, "with the log");
            token = request.value("headers").toObject().value("Authorization").toString().mid(7);
            const QJsonObject document = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
            EXPECT_EQ(document.contains("log"), ticked);
            if (ticked) {
                const QString log = document.value("log").toString();
                EXPECT_TRUE(log.contains("feedback test marker")) << log.toStdString();
                EXPECT_TRUE(log.contains("CloudSession: logged in"));
            }
        }
    }
    ASSERT_GE(token.size(), 8);
    const QString log = FeedbackDialog::readRecentLog();
    EXPECT_FALSE(log.contains("correct horse"));
    EXPECT_FALSE(log.contains(token));

    {
        TestSupport::BoxAnswers boxes({TestSupport::BoxAnswers::Answer()});
        FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
        child<QPushButton>(dialog, "feedbackPreviewLog")->click();
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].text, "The last lines of the program log:");
        EXPECT_TRUE(boxes.seen[0].details.contains("feedback test marker"));
    }
    LogManager::getInstance().shutdown();
    qputenv("APPDATA", previousAppData);
}

TEST_F(FeedbackDialogTest, ScreenshotPreviewShowsThePictureAtMost900Wide)
{
    for (const int width : {1600, 400}) {
        SCOPED_TRACE(width);
        TestSupport::BoxAnswers boxes({{QString(), false, [width](QDialog& preview) {
                                            // 940 x 640 below the dialog's own title bar, no
                                            // larger than the (small) test screen.
                                            const QSize room =
                                                QGuiApplication::primaryScreen()->availableGeometry().size();
                                            EXPECT_EQ(preview.width(), std::min(940, room.width()));
                                            EXPECT_GT(preview.height(), std::min(640, room.height() - 1));
                                            auto* scroll = preview.findChild<QScrollArea*>();
                                            ASSERT_NE(scroll, nullptr);
                                            auto* picture = qobject_cast<QLabel*>(scroll->widget());
                                            ASSERT_NE(picture, nullptr);
                                            EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).width(), std::min(width, 900));
                                            if (width > 900)
                                                TestSupport::saveCapture(preview, "feedback_screenshot_preview.png");
                                        }}});
        FeedbackDialog dialog(m_session.get(), noiseImage(width, 300), nullptr);
        // Shown whether or not the box is ticked.
        child<QPushButton>(dialog, "feedbackPreviewScreenshot")->click();
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].title, "Screenshot to Attach");
    }
}

// A failed send keeps the dialog and its input for another try and names the code when the
// service gave no message; while the request runs the dialog is busy; a successful send counts
// once, thanks the user and closes. An answer after closing is ignored.
TEST_F(FeedbackDialogTest, FailureKeepsTheDialogAndSuccessCountsOnce)
{
    UsageStats::instance().initialize("9.8.7", QString::fromStdString(m_folder.file("usage")));
    UsageStats::instance().setConsent(true);
    auto sentCount = [] {
        const QJsonArray days =
            QJsonDocument::fromJson(UsageStats::instance().buildReport()).object().value("days").toArray();
        return days.isEmpty() ? 0 : days.last().toObject().value("counters").toObject().value("feature.feedback_sent").toInt();
    };

    TestSupport::BoxAnswers boxes({{"messageButtonOk"}});
    FeedbackDialog dialog(m_session.get(), QImage(), nullptr);
    auto* send = child<QPushButton>(dialog, "feedbackSend");
    auto* message = child<QPlainTextEdit>(dialog, "feedbackMessage");
    auto* error = child<QLabel>(dialog, "feedbackError");
    s_service->fail("POST", "/api/v1/feedback", 500, "SYS-5000", 1, "");
    message->setPlainText("first try");
    send->click();
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->text(), "Sending...");
    EXPECT_TRUE(message->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>(dialog, "feedbackContact")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, "feedbackCancel")->isEnabled());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return send->isEnabled(); }));
    EXPECT_EQ(send->text(), "Send");
    EXPECT_FALSE(message->isReadOnly());
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), "Sending failed: SYS-5000. Please check the network and try again.");
    EXPECT_EQ(message->toPlainText(), "first try");
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_EQ(sentCount(), 0);

    send->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_EQ(sentCount(), 1);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, "Feedback Sent");
    EXPECT_EQ(boxes.seen[0].text, "Thank you. We have received your feedback.");
    const QJsonArray requests = feedbackRequests();
    ASSERT_EQ(requests.size(), 2);
    auto idOf = [&](int i) {
        return QJsonDocument::fromJson(requests[i].toObject().value("body").toString().toUtf8())
            .object()
            .value("feedbackId")
            .toString();
    };
    EXPECT_NE(idOf(0), idOf(1));

    // Cancelled while the request runs: the answer finds nothing to act on.
    {
        FeedbackDialog late(m_session.get(), QImage(), nullptr);
        child<QPlainTextEdit>(late, "feedbackMessage")->setPlainText("too late");
        child<QPushButton>(late, "feedbackSend")->click();
        child<QPushButton>(late, "feedbackCancel")->click();
        EXPECT_EQ(late.result(), QDialog::Rejected);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return feedbackRequests().size() == 3; }));
        QTest::qWait(50);
        EXPECT_EQ(late.result(), QDialog::Rejected);
    }
    EXPECT_EQ(sentCount(), 1);
    EXPECT_EQ(boxes.seen.size(), 1);
    UsageStats::instance().setConsent(false);
}

TEST_F(FeedbackDialogTest, Captures)
{
    signIn();
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        FeedbackDialog dialog(m_session.get(), noiseImage(200, 100), nullptr);
        child<QPlainTextEdit>(dialog, "feedbackMessage")->setPlainText(QString(2001, 'x'));
        child<QPushButton>(dialog, "feedbackSend")->click();
        dialog.show();
        const QImage image =
            TestSupport::saveCapture(dialog, QStringLiteral("feedback_dialog_%1_%2.png").arg(language, theme));
        EXPECT_GT(TestSupport::sampledColours(image, 4), 4u);
        dialog.hide();
    });
}

} // namespace
