#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace Core::Assistant {

// One conversation with the script assistant, as the assistant page sees it: what happens is
// told through the signals below, in the order a request goes through them (started, text as
// it arrives, steps, a proposed script with its trial, credits, then finished or failed).
//
// How a request reaches the service is the transport's part, set by whoever owns the service
// connection; the session turns the service's reply into the signals. Nothing in a reply is run:
// a proposed script is only handed on for the user to review.
class ScriptAssistantSession : public QObject {
    Q_OBJECT
public:
    // The service's answer: its code ("OK" on success), its message and its data.
    using Answer = std::function<void(const QString& code, const QString& message, const QJsonValue& data)>;
    using Transport = std::function<void(const QString& request, Answer answer)>;

    explicit ScriptAssistantSession(QObject* parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setTransport(Transport transport) { m_transport = std::move(transport); }

    // Sends the user's request; ignored while one is under way.
    void ask(const QString& request);
    // Gives up the request under way: its reply, when it still comes, is dropped.
    void stop();
    // Turns one reply into the signals, ending with finished or failed.
    void takeReply(const QString& code, const QString& message, const QJsonValue& data);

    // The "remaining" number of a reply or of the credits answer, cut to a whole number; false
    // when the data carries none.
    static bool remainingCredits(const QJsonValue& data, qlonglong* remaining);

    static QString tooManyStepsText();
    static QString connectionEndedText();
    static QString signInText();

Q_SIGNALS:
    void started();
    void textDelta(const QString& text);
    void assistantText(const QString& text, const QString& requestId, const QString& model);
    void toolUsed(const QString& tag, const QString& detail);
    void verifying();
    void proposal(const QString& code, const QString& explanation, const QString& requestId,
                  const QJsonObject& verification);
    void creditsChanged(qlonglong remaining);
    void failed(const QString& code, const QString& message);
    void finished();

private:
    Transport m_transport;
    bool m_busy = false;
    // Changes with every request and stop, so that a late reply to an older request is dropped.
    quint64 m_generation = 0;
};

} // namespace Core::Assistant
