/*
 * Keeps the conversation as a list of AssistantMessage records, plus the reply text still
 * streaming in and a verifying flag, and rebuilds the whole transcript HTML from them on every
 * change through renderTranscript. A session's signals fill the list: text deltas grow the
 * streaming text, and a finished reply, tool step, proposal or failure clears that state and
 * appends a message. Links in the transcript carry a kind and a message index, such as "review:3",
 * and openLink turns them into a dialog or into a signal for the window; activateLink turns
 * "kind:last" into the newest matching index first. A proposal's status and rating live on its
 * message, so each re-render shows them.
 */
#include "gui/widgets/ScriptAssistantPanel.h"

#include "core/assistant/ScriptAssistantSession.h"
#include "gui/dialogs/MessageDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace GUI::Widgets {

namespace {

// Escapes the text and turns each newline into a line break, so "a<b\nc" becomes "a&lt;b<br>c".
QString escapedLines(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

VerificationReport VerificationReport::fromJson(const QJsonObject& object)
{
    VerificationReport report;
    // A missing or non-boolean "ran" reads as false.
    report.ran = object.value(QStringLiteral("ran")).toBool(false);
    // A missing "checks" array iterates as empty; an entry that is not an object gives an empty
    // object, so status 2 and empty text.
    for (const QJsonValue& value : object.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject check = value.toObject();
        const QString status = check.value(QStringLiteral("status")).toString();
        // "pass" maps to 0 and "fail" to 1; any other status, a missing one included, maps to 2,
        // which renders as a grey dash.
        report.checks.append({status == QLatin1String("pass")   ? 0
                              : status == QLatin1String("fail") ? 1
                                                                : 2,
                              check.value(QStringLiteral("text")).toString()});
    }
    // Each entry is taken as text; an entry that is not a string gives an empty string.
    for (const QJsonValue& value : object.value(QStringLiteral("notVerified")).toArray())
        report.notVerified << value.toString();
    return report;
}

ScriptAssistantPanel::ScriptAssistantPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scriptAssistantPanel"));
    buildUi();
    // retranslateUi writes into the widgets buildUi creates, so it has to come second.
    retranslateUi();
}

// The controls' texts and the transcript's own words in the language now in use; what the user
// and the service wrote stays as it was written.
void ScriptAssistantPanel::retranslateUi()
{
    m_titleLabel->setText(tr("Script Assistant"));
    m_newButton->setText(tr("New"));
    m_newButton->setToolTip(tr("Start a new conversation"));
    m_signInButton->setText(tr("Sign In"));
    m_signInButton->setToolTip(tr("Sign in to use the script assistant."));
    m_serviceNote->setText(tr("About the AI service"));
    m_serviceNote->setToolTip(
        tr("Requests are answered by large language models provided by domestic Chinese providers; the model used is "
           "shown under each answer. Only the content listed in the conversation is sent, the providers do not use it "
           "for training, and TarvoStudio's servers do not keep conversations unless you attach one to feedback. AI "
           "output can be wrong: review every script before running it."));
    m_input->setPlaceholderText(tr("Ask about scripts, or describe a change"));
    m_databaseAccess->setText(tr("Let the assistant read loaded databases (DBC)"));
    m_stopButton->setText(tr("Stop"));
    m_sendButton->setText(tr("Send"));
    m_sendButton->setToolTip(tr("Ctrl+Enter"));
    // Sets the credits text again so its words follow the language; the stored -1 of a panel
    // without credits leaves the label empty.
    setCredits(m_credits);
    // The transcript's own words ("You", "Assistant", link texts) are baked into its HTML, so it
    // is rebuilt to translate them.
    renderTranscript();
}

void ScriptAssistantPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void ScriptAssistantPanel::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("mainLayout"));
    auto* header = new QHBoxLayout;
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_creditsLabel = new QLabel(this);
    m_creditsLabel->setObjectName(QStringLiteral("creditsLabel"));
    m_newButton = new QPushButton(this);
    m_newButton->setObjectName(QStringLiteral("newConversationButton"));
    m_signInButton = new QPushButton(this);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    header->addWidget(m_titleLabel);
    header->addStretch(1);
    header->addWidget(m_creditsLabel);
    header->addWidget(m_newButton);
    header->addWidget(m_signInButton);
    layout->addLayout(header);

    m_transcript = new QTextBrowser(this);
    m_transcript->setObjectName(QStringLiteral("transcript"));
    // The browser follows no link itself: every click reaches openLink through anchorClicked, and
    // any other link text in a reply does nothing.
    m_transcript->setOpenLinks(false);
    m_transcript->setOpenExternalLinks(false);
    layout->addWidget(m_transcript, 1);

    m_serviceNote = new QLabel(this);
    m_serviceNote->setObjectName(QStringLiteral("serviceNoteLabel"));
    layout->addWidget(m_serviceNote);

    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("requestEdit"));
    // Keeps the input to a few lines so the transcript gets the space.
    m_input->setMaximumHeight(90);
    layout->addWidget(m_input);
    auto* row = new QHBoxLayout;
    m_databaseAccess = new QCheckBox(this);
    m_databaseAccess->setObjectName(QStringLiteral("databaseAccessCheck"));
    row->addWidget(m_databaseAccess, 1);
    m_stopButton = new QPushButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    row->addWidget(m_stopButton);
    row->addWidget(m_sendButton);
    layout->addLayout(row);

    connect(m_transcript, &QTextBrowser::anchorClicked, this, &ScriptAssistantPanel::openLink);
    connect(m_signInButton, &QPushButton::clicked, this, &ScriptAssistantPanel::loginRequested);
    connect(m_sendButton, &QPushButton::clicked, this, &ScriptAssistantPanel::onSend);
    auto* sendKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), m_input);
    // Ctrl+Return sends only while the input has focus, so the key does nothing elsewhere in the
    // window.
    sendKey->setContext(Qt::WidgetShortcut);
    connect(sendKey, &QShortcut::activated, this, &ScriptAssistantPanel::onSend);
    // New clears only the panel's own record and streaming state; it makes no call on the session.
    connect(m_newButton, &QPushButton::clicked, this, [this] {
        m_messages.clear();
        m_streamingText.clear();
        m_verifying = false;
        renderTranscript();
    });
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        // Acts only while something is under way, so an idle click adds no "Stopped." notice.
        if (!m_streamingText.isEmpty() || m_verifying || (m_session && m_session->isBusy())) {
            if (m_session)
                m_session->stop();
            m_streamingText.clear();
            m_verifying = false;
            // Fields in order: kind, text, code, explanation, requestId, status, rating, mode,
            // verification.
            addMessage({AssistantMessage::Notice, tr("Stopped."), {}, {}, {}, {}, 0, 0, {}});
        }
    });
}

