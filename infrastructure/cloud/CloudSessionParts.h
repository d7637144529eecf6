#pragma once

// What the session's source files share: the log and the request bodies' form.

#include "infrastructure/logging/LogManager.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Infrastructure::Cloud::SessionParts {

inline LogManager& log()
{
    return LogManager::getInstance();
}

inline QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace Infrastructure::Cloud::SessionParts
