/*
 * Reads request arguments by key, returning a fallback when a key is missing or holds another JSON
 * type, and builds the reply objects whose "ok" field tells success.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Argument reading and replies shared by the UI test server's handlers.
namespace GUI::Testing::Detail {

inline QString argString(const QJsonObject& request, const char* key)
{
    const QJsonValue value = request.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

inline int argInt(const QJsonObject& request, const char* key, int fallback)
{
    const QJsonValue value = request.value(QLatin1String(key));
    // JSON numbers are doubles and the cast truncates toward zero, so 2.7 gives 2 and -2.7 gives
    // -2.
    return value.isDouble() ? static_cast<int>(value.toDouble()) : fallback;
}

inline bool argBool(const QJsonObject& request, const char* key, bool fallback)
{
    const QJsonValue value = request.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// Every failure reply carries ok false and an error text.
inline QJsonObject failure(const QString& error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

inline QJsonObject success()
{
    return QJsonObject{{QStringLiteral("ok"), true}};
}

} // namespace GUI::Testing::Detail
