/*
 * Runs one assistant request at a time. ask raises the generation and emits started, which sets
 * the busy flag through the constructor's connections, then hands the request to the transport.
 * The transport's answer reaches takeReply only while its generation is still current and the
 * session is busy. stop raises the generation and clears busy, so a reply that comes afterwards
 * goes nowhere. takeReply turns a reply into the signals and ends with finished or failed, which
 * clear busy again.
 */
#include "core/assistant/ScriptAssistantSession.h"

#include "infrastructure/cloud/CloudError.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace Core::Assistant {

ScriptAssistantSession::ScriptAssistantSession(QObject* parent) : QObject(parent)
{
    // Busy is kept only through these connections, so started must be emitted before the transport
    // runs: a transport that answers at once then finds the session busy and its reply is taken.
    connect(this, &ScriptAssistantSession::started, this, [this] { m_busy = true; });
    connect(this, &ScriptAssistantSession::finished, this, [this] { m_busy = false; });
    connect(this, &ScriptAssistantSession::failed, this, [this] { m_busy = false; });
}

void ScriptAssistantSession::ask(const QString& request)
{
    if (m_busy)
        return;
    // Noted before the transport is called, so its answer can be matched to this request. For
    // example, if a stop raises the generation from 3 to 4, the reply tagged 3 is dropped.
    const quint64 generation = ++m_generation;
    Q_EMIT started();
    // Without a transport the request fails at once with the no-session code; started was already
    // emitted, so failed clears busy again.
    if (!m_transport) {
        Q_EMIT failed(Infrastructure::Cloud::CloudCodes::noSession, signInText());
        return;
    }
    m_transport(request, [this, generation](const QString& code, const QString& message, const QJsonValue& data) {
        if (generation == m_generation && m_busy)
            takeReply(code, message, data);
    });
}

void ScriptAssistantSession::stop()
{
    ++m_generation;
    m_busy = false;
}

// A reply's data: {"requestId", "model", "text", "steps": [{"tag", "detail"}], "proposal":
// {"code", "explanation", "verification"}, "remaining"}. It carries text, a proposal or both;
// "remaining" is the credits left after the request.
void ScriptAssistantSession::takeReply(const QString& code, const QString& message, const QJsonValue& data)
{
    if (code != Infrastructure::Cloud::CloudCodes::ok) {
        Q_EMIT failed(code, message);
        return;
    }
    const QJsonObject reply = data.toObject();
    const QString text = reply.value(QStringLiteral("text")).toString();
    const QJsonObject offered = reply.value(QStringLiteral("proposal")).toObject();
    const QString script = offered.value(QStringLiteral("code")).toString();
    // A success with neither text nor proposed code counts as a malformed answer, sent with an
    // empty message.
    if (text.isEmpty() && script.isEmpty()) {
        Q_EMIT failed(Infrastructure::Cloud::CloudCodes::malformedAnswer, QString());
        return;
    }
    const QString requestId = reply.value(QStringLiteral("requestId")).toString();
    if (!text.isEmpty())
        Q_EMIT assistantText(text, requestId, reply.value(QStringLiteral("model")).toString());
    for (const QJsonValue& value : reply.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject step = value.toObject();
        Q_EMIT toolUsed(step.value(QStringLiteral("tag")).toString(), step.value(QStringLiteral("detail")).toString());
    }
    // verifying goes out right before proposal, and only when the reply offers code.
    if (!script.isEmpty()) {
        Q_EMIT verifying();
        Q_EMIT proposal(script, offered.value(QStringLiteral("explanation")).toString(), requestId,
                      offered.value(QStringLiteral("verification")).toObject());
    }
    qlonglong remaining = 0;
    // Credits are reported only when the reply carries a number; without one the request still
    // finishes.
    if (remainingCredits(reply, &remaining))
        Q_EMIT creditsChanged(remaining);
    Q_EMIT finished();
}

bool ScriptAssistantSession::remainingCredits(const QJsonValue& data, qlonglong* remaining)
{
    const QJsonValue value = data.toObject().value(QStringLiteral("remaining"));
    // A missing key or a string such as "12" is not a double and gives false, leaving *remaining
    // untouched; 12.9 is cut to 12.
    if (!value.isDouble())
        return false;
    *remaining = static_cast<qlonglong>(value.toDouble());
    return true;
}

QString ScriptAssistantSession::tooManyStepsText()
{
    return QCoreApplication::translate("Core::Assistant::ScriptAssistantSession",
                                       "The assistant used too many steps. Please make the request more specific.");
}

QString ScriptAssistantSession::connectionEndedText()
{
    return QCoreApplication::translate("Core::Assistant::ScriptAssistantSession",
                                       "The connection ended before the assistant finished. Please try again.");
}

QString ScriptAssistantSession::signInText()
{
    return QCoreApplication::translate("Core::Assistant::ScriptAssistantSession",
                                       "Sign in to use the script assistant.");
}

} // namespace Core::Assistant