void ScriptAssistantPanel::onSend()
{
    const QString text = m_input->toPlainText().trimmed();
    // An empty request, or one while the session is busy, is dropped and the input keeps its text.
    if (text.isEmpty() || (m_session && m_session->isBusy()))
        return;
    m_input->clear();
    // The user's text is shown even without a session; it is only sent when one is set.
    addMessage({AssistantMessage::User, text, {}, {}, {}, {}, 0, 0, {}});
    if (m_session)
        m_session->ask(text);
}

void ScriptAssistantPanel::addMessage(const AssistantMessage& message)
{
    // Every added message re-renders the whole transcript.
    m_messages.append(message);
    renderTranscript();
}

void ScriptAssistantPanel::setSession(Core::Assistant::ScriptAssistantSession* session)
{
    using Core::Assistant::ScriptAssistantSession;
    // Drops every connection from the old session to this panel so it can no longer write into the
    // transcript.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (!session) {
        renderTranscript();
        return;
    }
    // started and finished only re-render, which updates the "Thinking..." line and the Stop and
    // Send buttons from isBusy.
    connect(session, &ScriptAssistantSession::started, this, &ScriptAssistantPanel::renderTranscript);
    connect(session, &ScriptAssistantSession::textDelta, this, [this](const QString& text) {
        // Deltas accumulate into one text that is shown as the last, unfinished reply until
        // assistantText replaces it.
        m_streamingText += text;
        renderTranscript();
    });
    connect(session, &ScriptAssistantSession::assistantText, this,
            [this](const QString& text, const QString& requestId, const QString& model) {
                m_streamingText.clear();
                // The model name goes into the explanation field; the Reply rendering shows it in
                // the "AI-generated by" line.
                addMessage({AssistantMessage::Reply, text, {}, model, requestId, {}, 0, 0, {}});
            });
    connect(session, &ScriptAssistantSession::toolUsed, this, [this](const QString& tag, const QString& detail) {
        // The tag becomes the link text and the detail, what was sent for this step, goes into
        // code for the tool dialog.
        addMessage({AssistantMessage::Tool, tag, detail, {}, {}, {}, 0, 0, {}});
    });
    connect(session, &ScriptAssistantSession::verifying, this, [this] {
        m_verifying = true;
        renderTranscript();
    });
    connect(session, &ScriptAssistantSession::proposal, this,
            [this](const QString& code, const QString& explanation, const QString& requestId,
                   const QJsonObject& verification) {
                m_verifying = false;
                // The proposal starts with an empty status, so it offers Review and Discard; the
                // verification object is kept for verificationHtml.
                addMessage({AssistantMessage::Proposal, {}, code, explanation, requestId, {}, 0, 0, verification});
            });
    connect(session, &ScriptAssistantSession::creditsChanged, this,
            [this](qlonglong remaining) { setCredits(remaining); });
    connect(session, &ScriptAssistantSession::failed, this, [this](const QString& code, const QString& message) {
        m_streamingText.clear();
        m_verifying = false;
        // An empty message falls back to a generic notice naming the failure code.
        const QString text = message.isEmpty()
                                 ? tr("The assistant is not available right now (%1). Please try again later.").arg(code)
                                 : message;
        // Status "error" makes renderTranscript colour this notice red.
        addMessage({AssistantMessage::Notice, text, {}, {}, {}, QStringLiteral("error"), 0, 0, {}});
    });
    connect(session, &ScriptAssistantSession::finished, this, &ScriptAssistantPanel::renderTranscript);
    renderTranscript();
}

