#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include <cstdint>

namespace Core::Models::JsonFields {

// The reading rules every project file section shares: a value that is missing or of another
// JSON type gives the caller's default, so a damaged file still yields complete records.

QString text(const QJsonObject& object, const QString& key, const QString& fallback = QString());
bool flag(const QJsonObject& object, const QString& key, bool fallback);
// A whole number within the signed 32-bit range; a fraction or a value out of range gives the
// fallback.
int32_t integer(const QJsonObject& object, const QString& key, int32_t fallback);
// Any number with its fraction dropped; numbers beyond 64 bits give the fallback.
int64_t number(const QJsonObject& object, const QString& key, int64_t fallback);
// The integer rule, keeping the low 8 or 16 bits.
uint8_t uint8(const QJsonObject& object, const QString& key, uint8_t fallback);
uint16_t uint16(const QJsonObject& object, const QString& key, uint16_t fallback);
QJsonObject object(const QJsonObject& object, const QString& key);
QJsonArray array(const QJsonObject& object, const QString& key);

// Reads every element of an array as an object (an element of another type as an empty one).
template <typename Record, typename Reader>
QVector<Record> records(const QJsonArray& array, Reader reader)
{
    QVector<Record> result;
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        result.append(reader(element.toObject()));
    }
    return result;
}

template <typename List, typename Writer>
QJsonArray toArray(const List& list, Writer writer)
{
    QJsonArray result;
    for (const auto& entry : list) {
        result.append(writer(entry));
    }
    return result;
}

} // namespace Core::Models::JsonFields
