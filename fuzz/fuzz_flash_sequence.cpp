// Flash sequence files as users import them: any bytes that parse as a JSON object give a
// sequence whose address and length sizes are 1 to 4 and whose steps have one of the four stages,
// one step per array element, and that writes and reads back unchanged.

#include "core/diagnostics/FlashSequence.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    using Core::Diagnostics::FlashSequence;
    const FlashSequence sequence = FlashSequence::fromJson(object);

    for (const uint8_t count : {sequence.addressBytes, sequence.lengthBytes}) {
        if (count < 1 || count > 4)
            Fuzz::fail("an address or length size outside 1..4");
    }
    const QJsonValue steps = object.value(QStringLiteral("customSteps"));
    const int expectedSteps = steps.isArray() ? steps.toArray().size() : 0;
    if (sequence.customSteps.size() != expectedSteps)
        Fuzz::fail("custom steps that are not one per array element");
    for (const auto& step : sequence.customSteps) {
        if (step.stage < 0 || step.stage > 3)
            Fuzz::fail("a custom step outside the four stages");
    }

    const QJsonObject written = sequence.toJson();
    if (!(FlashSequence::fromJson(written) == sequence))
        Fuzz::fail("a sequence that does not read back as it was written");
    // What a file gives is what the same file gives again after an export.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(written).toJson()).object();
    if (!(FlashSequence::fromJson(reread) == sequence))
        Fuzz::fail("an exported sequence that does not import unchanged");
    return 0;
}
