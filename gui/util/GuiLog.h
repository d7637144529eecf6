#pragma once

#include "infrastructure/logging/LogManager.h"

#include <QString>

#include <string>

namespace GUI::Util {

// The application's log, as the window, its pages and dialogs write to it.
inline LogManager& logger()
{
    return LogManager::getInstance();
}

// The log takes UTF-8.
inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

inline void logDebug(const QString& text)
{
    logger().debug(utf8(text));
}

inline void logInfo(const QString& text)
{
    logger().info(utf8(text));
}

inline void logError(const QString& text)
{
    logger().error(utf8(text));
}

} // namespace GUI::Util
