#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace Core::Assistant {

// One conversation with the script assistant, as the assistant page sees it: what happens is
// told through the signals below, in the order a request goes through them (started, text as
// it arrives, steps, a proposed script with its trial, credits, then finished or failed). How a
// request reaches the service is not this class's part; it only keeps whether one is under way.
class ScriptAssistantSession : public QObject {
    Q_OBJECT
public:
    explicit ScriptAssistantSession(QObject* parent = nullptr);

    bool isBusy() const { return m_busy; }

    static QString tooManyStepsText();
    static QString connectionEndedText();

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
    bool m_busy = false;
};

} // namespace Core::Assistant
