// The eight section readers of LdfParser. Each is entered at the section's '{' and returns past
// its '}', or writes an error and returns false, which fails the whole parse.

#include "core/databases/LdfParser.h"

#include <cctype>
#include <limits>
#include <string>
#include <unordered_map>

namespace Core::Services {

namespace {

void optionalComma(LdfLexer& lexer) {
    lexer.skipWhitespace();
    if (lexer.peek() == ',') lexer.advance();
}

// Writes "line N: message" and returns false.
bool failAt(const LdfLexer& lexer, std::string& error, const std::string& message) {
    error = lexer.at(message);
    return false;
}

// The head of a definition: a name and the character that must follow it. Fails with `noName`,
// or with `noFollower` + the name.
bool readHead(LdfLexer& lexer, std::string& name, char follower, const char* noName, const char* noFollower,
              std::string& error) {
    name = lexer.readIdentifier();
    if (name.empty()) return failAt(lexer, error, noName);
    if (!lexer.expect(follower)) return failAt(lexer, error, noFollower + name);
    return true;
}

// Inside a definition's braces: true, past the '}', when the block closes here, or at the end.
bool endOfBlock(LdfLexer& lexer) {
    lexer.skipWhitespace();
    if (lexer.atEnd()) return true;
    if (lexer.peek() != '}') return false;
    lexer.advance();
    return true;
}

// The frame every section shares: past the '{', statements until the closing '}'. The end-of-text
// test comes before white space is skipped, so a section left open at the end of a file reports
// what its statement reader finds missing there.
template <typename ReadStatement>
bool readSection(LdfLexer& lexer, const char* section, std::string& error, ReadStatement readStatement) {
    lexer.advance();
    for (;;) {
        if (lexer.atEnd()) {
            error = std::string(section) + " section: unexpected EOF";
            return false;
        }
        lexer.skipWhitespace();
        if (lexer.peek() == '}') {
            lexer.advance();
            return true;
        }
        if (!readStatement()) return false;
    }
}

// Names until the statement's ';', commas optional between them. A character that cannot start a
// name ends the list there and the rest of the statement is skipped.
template <typename Add>
void readNameList(LdfLexer& lexer, Add add) {
    for (;;) {
        lexer.skipWhitespace();
        if (lexer.atEnd()) return;
        if (lexer.peek() == ';') {
            lexer.advance();
            return;
        }
        const std::string name = lexer.readIdentifier();
        if (name.empty()) {
            lexer.skipStatement();
            return;
        }
        add(name);
        optionalComma(lexer);
    }
}

// A byte array's initial value, "{b0, b1, ...}", one byte per element in the order written.
bool readInitialValueList(LdfLexer& lexer, LdfDatabase& db, const std::string& signal, std::vector<uint8_t>& bytes) {
    lexer.advance();  // the '{'
    for (;;) {
        if (lexer.expect('}')) return true;
        int64_t element = 0;
        if (!lexer.readInteger(element)) return false;
        if (element < 0 || element > 0xFF) {
            LdfParser::warn(db, lexer.line,
                            lexer.at("initial value element " + std::to_string(element) + " of signal " + signal +
                                     " does not fit a byte, low 8 bits kept"));
        }
        bytes.push_back(static_cast<uint8_t>(element));
        optionalComma(lexer);
    }
}

// LIN 1.3 and 2.0 files may leave a frame's length out; the identifier then implies it.
uint8_t lengthFromIdentifier(uint8_t id) {
    const uint8_t six = id & 0x3F;
    return six < 32 ? 2 : six < 48 ? 4 : 8;
}

std::vector<uint8_t> scalarInitialValue(int64_t value, unsigned length) {
    std::vector<uint8_t> bytes((length + 7) / 8);
    for (size_t k = 0; k < bytes.size(); ++k) {
        // Bytes beyond the eighth repeat the sign.
        bytes[k] = static_cast<uint8_t>(k < 8 ? (value >> (8 * k)) : (value < 0 ? 0xFF : 0x00));
    }
    return bytes;
}

}  // namespace

bool LdfParser::parseNodes(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Nodes", error, [&] {
        std::string word;
        if (!readHead(lexer, word, ':', "expected Master/Slaves in Nodes", "expected ':' after ", error)) return false;
        if (word == "Master") {
            db.nodes.push_back({lexer.readIdentifier(), true});
            lexer.skipStatement();  // time base and jitter
        } else if (word == "Slaves") {
            readNameList(lexer, [&](const std::string& name) { db.nodes.push_back({name, false}); });
        } else {
            lexer.skipStatement();
        }
        return true;
    });
}

