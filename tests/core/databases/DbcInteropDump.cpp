// Test helper: prints what our parser and codec make of a DBC file as JSON, for comparison with
// another tool. Usage: dbc_interop_dump <file.dbc> <payloads per message> <output.json>
// (the JSON goes to a file: the process logger writes to the standard output)
#include "core/databases/DbcActiveSignals.h"
#include "core/databases/DbcParser.h"
#include "core/databases/SignalCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Core::Services;

namespace {

// Output stream shared by every print helper; main opens it before the first helper runs, so no
// helper may be called earlier.
FILE* out = nullptr;

// Deterministic pseudo-random step: it advances the caller's state by a fixed increment and mixes
// the bits, so a given seed yields the same byte sequence on every run and the comparing tool sees
// identical payloads.
uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void printString(const std::string& s) {
    std::fputc('"', out);
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') std::fprintf(out, "\\%c", c);
        else if (c < 0x20) std::fprintf(out, "\\u%04x", c);
        else std::fputc(c, out);
    }
    std::fputc('"', out);
}

// JSON has no NaN or infinity literal, so those become the strings "nan", "inf" and "-inf"; finite
// values get 17 significant digits, enough for any double to read back bit for bit.
void printDouble(double v) {
    if (std::isnan(v)) std::fprintf(out, "\"nan\"");
    else if (std::isinf(v)) std::fprintf(out, v > 0 ? "\"inf\"" : "\"-inf\"");
    else std::fprintf(out, "%.17g", v);
}

// ,"key":value
void printField(const char* key, bool value) { std::fprintf(out, ",\"%s\":%s", key, value ? "true" : "false"); }
void printField(const char* key, double value) {
    std::fprintf(out, ",\"%s\":", key);
    printDouble(value);
}
void printField(const char* key, const std::string& value) {
    std::fprintf(out, ",\"%s\":", key);
    printString(value);
}

