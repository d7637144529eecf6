/*
 * Converts the flash procedure settings between FlashSequence and its JSON object, and compares
 * them field by field. fromJson starts from the struct defaults. Each helper overwrites a field
 * only when its key holds a value of the right type, so a partial or hand-edited object still
 * gives usable settings. toJson writes every field, so reading its output back gives an equal
 * sequence for stages 0 to 3 and byte counts 1 to 4. Equality goes through the tied helpers, which
 * list every field once.
 */
#include "core/diagnostics/FlashSequence.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <tuple>

namespace Core::Diagnostics {
namespace {

void readBool(const QJsonObject& json, const char* key, bool& field)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // Values of any other type leave the field unchanged, including the numbers 0 and 1.
    if (value.isBool())
        field = value.toBool();
}

// A JSON number as a 64-bit integer (fraction dropped). Numbers no integer can hold are treated
// like a value of the wrong type, so a hand-edited file cannot push the conversion out of range.
bool readInteger(const QJsonObject& json, const char* key, int64_t& number)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The bound stays just below the int64_t limit of about 9.22e18, because converting a double
    // at or past it is undefined. NaN and the infinities fail the isfinite test.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return false;
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    number = int64_t(d);
    return true;
}

template <typename Field>
void readNumber(const QJsonObject& json, const char* key, Field& field)
{
    int64_t number = 0;
    // A failed read leaves the field as it was. Otherwise -1 read into a uint16_t field becomes
    // 0xFFFF, and 0x10203 becomes 0x0203.
    if (readInteger(json, key, number))
        field = Field(uint64_t(number)); // keeps the low bits, as the field's width allows
}

void readByteCount(const QJsonObject& json, const char* key, uint8_t& field)
{
    int64_t number = 0;
    if (!readInteger(json, key, number))
        return;
    const uint8_t low = uint8_t(uint64_t(number));
    // Only the low byte is clamped, not the whole number. 3 stays 3, 0 becomes 1 and 7 becomes 4.
    // 260 has low byte 4 and stays 4, 256 has low byte 0 and becomes 1, and -1 has low byte 0xFF
    // and becomes 4.
    field = low == 0 ? 1 : (low > 4 ? 4 : low);
}

auto tied(const FlashCustomStep& s)
{
    return std::tie(s.stage, s.request, s.functional, s.ignoreNegative);
}

// Every field must appear here. A field left out is ignored by operator==, so an edit to it would
// not count as a change.
auto tied(const FlashSequence& s)
{
    return std::tie(s.extendedSession, s.preCheck, s.preCheckRid, s.disableDtc, s.disableComm, s.security,
                    s.securityLevel, s.erase, s.eraseRid, s.addressBytes, s.lengthBytes, s.dataFormat,
                    s.maxBlockLength, s.blockRetries, s.check, s.checkRid, s.checkCrc, s.reset, s.restoreComm,
                    s.customSteps);
}

} // namespace

bool FlashCustomStep::operator==(const FlashCustomStep& other) const
{
    return tied(*this) == tied(other);
}

bool FlashSequence::operator==(const FlashSequence& other) const
{
    return tied(*this) == tied(other);
}

QString flashStageKey(int stage)
{
    // Stage numbers outside 0 to 3 come out as "afterSecurity", which is also what
    // flashStageFromKey picks for unknown text, so any int reads back as a valid stage.
    switch (stage) {
    case FlashCustomStep::BeforeProgramming: return QStringLiteral("beforeProgramming");
    case FlashCustomStep::AfterDownload: return QStringLiteral("afterDownload");
    case FlashCustomStep::End: return QStringLiteral("end");
    default: return QStringLiteral("afterSecurity");
    }
}

int flashStageFromKey(const QString& key)
{
    // Matching is exact and case-sensitive, so "End" falls through to AfterSecurity.
    if (key == QLatin1String("beforeProgramming"))
        return FlashCustomStep::BeforeProgramming;
    if (key == QLatin1String("afterDownload"))
        return FlashCustomStep::AfterDownload;
    if (key == QLatin1String("end"))
        return FlashCustomStep::End;
    return FlashCustomStep::AfterSecurity;
}