bool LdfParser::parseSignals(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Signals", error, [&] {
        LdfSignal signal;
        if (!readHead(lexer, signal.name, ':', "expected signal name in Signals", "expected ':' after signal name ",
                      error)) {
            return false;
        }
        int64_t length = 0;
        if (!lexer.readInteger(length)) return failAt(lexer, error, "signal " + signal.name + " expects length");
        // A LIN signal is at most 8 bytes; a wider one would be stored with a length it does not have.
        if (length < 0 || length > 64) {
            return failAt(lexer, error, "signal " + signal.name + " length " + std::to_string(length) +
                                            " is not between 0 and 64 bits");
        }
        signal.length = static_cast<uint8_t>(length);
        if (lexer.expect(',')) {
            lexer.skipWhitespace();
            int64_t init = 0;
            const bool list = lexer.peek() == '{';
            if (list ? !readInitialValueList(lexer, db, signal.name, signal.initValue) : !lexer.readInteger(init)) {
                return failAt(lexer, error, "signal " + signal.name + " expects init value");
            }
            if (!list) signal.initValue = scalarInitialValue(init, signal.length);
            if (lexer.expect(',')) {
                signal.publisher = lexer.readIdentifier();
                if (lexer.expect(',')) {
                    readNameList(lexer, [&](const std::string& name) { signal.subscribers.push_back(name); });
                } else {
                    lexer.skipStatement();
                }
            } else {
                lexer.skipStatement();
            }
        } else {
            lexer.skipStatement();
        }
        db.signals.push_back(std::move(signal));
        return true;
    });
}

bool LdfParser::parseFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Frames", error, [&] {
        LdfFrame frame;
        if (!readHead(lexer, frame.name, ':', "expected frame name in Frames", "expected ':' after frame name ",
                      error)) {
            return false;
        }
        int64_t number = 0;
        if (!lexer.readInteger(number)) return failAt(lexer, error, "frame " + frame.name + " expects id");
        // The identifier is one byte on the bus and the key of every lookup: a value that does not
        // fit, or one that another frame has, would find the wrong frame.
        if (number < 0 || number > 0xFF) {
            return failAt(lexer, error, "frame " + frame.name + " identifier " + std::to_string(number) +
                                            " does not fit a byte");
        }
        frame.id = static_cast<uint8_t>(number);
        for (const LdfFrame& other : db.frames) {
            if (other.id == frame.id) {
                return failAt(lexer, error, "frame " + frame.name + " has identifier " + std::to_string(number) +
                                                " of frame " + other.name);
            }
        }
        if (!lexer.expect(',')) return failAt(lexer, error, "expected ',' after frame id");
        frame.publisher = lexer.readIdentifier();
        if (lexer.expect(',')) {
            if (!lexer.readInteger(number)) return failAt(lexer, error, "frame " + frame.name + " expects length");
            frame.length = static_cast<uint8_t>(number);
        } else if (lexer.peek() == '{') {
            frame.length = lengthFromIdentifier(frame.id);
        } else {
            return failAt(lexer, error, "expected ',' after frame publisher");
        }
        if (!lexer.expect('{')) return failAt(lexer, error, "expected '{' for frame " + frame.name + " body");
        while (!endOfBlock(lexer)) {
            LdfSignalPlacement placement;
            placement.signalName = lexer.readIdentifier();
            if (placement.signalName.empty()) {
                return failAt(lexer, error, "expected signal name in frame " + frame.name);
            }
            if (!lexer.expect(',')) {
                return failAt(lexer, error, "expected ',' after " + placement.signalName + " in frame body");
            }
            if (!lexer.readInteger(number)) return failAt(lexer, error, "expected startBit for " + placement.signalName);
            placement.startBit = static_cast<uint16_t>(number);
            lexer.skipStatement();
            frame.signals.push_back(std::move(placement));
        }
        db.frames.push_back(std::move(frame));
        return true;
    });
}

bool LdfParser::parseSignalEncodingTypes(LdfLexer& lexer, LdfEncodingMap& encodings, std::string& error) {
    return readSection(lexer, "Signal_encoding_types", error, [&] {
        LdfEncoding encoding;
        if (!readHead(lexer, encoding.name, '{', "expected encoding name", "expected '{' after encoding ", error)) {
            return false;
        }
        bool physical = false;
        bool logical = false;
        bool bcd = false;
        while (!endOfBlock(lexer)) {
            const std::string entry = lexer.readIdentifier();
            if (entry == "physical_value") {
                // A bound that cannot be read leaves the range open on that side.
                LdfPhysicalRange range;
                range.minimum = std::numeric_limits<int64_t>::min();
                range.maximum = std::numeric_limits<int64_t>::max();
                optionalComma(lexer);
                lexer.readInteger(range.minimum);
                optionalComma(lexer);
                lexer.readInteger(range.maximum);
                optionalComma(lexer);
                if (!lexer.readNumber(range.scale)) range.scale = 1.0;
                optionalComma(lexer);
                if (!lexer.readNumber(range.offset)) range.offset = 0.0;
                optionalComma(lexer);
                range.unit = lexer.readQuotedString();
                encoding.scale = range.scale;
                encoding.offset = range.offset;
                encoding.unit = range.unit;
                encoding.physicalRanges.push_back(std::move(range));
                physical = true;
            } else if (entry == "logical_value") {
                optionalComma(lexer);
                int64_t raw = 0;
                if (!lexer.readInteger(raw)) raw = 0;
                optionalComma(lexer);
                encoding.logicalValues[raw] = lexer.readQuotedString();
                logical = true;
            } else if (entry == "bcd_value") {
                bcd = true;
            }
            lexer.skipStatement();
        }
        encoding.kind = bcd ? 3 : physical ? 1 : logical ? 2 : 0;
        const std::string name = encoding.name;
        encodings[name] = std::move(encoding);
        return true;
    });
}

