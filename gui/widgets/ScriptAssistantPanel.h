#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace Core::Assistant {
class ScriptAssistantSession;
}

namespace GUI::Widgets {

// One piece of the assistant's transcript.
struct AssistantMessage {
    enum Kind { User = 0, Reply = 1, Tool = 2, Proposal = 3, Notice = 4 };
    int kind = User;
    QString text;
    QString code;
    QString explanation;
    QString requestId;
    QString status;
    int rating = 0;
    int mode = 0;
    QJsonObject verification;
};

// What the assistant found when it tried a proposed script.
struct VerificationReport {
    struct Check {
        int status = 2; // 0 pass, 1 fail, 2 anything else
        QString text;
    };
    bool ran = false;
    QVector<Check> checks;
    QStringList notVerified;

    static VerificationReport fromJson(const QJsonObject& object);
};

// The script assistant's side page: the conversation as one transcript, with links to review,
// discard and rate a proposed script, and the credits left. Every text from the user or the
// service is shown escaped; the page neither writes nor runs a proposal, it only asks the
// window to show it for review.
class ScriptAssistantPanel : public QWidget {
    Q_OBJECT
public:
    explicit ScriptAssistantPanel(QWidget* parent = nullptr);

    void setSession(Core::Assistant::ScriptAssistantSession* session);
    void setCredits(qint64 remaining);
    // Signed in, the page offers no sign-in.
    void setSignedIn(bool signedIn);
    // The user lets the assistant read the loaded databases with the next requests.
    bool readsDatabases() const;
    qint64 credits() const { return m_credits; }
    const QVector<AssistantMessage>& messages() const { return m_messages; }
    QString transcriptHtml() const { return m_html; }

    Q_INVOKABLE void activateLink(const QString& link);
    // The request's proposal went to the editor: it offers no second review.
    void markApplied(const QString& requestId);
    void renderTranscript();
    void openLink(const QUrl& url);
    static QString formatReplyText(const QString& text);
    static QString verificationHtml(const QJsonObject& verification);

signals:
    void loginRequested();
    void reviewRequested(const QString& code, const QString& explanation, const QString& requestId, int mode);
    void proposalDiscarded(const QString& requestId);
    void ratingGiven(const QString& requestId, bool up);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void retranslateUi();
    void addMessage(const AssistantMessage& message);
    void onSend();

    QPointer<Core::Assistant::ScriptAssistantSession> m_session;
    QVector<AssistantMessage> m_messages;
    QString m_streamingText;
    bool m_verifying = false;
    qint64 m_credits = -1;
    QLabel* m_creditsLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_serviceNote = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_signInButton = nullptr;
    QCheckBox* m_databaseAccess = nullptr;
    QTextBrowser* m_transcript = nullptr;
    QPlainTextEdit* m_input = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QString m_html;
};

} // namespace GUI::Widgets