// Emits [[value,"text"],...] in list order; the comma goes before every pair but the first, so an
// empty list prints [].
void printValues(const std::vector<DbcValueDescription>& values) {
    std::fprintf(out, "[");
    for (size_t i = 0; i < values.size(); ++i) {
        std::fprintf(out, "%s[%lld,", i ? "," : "", static_cast<long long>(values[i].value));
        printString(values[i].description);
        std::fprintf(out, "]");
    }
    std::fprintf(out, "]");
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when parsing, opening or closing the output fails, 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file.dbc> <payloads per message> <output.json>\n", argv[0]);
        return 2;
    }
    DbcParser parser;
    if (!parser.parseFile(argv[1])) {
        std::fprintf(stderr, "%s\n", parser.lastError().c_str());
        return 1;
    }
    // A non-numeric count reads as 0 through atoi, and a count of 0 or less writes an empty frames
    // array for every message.
    const int payloads = std::atoi(argv[2]);
    // Opened only after a successful parse, so a file that fails to parse neither creates nor
    // truncates the output.
    out = std::fopen(argv[3], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    const DbcDatabase& db = parser.database();
    std::fprintf(out, "{\"valueTables\":{");
    bool firstTable = true;
    for (const auto& [name, values] : db.valueTables) {
        std::fprintf(out, "%s", firstTable ? "" : ",");
        firstTable = false;
        printString(name);
        std::fprintf(out, ":");
        printValues(values);
    }
    std::fprintf(out, "},\"messages\":[");
    for (size_t mi = 0; mi < db.messages.size(); ++mi) {
        const DbcMessage& m = db.messages[mi];
        std::fprintf(out, "%s\n{\"id\":%u,\"extended\":%s,\"name\":", mi ? "," : "", m.id, m.isExtended ? "true" : "false");
        printString(m.name);
        std::fprintf(out, ",\"dlc\":%u", m.dlc);
        printField("placeholder", m.isPlaceholder);
        printField("fd", m.isFd);
        printField("j1939", m.isJ1939);
        printField("frameFormat", m.hasFrameFormat);
        printField("transmitter", m.transmitter);
        std::fprintf(out, ",\"transmitters\":[");
        for (size_t i = 0; i < m.transmitters.size(); ++i) {
            std::fprintf(out, "%s", i ? "," : "");
            printString(m.transmitters[i]);
        }
        std::fprintf(out, "]");
        printField("comment", m.comment);
        std::fprintf(out, ",\"signals\":[");
        for (size_t si = 0; si < m.signals.size(); ++si) {
            const DbcSignal& s = m.signals[si];
            std::fprintf(out, "%s{\"name\":", si ? "," : "");
            printString(s.name);
            std::fprintf(out, ",\"startBit\":%u,\"bitLength\":%u,\"valueType\":%d", s.startBit, s.bitLength,
                         s.valueType);
            printField("littleEndian", s.isLittleEndian);
            printField("signed", s.isSigned);
            printField("factor", s.factor);
            printField("offset", s.offset);
            printField("minimum", s.minimum);
            printField("maximum", s.maximum);
            printField("unit", s.unit);
            printField("multiplexer", s.multiplexer);
            printField("comment", s.comment);
            std::fprintf(out, ",\"values\":");
            printValues(s.valueDescriptions);
            printField("switch", s.multiplexorSwitch);
            std::fprintf(out, ",\"ranges\":[");
            for (size_t i = 0; i < s.multiplexRanges.size(); ++i) {
                std::fprintf(out, "%s[%llu,%llu]", i ? "," : "", static_cast<unsigned long long>(s.multiplexRanges[i].low),
                             static_cast<unsigned long long>(s.multiplexRanges[i].high));
            }
            std::fprintf(out, "]}");
        }
        std::fprintf(out, "],\"frames\":[");
        // The generator state is fresh for each message and seeded from its index, so a message's
        // payloads depend on its position alone, not on the lengths of the messages before it.
        uint64_t state = 0x5EED0000ull + mi;
        std::vector<uint8_t> active;
        // Each frame entry is an array: the payload in hex, then two values per signal (raw and
        // decoded), then the active-signal digits; a DLC of 0 gives no frames at all.
        for (int p = 0; p < payloads && m.dlc > 0; ++p) {
            std::vector<uint8_t> data(m.dlc);
            for (auto& b : data) b = uint8_t(splitmix(state));
            std::fprintf(out, "%s[\"", p ? "," : "");
            for (uint8_t b : data) std::fprintf(out, "%02x", b);
            std::fprintf(out, "\"");
            for (const DbcSignal& s : m.signals) {
                std::fprintf(out, ",");
                // A length outside 1..64 cannot be extracted into a 64-bit raw value, so both
                // values print as null, and each signal still fills two columns.
                if (s.bitLength == 0 || s.bitLength > 64) {
                    std::fprintf(out, "null,null");
                    continue;
                }
                const uint64_t raw = SignalCodecDetail::extractRaw(s, data.data(), data.size());
                // Only a 32-bit single or a 64-bit double declaration prints as a float; a float
                // declaration of any other length stays on the integer path.
                const bool isFloat = (s.valueType == 1 && s.bitLength == 32) || (s.valueType == 2 && s.bitLength == 64);
                if (isFloat) {
                    printDouble(SignalCodecDetail::rawToNumber(s, raw));
                } else if (s.isSigned) {
                    // Sign-extends the raw bits when the codec reads them as negative: an 8-bit
                    // raw 0xFF ORed with ~0 << 8 gives all ones, printed as -1; a 64-bit raw
                    // already fills the width and is only reinterpreted.
                    std::fprintf(out, "%lld", static_cast<long long>(SignalCodecDetail::rawToNumber(s, raw) < 0 && s.bitLength < 64
                                                                      ? static_cast<int64_t>(raw | (~uint64_t{0} << s.bitLength))
                                                                      : static_cast<int64_t>(raw)));
                } else {
                    std::fprintf(out, "%llu", static_cast<unsigned long long>(raw));
                }
                std::fprintf(out, ",");
                // The physical value from the public decode path follows the raw one, so both the
                // extraction and the scaling are compared.
                printDouble(decodeSignal(s, data));
            }
            // Which signals the frame carries, one digit per signal.
            activeSignals(m.signals, data, active);
            std::fprintf(out, ",\"");
            for (uint8_t a : active) std::fputc(a ? '1' : '0', out);
            std::fprintf(out, "\"]");
        }
        std::fprintf(out, "]}");
    }
    std::fprintf(out, "]}\n");
    // fclose flushes the buffered JSON, so a write error that only shows at the flush still yields
    // exit code 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
