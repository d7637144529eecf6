#include "core/assistant/ScriptAssistantSession.h"

#include <QCoreApplication>

namespace Core::Assistant {

ScriptAssistantSession::ScriptAssistantSession(QObject* parent) : QObject(parent)
{
    connect(this, &ScriptAssistantSession::started, this, [this] { m_busy = true; });
    connect(this, &ScriptAssistantSession::finished, this, [this] { m_busy = false; });
    connect(this, &ScriptAssistantSession::failed, this, [this] { m_busy = false; });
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

} // namespace Core::Assistant