bool LdfParser::parseSignalRepresentation(LdfLexer& lexer, LdfDatabase& db, const LdfEncodingMap& encodings,
                                          std::string& error) {
    // Signal name -> the first signal of that name, made when the first name is looked up.
    std::unordered_map<std::string, size_t> firstByName;
    return readSection(lexer, "Signal_representation", error, [&] {
        std::string name;
        if (!readHead(lexer, name, ':', "expected encoding name in representation", "expected ':' after ", error)) {
            return false;
        }
        // An encoding defined later in the file is not known yet: the signals only get its name.
        const auto found = encodings.find(name);
        const LdfEncoding* encoding = found == encodings.end() ? nullptr : &found->second;
        readNameList(lexer, [&](const std::string& signalName) {
            if (firstByName.empty()) {
                for (size_t i = 0; i < db.signals.size(); ++i) firstByName.emplace(db.signals[i].name, i);
            }
            const auto found = firstByName.find(signalName);
            if (found == firstByName.end()) return;
            LdfSignal& signal = db.signals[found->second];
            signal.encodingName = name;
            if (!encoding) return;
            signal.encodingKind = encoding->kind;
            signal.scale = encoding->scale;
            signal.offset = encoding->offset;
            signal.unit = encoding->unit;
            signal.logicalValues = encoding->logicalValues;
            signal.physicalRanges = encoding->physicalRanges;
        });
        return true;
    });
}

bool LdfParser::parseScheduleTables(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Schedule_tables", error, [&] {
        LdfScheduleTable table;
        if (!readHead(lexer, table.name, '{', "expected schedule name", "expected '{' after schedule ", error)) {
            return false;
        }
        while (!endOfBlock(lexer)) {
            LdfScheduleEntry entry;
            entry.name = lexer.readIdentifier();
            if (entry.name.empty()) {
                lexer.skipStatement();
                continue;
            }
            // A command's arguments ("AssignNAD {LSM}") come before the delay.
            lexer.skipWhitespace();
            if (lexer.peek() == '{') lexer.skipBraces();
            lexer.readIdentifier();  // "delay"
            lexer.skipWhitespace();
            const size_t delayAt = lexer.pos;
            if (!lexer.readNumber(entry.delayMs)) {
                // Digits that a double cannot hold are no delay of 0 ms.
                if (lexer.pos != delayAt && std::isdigit(static_cast<unsigned char>(lexer.text[lexer.pos - 1]))) {
                    return failAt(lexer, error, "delay of " + entry.name + " in schedule " + table.name +
                                                    " is out of range");
                }
                entry.delayMs = 0.0;
            }
            if (entry.delayMs < 0.0) entry.delayMs = 0.0;
            lexer.skipStatement();
            table.entries.push_back(std::move(entry));
        }
        db.scheduleTables.push_back(std::move(table));
        return true;
    });
}

bool LdfParser::parseEventTriggeredFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Event_triggered_frames", error, [&] {
        LdfEventTriggeredFrame frame;
        frame.name = lexer.readIdentifier();
        if (frame.name.empty() || !lexer.expect(':')) {
            lexer.skipStatement();
            return true;
        }
        lexer.skipWhitespace();
        int64_t id = -1;
        if (!lexer.readInteger(id)) {
            frame.collisionScheduleTable = lexer.readIdentifier();
            optionalComma(lexer);
            if (!lexer.readInteger(id)) id = -1;
        }
        for (;;) {
            lexer.skipWhitespace();
            if (lexer.peek() != ',' || lexer.atEnd()) break;
            lexer.advance();
            lexer.skipWhitespace();
            std::string name = lexer.readIdentifier();
            if (!name.empty()) frame.frames.push_back(std::move(name));
        }
        const int32_t line = lexer.line;
        lexer.skipStatement();
        if (id < 0 || id > 63) {
            warn(db, line, "event-triggered frame without valid id, skipped: " + frame.name);
            return true;
        }
        frame.id = static_cast<uint8_t>(id);
        db.eventTriggeredFrames.push_back(std::move(frame));
        return true;
    });
}

bool LdfParser::parseSporadicFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error) {
    return readSection(lexer, "Sporadic_frames", error, [&] {
        LdfNamedList sporadic;
        sporadic.name = lexer.readIdentifier();
        if (sporadic.name.empty() || !lexer.expect(':')) {
            lexer.skipStatement();
            return true;
        }
        for (;;) {
            lexer.skipWhitespace();
            std::string name = lexer.readIdentifier();
            if (!name.empty()) sporadic.items.push_back(std::move(name));
            lexer.skipWhitespace();
            if (lexer.peek() != ',' || lexer.atEnd()) break;
            lexer.advance();
        }
        lexer.skipStatement();
        if (!sporadic.items.empty()) db.sporadicFrames.push_back(std::move(sporadic));
        return true;
    });
}

}  // namespace Core::Services
