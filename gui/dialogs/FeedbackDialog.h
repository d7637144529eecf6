#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Infrastructure::Cloud {
class CloudSession;
struct CloudError;
}

namespace GUI::Dialogs {

// Sends a problem report, a suggestion or praise to the cloud service: the kind, a message of at
// most maxMessageLength characters, optional contact details and, only when the user ticks them,
// a picture of the main window, the tail of the run log and the signed-in account. One request at
// a time; a failed send leaves everything as it was for another try, a successful one counts
// "feature.feedback_sent", thanks the user and closes. An answer after the dialog closed is
// ignored.
class FeedbackDialog : public TarvoDialog {
    Q_OBJECT

public:
    static constexpr int maxMessageLength = 2000;
    static constexpr int maxContactLength = 200;
    // The largest PNG the document carries, and how often the picture is shrunk to get there.
    static constexpr qint64 maxScreenshotBytes = 2097152;
    static constexpr int screenshotAttempts = 4;

    // session and screenshot may be null: without a session nothing is sent, without a picture
    // there is none to attach.
    FeedbackDialog(Infrastructure::Cloud::CloudSession* session, const QImage& screenshot, QWidget* parent = nullptr);

    void done(int result) override;

    // The tail of the run log as UTF-8 text; empty when the log cannot be read.
    static QString readRecentLog();
    // The picture as PNG, shrunk to three quarters of its width until it fits maxScreenshotBytes,
    // at most screenshotAttempts encodings; empty when none fits or the picture is null.
    static QByteArray encodeScreenshot(const QImage& screenshot);

private:
    void updateCounter();
    void submit();
    void setBusy(bool busy);
    void previewScreenshot();
    void previewLog();
    void showError(const QString& text);
    QByteArray buildDocument(const QString& message) const;
    void onResult(const Infrastructure::Cloud::CloudError& error);

    Infrastructure::Cloud::CloudSession* m_session;
    QImage m_screenshot;
    bool m_closed = false;
    QComboBox* m_kind = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_counter = nullptr;
    QLineEdit* m_contact = nullptr;
    QCheckBox* m_attachScreenshot = nullptr;
    QCheckBox* m_attachLog = nullptr;
    QCheckBox* m_withAccount = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace GUI::Dialogs
