/*
 * Builds the feedback form, checks the message, and on Send assembles a JSON document by hand with
 * its keys in a fixed order. It passes that document to the cloud session, together with a flag
 * for attaching the account. The screenshot travels as base64 text of a PNG that is shrunk when
 * too large; the log is the crash-report store's tail, read the same way for preview and for
 * sending. The session's answer reaches onResult only while the dialog exists and has not closed,
 * which done() records. Success counts the event, thanks the user and accepts; failure re-enables
 * sending and shows the reason.
 */
#include "gui/dialogs/FeedbackDialog.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/UiScale.h"
#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CrashReportStore.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/config/UserSettings.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace GUI::Dialogs {

using Infrastructure::Cloud::CloudError;

namespace {

const char* const kHintStyle = "color:#6b7680;";
const char* const kErrorStyle = "color:#d23f3f;";

// A text as a JSON string literal, quotes and escapes included, by Qt's own writer.
QByteArray jsonString(const QString& text)
{
    // Wrapping the text in a one-element array lets QJsonDocument do the escaping. The compact
    // output is ["..."], so dropping its first and last byte leaves the quoted string: a"b becomes
    // ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The feedback document keeps its keys in the order they were added, which QJsonObject (sorted
// by key) would not.
QByteArray orderedObject(const std::vector<std::pair<QString, QString>>& members)
{
    // The output starts as "{", so a size above one means a member is already written and a comma
    // must come first.
    QByteArray out("{");
    for (const auto& [key, value] : members) {
        if (out.size() > 1)
            out += ',';
        // Keys and values are both written as JSON strings, and a repeated key is written again
        // rather than merged.
        out += jsonString(key) + ':' + jsonString(value);
    }
    return out + '}';
}

} // namespace

FeedbackDialog::FeedbackDialog(Infrastructure::Cloud::CloudSession* session, const QImage& screenshot, QWidget* parent)
    : TarvoDialog(parent), m_session(session), m_screenshot(screenshot)
{
    setObjectName(QStringLiteral("feedbackDialog"));
    setModal(true);
    setWindowTitle(tr("Send Feedback"));
    setMinimumWidth(GUI::Util::scaled(500));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);