void ScriptAssistantPanel::setCredits(qint64 remaining)
{
    m_credits = remaining;
    // A negative count means unknown and empties the label; 42 shows "42 credits left".
    m_creditsLabel->setText(remaining < 0 ? QString() : tr("%1 credits left").arg(remaining));
    m_creditsLabel->setToolTip(tr("AI credits left this month"));
}

void ScriptAssistantPanel::setSignedIn(bool signedIn)
{
    m_signInButton->setHidden(signedIn);
}

bool ScriptAssistantPanel::readsDatabases() const
{
    return m_databaseAccess->isChecked();
}

void ScriptAssistantPanel::activateLink(const QString& link)
{
    // Splits at the first colon: "tool:last" gives kind "tool" and argument "last"; a link without
    // a colon is all kind with an empty argument, which openLink rejects as no number.
    const int colon = link.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? link : link.left(colon);
    QString argument = colon < 0 ? QString() : link.mid(colon + 1);
    if (argument == QLatin1String("last")) {
        // "last" means the newest Tool message for a tool link and the newest Proposal for any
        // other kind; with [User, Proposal, Tool, Proposal], "review:last" becomes "review:3".
        const int wanted = kind == QLatin1String("tool") ? AssistantMessage::Tool : AssistantMessage::Proposal;
        int found = -1;
        for (int i = m_messages.size() - 1; i >= 0; --i) {
            if (m_messages[i].kind == wanted) {
                found = i;
                break;
            }
        }
        // No such message: nothing happens.
        if (found < 0)
            return;
        argument = QString::number(found);
    }
    // Goes through openLink exactly as a click would, with the same checks.
    openLink(QUrl(kind + QLatin1Char(':') + argument));
}

void ScriptAssistantPanel::openLink(const QUrl& url)
{
    const QString kind = url.scheme();
    bool ok = false;
    // The URL's path holds the message index: "review:3" has scheme "review" and path "3".
    const int index = url.path().toInt(&ok, 10);
    // Non-numbers and indexes outside the list are ignored, such as a link from before New cleared
    // the transcript.
    if (!ok || index < 0 || index >= m_messages.size())
        return;
    AssistantMessage& message = m_messages[index];
    // These four kinds act only on proposals; a tool link is checked on its own below.
    const bool proposalKind = kind == QLatin1String("review") || kind == QLatin1String("discard") ||
                              kind == QLatin1String("up") || kind == QLatin1String("down");
    if (proposalKind && message.kind != AssistantMessage::Proposal)
        return;
    // An applied or discarded proposal is done with: it can still be rated, no more.
    const bool settled = !message.status.isEmpty();
    // A settled proposal can still be rated but not reviewed or discarded again.
    if (settled && (kind == QLatin1String("review") || kind == QLatin1String("discard")))
        return;
    if (kind == QLatin1String("tool")) {
        if (message.kind != AssistantMessage::Tool)
            return;
        GUI::Dialogs::MessageDialog box(this);
        box.setWindowTitle(tr("Sent to the AI"));
        box.setText(message.text);
        box.setInformativeText(tr("This is exactly what was sent to the AI for this step."));
        box.setDetailedText(message.code.isEmpty() ? tr("(nothing)") : message.code);
        box.setStandardButtons(GUI::Dialogs::MessageDialog::Ok);
        box.exec();
    } else if (kind == QLatin1String("review")) {
        // The window gets the proposal as it is, mode included; the panel neither writes nor runs
        // it.
        emit reviewRequested(message.code, message.explanation, message.requestId, message.mode);
    } else if (kind == QLatin1String("discard")) {
        // Marked before the signal and re-rendered, so the proposal shows "Discarded" and loses
        // its Review and Discard links.
        message.status = QStringLiteral("discarded");
        emit proposalDiscarded(message.requestId);
        renderTranscript();
    } else if (kind == QLatin1String("up") || kind == QLatin1String("down")) {
        const bool up = kind == QLatin1String("up");
        // Stores +1 or -1; once non-zero the render replaces the rating links with a thank-you
        // line.
        message.rating = up ? 1 : -1;
        emit ratingGiven(message.requestId, up);
        renderTranscript();
    }
}