FlashSequence FlashSequence::fromJson(const QJsonObject& json)
{
    FlashSequence s;
    readBool(json, "extendedSession", s.extendedSession);
    readBool(json, "preCheck", s.preCheck);
    readNumber(json, "preCheckRid", s.preCheckRid);
    readBool(json, "disableDtc", s.disableDtc);
    readBool(json, "disableComm", s.disableComm);
    readBool(json, "security", s.security);
    readNumber(json, "securityLevel", s.securityLevel);
    readBool(json, "erase", s.erase);
    readNumber(json, "eraseRid", s.eraseRid);
    readByteCount(json, "addressBytes", s.addressBytes);
    readByteCount(json, "lengthBytes", s.lengthBytes);
    readNumber(json, "dataFormat", s.dataFormat);
    readNumber(json, "maxBlockLength", s.maxBlockLength);
    readNumber(json, "blockRetries", s.blockRetries);
    readBool(json, "check", s.check);
    readNumber(json, "checkRid", s.checkRid);
    readBool(json, "checkCrc", s.checkCrc);
    readBool(json, "reset", s.reset);
    readBool(json, "restoreComm", s.restoreComm);
    // A missing or non-array "customSteps" reads as an empty array, which gives no steps.
    const QJsonArray steps = json.value(QLatin1String("customSteps")).toArray();
    for (const QJsonValue& element : steps) {
        // An element that is not an object still adds a step, with default fields and an empty
        // request.
        const QJsonObject object = element.toObject();
        FlashCustomStep step;
        // A missing or non-string stage reads as an empty string and so lands in AfterSecurity.
        step.stage = flashStageFromKey(object.value(QLatin1String("stage")).toString());
        step.request = object.value(QLatin1String("request")).toString();
        readBool(object, "functional", step.functional);
        readBool(object, "ignoreNegative", step.ignoreNegative);
        // Steps keep the order they have in the array.
        s.customSteps.append(step);
    }
    return s;
}

QJsonObject FlashSequence::toJson() const
{
    QJsonArray steps;
    for (const FlashCustomStep& step : customSteps) {
        steps.append(QJsonObject{{QStringLiteral("stage"), flashStageKey(step.stage)},
                                 {QStringLiteral("request"), step.request},
                                 {QStringLiteral("functional"), step.functional},
                                 {QStringLiteral("ignoreNegative"), step.ignoreNegative}});
    }
    // Numbers are written as int. Each field is at most 16 bits wide, so the value fits and
    // fromJson reads it back unchanged.
    return QJsonObject{
        {QStringLiteral("extendedSession"), extendedSession},
        {QStringLiteral("preCheck"), preCheck},
        {QStringLiteral("preCheckRid"), int(preCheckRid)},
        {QStringLiteral("disableDtc"), disableDtc},
        {QStringLiteral("disableComm"), disableComm},
        {QStringLiteral("security"), security},
        {QStringLiteral("securityLevel"), int(securityLevel)},
        {QStringLiteral("erase"), erase},
        {QStringLiteral("eraseRid"), int(eraseRid)},
        {QStringLiteral("addressBytes"), int(addressBytes)},
        {QStringLiteral("lengthBytes"), int(lengthBytes)},
        {QStringLiteral("dataFormat"), int(dataFormat)},
        {QStringLiteral("maxBlockLength"), int(maxBlockLength)},
        {QStringLiteral("blockRetries"), int(blockRetries)},
        {QStringLiteral("check"), check},
        {QStringLiteral("checkRid"), int(checkRid)},
        {QStringLiteral("checkCrc"), checkCrc},
        {QStringLiteral("reset"), reset},
        {QStringLiteral("restoreComm"), restoreComm},
        {QStringLiteral("customSteps"), steps},
    };
}

} // namespace Core::Diagnostics