    auto* form = new QFormLayout;
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("feedbackKind"));
    // The visible label is translated, but the item data is a fixed identifier, and buildDocument
    // sends that identifier as "kind".
    m_kind->addItem(tr("Problem"), QStringLiteral("problem"));
    m_kind->addItem(tr("Suggestion"), QStringLiteral("suggestion"));
    m_kind->addItem(tr("Praise"), QStringLiteral("praise"));
    form->addRow(tr("Type"), m_kind);
    layout->addLayout(form);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    // Tab moves on to the dialog's other fields: a message needs no tab characters.
    m_message->setTabChangesFocus(true);
    m_message->setMinimumHeight(GUI::Util::scaled(140));
    m_message->setPlaceholderText(
        tr("What happened, or what would you like? For problems, the steps to reproduce help a lot."));
    layout->addWidget(m_message);

    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setStyleSheet(QLatin1String(kHintStyle));
    layout->addWidget(m_counter);

    m_contact = new QLineEdit(this);
    m_contact->setObjectName(QStringLiteral("feedbackContact"));
    // The length cap stops typing at maxContactLength, so submit needs no length check for the
    // contact.
    m_contact->setMaxLength(maxContactLength);
    m_contact->setPlaceholderText(tr("Email, phone or WeChat (optional), so we can get back to you"));
    layout->addWidget(m_contact);

    // Each attachment row is a checkbox and a Preview button. The checkbox is stored through the
    // out-parameter into the member, and the button is returned so the caller can connect it.
    // Preview is not auto-default, so it never becomes the button that Enter presses.
    auto addAttachRow = [this, layout](const QString& text, const char* checkName, const char* previewName,
                                       QCheckBox** check) {
        auto* row = new QHBoxLayout;
        *check = new QCheckBox(text, this);
        (*check)->setObjectName(QLatin1String(checkName));
        auto* preview = new QPushButton(tr("Preview"), this);
        preview->setObjectName(QLatin1String(previewName));
        preview->setAutoDefault(false);
        row->addWidget(*check);
        row->addWidget(preview);
        row->addStretch();
        layout->addLayout(row);
        return preview;
    };
    QPushButton* previewShot = addAttachRow(tr("Attach a screenshot of the window"), "feedbackAttachScreenshot",
                                            "feedbackPreviewScreenshot", &m_attachScreenshot);
    QPushButton* previewLogButton =
        addAttachRow(tr("Attach the recent program log"), "feedbackAttachLog", "feedbackPreviewLog", &m_attachLog);
    // With no picture, both the checkbox and its preview are disabled, so a screenshot can never
    // be ticked.
    if (m_screenshot.isNull()) {
        m_attachScreenshot->setEnabled(false);
        previewShot->setEnabled(false);
    }

    // The account checkbox exists only for a signed-in session, so otherwise m_withAccount stays
    // null and submit treats it as unticked. The label names the email, or the display name when
    // no email is set.
    if (m_session != nullptr && m_session->isLoggedIn()) {
        const auto& profile = m_session->profile();
        const QString account = profile.email.isEmpty() ? profile.displayName : profile.email;
        m_withAccount = new QCheckBox(tr("Attach my account (%1) so you can reply").arg(account), this);
        m_withAccount->setObjectName(QStringLiteral("feedbackWithAccount"));
        layout->addWidget(m_withAccount);
    }

    auto* privacy =
        new QLabel(tr("Screenshots and logs may show your project and bus data. Please preview them before attaching."),
                   this);
    privacy->setWordWrap(true);
    privacy->setStyleSheet(QLatin1String(kHintStyle));
    layout->addWidget(privacy);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("feedbackError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QLatin1String(kErrorStyle));
    m_error->hide();
    layout->addWidget(m_error);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    m_send->setProperty("class", QStringLiteral("primary"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("feedbackCancel"));
    footer->addWidget(m_send);
    footer->addWidget(cancel);
    layout->addLayout(footer);
    setFooterRow(footer);

    // Each edit refreshes the counter and hides an old error, since the error may no longer apply.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        updateCounter();
        m_error->hide();
    });
    connect(m_send, &QPushButton::clicked, this, [this] { submit(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(previewShot, &QPushButton::clicked, this, [this] { previewScreenshot(); });
    connect(previewLogButton, &QPushButton::clicked, this, [this] { previewLog(); });
    updateCounter();
    fitHeightToContents();
}

void FeedbackDialog::done(int result)
{
    m_closed = true;
    TarvoDialog::done(result);
}

void FeedbackDialog::updateCounter()
{
    // The counter measures the trimmed text, the same measure submit checks. For example, 2005
    // characters of which 3 are leading spaces count as 2002, which exceeds 2000 and turns the
    // counter red.
    const int n = m_message->toPlainText().trimmed().size();
    m_counter->setText(QStringLiteral("%1 / %2").arg(n).arg(maxMessageLength));
    m_counter->setStyleSheet(QLatin1String(n > maxMessageLength ? kErrorStyle : kHintStyle));
}

void FeedbackDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->show();
    fitHeightToContents();
}

QString FeedbackDialog::readRecentLog()
{
    QByteArray tail;
    if (!Infrastructure::Cloud::CrashReportStore::readLogTail(Infrastructure::Cloud::CrashReportStore::logFilePath(),
                                                              &tail))
        return QString();
    return QString::fromUtf8(tail);
}

QByteArray FeedbackDialog::encodeScreenshot(const QImage& screenshot)
{
    QImage image = screenshot;
    // Each round encodes the current image and returns it once it saves and fits
    // maxScreenshotBytes. Otherwise the width drops to three quarters, with the height following
    // the aspect ratio. From 1600 pixels wide the tries are 1600, 1200, 900 and 675; if the last
    // one still does not fit, the result is empty. A null image skips the loop.
    for (int attempt = 0; attempt < screenshotAttempts && !image.isNull(); ++attempt) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG") && png.size() <= maxScreenshotBytes)
            return png;
        image = image.scaledToWidth(image.width() * 3 / 4, Qt::SmoothTransformation);
    }
    return QByteArray();
}

QByteArray FeedbackDialog::buildDocument(const QString& message) const
{
    // feedbackId is a fresh random UUID for each built document, written as 32 hex digits without
    // braces or dashes.
    std::vector<std::pair<QString, QString>> members{
        {QStringLiteral("feedbackId"), QUuid::createUuid().toString(QUuid::Id128)},
        {QStringLiteral("kind"), m_kind->currentData().toString()},
        {QStringLiteral("message"), message},
    };
    const QString contact = m_contact->text().trimmed();
    if (!contact.isEmpty())
        members.emplace_back(QStringLiteral("contact"), contact);
    members.emplace_back(QStringLiteral("appVersion"), QCoreApplication::applicationVersion());
    members.emplace_back(QStringLiteral("osVersion"), QSysInfo::prettyProductName());
    // The locale is the saved language setting, or "zh_CN" when none is stored.
    const QSettings settings = Infrastructure::Config::userSettings();
    members.emplace_back(QStringLiteral("locale"),
                         settings.value(QStringLiteral("language"), QStringLiteral("zh_CN")).toString());
    // The picture and the log go only where the user ticked them.
    if (m_attachScreenshot->isChecked() && !m_screenshot.isNull()) {
        const QByteArray png = encodeScreenshot(m_screenshot);
        if (!png.isEmpty())
            members.emplace_back(QStringLiteral("screenshotPng"), QString::fromLatin1(png.toBase64()));
    }
    if (m_attachLog->isChecked()) {
        const QString log = readRecentLog();
        if (!log.isEmpty())
            members.emplace_back(QStringLiteral("log"), log);
    }
    // Key order in the result: feedbackId, kind, message, optional contact, appVersion, osVersion,
    // locale, then the optional screenshotPng and log.
    return orderedObject(members);
}

