/*
 * Reads typed values out of a JSON object under one rule: the caller's fallback replaces any value
 * that is absent, of another JSON type, or not representable in the target type. The 8- and 16-bit
 * readers go through the 32-bit one and keep only the low bits.
 */
#include "core/projects/JsonFields.h"

#include <cmath>
#include <limits>

namespace Core::Models::JsonFields {

QString text(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool flag(const QJsonObject& object, const QString& key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

int32_t integer(const QJsonObject& object, const QString& key, int32_t fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return fallback;
    }
    const double d = value.toDouble();
    // Example: 3.5 fails the trunc test and 3e9 exceeds the maximum, so both give the fallback,
    // while 7.0 returns 7.
    if (std::trunc(d) != d || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
        return fallback;
    }
    return static_cast<int32_t>(d);
}

int64_t number(const QJsonObject& object, const QString& key, int64_t fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return fallback;
    }
    const double d = std::trunc(value.toDouble());
    // 2^63 as a double; anything at or beyond it (or not finite) has no 64-bit integer form.
    constexpr double kLimit = 9223372036854775808.0;
    // The test is negated so that NaN, which compares false both ways, also takes the fallback.
    if (!(d > -kLimit && d < kLimit)) {
        return fallback;
    }
    return static_cast<int64_t>(d);
}

uint8_t uint8(const QJsonObject& object, const QString& key, uint8_t fallback)
{
    // Masking wraps instead of rejecting: 300 reads as 44 and -1 as 255.
    return static_cast<uint8_t>(integer(object, key, fallback) & 0xFF);
}

uint16_t uint16(const QJsonObject& object, const QString& key, uint16_t fallback)
{
    return static_cast<uint16_t>(integer(object, key, fallback) & 0xFFFF);
}

QJsonObject object(const QJsonObject& object, const QString& key)
{
    return object.value(key).toObject();
}

QJsonArray array(const QJsonObject& object, const QString& key)
{
    return object.value(key).toArray();
}

} // namespace Core::Models::JsonFields