void ScriptAssistantPanel::markApplied(const QString& requestId)
{
    for (AssistantMessage& message : m_messages) {
        // Only proposals still open change, so a discarded one stays discarded; every open
        // proposal with that request id is marked.
        if (message.kind == AssistantMessage::Proposal && message.requestId == requestId && message.status.isEmpty())
            message.status = QStringLiteral("applied");
    }
    renderTranscript();
}

void ScriptAssistantPanel::renderTranscript()
{
    // The whole transcript is rebuilt from the list on every call, so the cost grows with the
    // conversation.
    QString html = QStringLiteral("<div style='line-height:140%;'>");
    // The hint appears only while there is neither a message nor streaming text.
    if (m_messages.isEmpty() && m_streamingText.isEmpty()) {
        html += QStringLiteral("<p style='color:#6b7680;'>%1</p>")
                    .arg(tr("Describe the script you need, or use the AI buttons on the Scripts page to write, modify "
                            "or fix a script. Each change is shown to you first and only written when you apply it.")
                             .toHtmlEscaped());
    }
    for (int i = 0; i < m_messages.size(); ++i) {
        const AssistantMessage& m = m_messages[i];
        switch (m.kind) {
        case AssistantMessage::User:
            html += QStringLiteral("<p style='margin-top:10px;'><b>%1</b><br>%2</p>")
                        .arg(tr("You").toHtmlEscaped(), escapedLines(m.text));
            break;
        case AssistantMessage::Reply:
            // Replies go through formatReplyText so fenced code shows as blocks; explanation here
            // holds the model name.
            html += QStringLiteral("<p><b>%1</b><br>%2</p>").arg(tr("Assistant").toHtmlEscaped(), formatReplyText(m.text));
            if (!m.explanation.isEmpty()) {
                html += QStringLiteral("<p style='color:#8a949c;font-size:small;'>%1</p>")
                            .arg(tr("AI-generated by %1. Check before running.").arg(m.explanation).toHtmlEscaped());
            }
            break;
        case AssistantMessage::Tool:
            // Tool steps link by their index, "tool:i", which openLink uses to find the message.
            html += QStringLiteral("<p style='color:#6b7680;font-size:small;margin:0;'>&middot; <a href='tool:%1'>%2</a></p>")
                        .arg(QString::number(i), m.text.toHtmlEscaped());
            break;
        case AssistantMessage::Proposal: {
            html += QStringLiteral("<table width='100%' style='margin-top:6px;' cellpadding='8' style='border:1px solid "
                                   "#1aa39a;'><tr><td style='border:1px solid #1aa39a;'>");
            html += QStringLiteral("<b>%1</b><br>").arg(tr("Proposed script").toHtmlEscaped());
            if (!m.explanation.isEmpty())
                html += escapedLines(m.explanation) + QStringLiteral("<br>");
            html += verificationHtml(m.verification);
            // A settled proposal shows only its outcome in place of the action links.
            if (m.status == QLatin1String("applied") || m.status == QLatin1String("discarded")) {
                html += QStringLiteral("<span style='color:#6b7680;'>%1</span>")
                            .arg((m.status == QLatin1String("applied") ? tr("Applied") : tr("Discarded")).toHtmlEscaped());
            } else {
                // %1 appears twice: both links carry the same message index.
                html += QStringLiteral("<a href='review:%1'>%2</a> &nbsp; <a href='discard:%1'>%3</a>")
                            .arg(QString::number(i), tr("Review and apply").toHtmlEscaped(), tr("Discard").toHtmlEscaped());
            }
            html += QStringLiteral("<br><span style='font-size:small;'>");
            // A rated proposal shows a thank-you line that differs for up and down, instead of the
            // rating links.
            if (m.rating != 0) {
                html += QStringLiteral("<span style='color:#6b7680;'>%1</span>")
                            .arg((m.rating > 0 ? tr("Thanks for the feedback") : tr("Thanks, we will look into it"))
                                     .toHtmlEscaped());
            } else {
                html += QStringLiteral("<a href='up:%1'>%2</a> &nbsp; <a href='down:%1'>%3</a>")
                            .arg(QString::number(i), tr("Helpful").toHtmlEscaped(), tr("Not helpful").toHtmlEscaped());
            }
            html += QStringLiteral("</span></td></tr></table>");
            break;
        }
        case AssistantMessage::Notice:
            // Failure notices, marked "error", are red; others grey.
            html += QStringLiteral("<p style='color:%1;'>%2</p>")
                        .arg(m.status == QLatin1String("error") ? QStringLiteral("#d23f3f") : QStringLiteral("#6b7680"),
                             escapedLines(m.text));
            break;
        default:
            break;
        }
    }
    // At most one trailing line: streaming text first, then the verifying note, then
    // "Thinking...".
    if (!m_streamingText.isEmpty()) {
        html += QStringLiteral("<p><b>%1</b><br>%2</p>")
                    .arg(tr("Assistant").toHtmlEscaped(), formatReplyText(m_streamingText));
    } else if (m_verifying) {
        html += QStringLiteral("<p style='color:#6b7680;'>%1</p>")
                    .arg(tr("Trying the script on a simulated bus...").toHtmlEscaped());
    } else if (m_session && m_session->isBusy()) {
        html += QStringLiteral("<p style='color:#6b7680;'>%1</p>").arg(tr("Thinking...").toHtmlEscaped());
    }
    html += QStringLiteral("</div>");
    // Stop acts on a request under way, Send only when none is.
    const bool busy = !m_streamingText.isEmpty() || m_verifying || (m_session && m_session->isBusy());
    m_stopButton->setEnabled(busy);
    // Send stays enabled without a session; onSend then only shows the text.
    m_sendButton->setEnabled(!(m_session && m_session->isBusy()));
    // Kept for transcriptHtml.
    m_html = html;
    m_transcript->setHtml(html);
    // Scrolls to the bottom after every render, so the newest content is in view and any earlier
    // scroll position is lost.
    m_transcript->verticalScrollBar()->setValue(m_transcript->verticalScrollBar()->maximum());
}