void FeedbackDialog::submit()
{
    const QString message = m_message->toPlainText().trimmed();
    // The message is trimmed before the checks and sent in its trimmed form.
    if (message.isEmpty()) {
        showError(tr("Please describe the problem or suggestion."));
        return;
    }
    if (message.size() > maxMessageLength) {
        showError(tr("Please keep it within %1 characters.").arg(maxMessageLength));
        return;
    }
    // Without a session, Send does nothing and shows nothing.
    if (m_session == nullptr)
        return;
    m_error->hide();
    // The whole document, picture and log included, is built here on the GUI thread before the
    // request starts.
    const QByteArray document = buildDocument(message);
    setBusy(true);
    // The null check is needed because the checkbox is created only for a signed-in session.
    const bool withAccount = m_withAccount != nullptr && m_withAccount->isChecked();
    // The guard covers deletion of the dialog; m_closed covers a dialog that is closed but still
    // alive.
    QPointer<FeedbackDialog> self(this);
    m_session->sendFeedback(document, withAccount, [self](const CloudError& error) {
        if (self && !self->m_closed)
            self->onResult(error);
    });
}

void FeedbackDialog::setBusy(bool busy)
{
    // Only Send and the message are locked while busy. The kind, contact and checkboxes stay
    // editable but no longer change the document already built.
    m_send->setEnabled(!busy);
    m_send->setText(busy ? tr("Sending...") : tr("Send"));
    m_message->setReadOnly(busy);
}

void FeedbackDialog::onResult(const CloudError& error)
{
    // Busy is cleared first in both cases, so a failed send can be retried straight away.
    setBusy(false);
    if (error.isOk()) {
        // The usage counter rises only after the service confirms receipt.
        Infrastructure::Cloud::UsageStats::instance().increment(QStringLiteral("feature.feedback_sent"), 1);
        MessageDialog::information(this, tr("Feedback Sent"), tr("Thank you. We have received your feedback."));
        accept();
        return;
    }
    // Falls back to the error code when the service gave no message text.
    showError(tr("Sending failed: %1. Please check the network and try again.")
                  .arg(error.message.isEmpty() ? error.code : error.message));
}

void FeedbackDialog::previewScreenshot()
{
    TarvoDialog preview(this);
    preview.setObjectName(QStringLiteral("feedbackScreenshotPreview"));
    preview.setModal(true);
    preview.setWindowTitle(tr("Screenshot to Attach"));
    auto* layout = new QVBoxLayout(&preview);
    auto* scroll = new QScrollArea(&preview);
    auto* picture = new QLabel(scroll);
    // Pictures wider than 900 pixels are shown shrunk to 900; this only affects the display,
    // because encodeScreenshot encodes the attached copy separately.
    const QImage shown = m_screenshot.width() > 900 ? m_screenshot.scaledToWidth(900, Qt::SmoothTransformation)
                                                     : m_screenshot;
    picture->setPixmap(QPixmap::fromImage(shown));
    scroll->setWidget(picture);
    layout->addWidget(scroll);
    preview.resize(940, 640);
    // The preview is a local modal dialog: exec blocks until it closes, and the dialog, with the
    // widgets parented to it, is destroyed on return.
    preview.exec();
}

void FeedbackDialog::previewLog()
{
    // The log is read again at preview time, so the log that is sent later can hold lines added
    // since the preview.
    const QString log = readRecentLog();
    MessageDialog box(this);
    box.setObjectName(QStringLiteral("feedbackLogPreview"));
    box.setWindowTitle(tr("Log to Attach"));
    box.setIcon(MessageDialog::Information);
    if (log.isEmpty()) {
        box.setText(tr("There is no program log yet."));
    } else {
        box.setText(tr("The last lines of the program log:"));
        // The log goes into the detailed text, which keeps a long log out of the main message.
        box.setDetailedText(log);
    }
    box.setStandardButtons(MessageDialog::Ok);
    box.exec();
}

} // namespace GUI::Dialogs