QString ScriptAssistantPanel::formatReplyText(const QString& text)
{
    // Parts at odd positions lie between fences: "a```py\nx=1\n```b" splits into "a", "py\nx=1\n",
    // "b", and only the middle one becomes code; an unclosed fence makes the rest code.
    const QStringList parts = text.split(QStringLiteral("```"));
    QString html;
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (i % 2 == 0) {
            html += escapedLines(part);
            continue;
        }
        const int newline = part.indexOf(QLatin1Char('\n'));
        // A first line without a space is taken as a language tag and dropped: "py\nx=1" becomes
        // "x=1", while "see this\nx=1" stays whole.
        if (newline >= 0 && !part.left(newline).contains(QLatin1Char(' ')))
            part = part.mid(newline + 1);
        // The code is escaped; the pre block keeps its line breaks and indentation.
        html += QStringLiteral("<pre style='background:rgba(127,127,127,0.12);padding:6px;'>%1</pre>")
                    .arg(part.toHtmlEscaped());
    }
    return html;
}

QString ScriptAssistantPanel::verificationHtml(const QJsonObject& verification)
{
    // No verification object, no lines.
    if (verification.isEmpty())
        return QString();
    const VerificationReport report = VerificationReport::fromJson(verification);
    QString html = QStringLiteral("<span style='font-size:small;'>");
    for (const VerificationReport::Check& check : report.checks) {
        // Pass is a green tick, fail a red cross, anything else a grey dash.
        const char* colour = check.status == 0 ? "#1a7f5a" : check.status == 1 ? "#d23f3f" : "#6b7680";
        const char* mark = check.status == 0 ? "&#10003;" : check.status == 1 ? "&#10007;" : "&ndash;";
        html += QStringLiteral("<span style='color:%1;'>%2 %3</span><br>")
                    .arg(QLatin1String(colour), QLatin1String(mark), check.text.toHtmlEscaped());
    }
    if (!report.notVerified.isEmpty()) {
        // The unchecked items are joined with a translatable separator on one line.
        html += QStringLiteral("<span style='color:#8a949c;'>%1 %2</span><br>")
                    .arg(tr("Not verified:").toHtmlEscaped(), report.notVerified.join(tr("; ")).toHtmlEscaped());
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace GUI::Widgets
