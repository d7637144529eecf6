/*
 * Reads a LIN description file into an LdfDatabase. readFile loads the bytes, and stripComments
 * blanks the comments while keeping line numbers. parse then walks the result with one LdfLexer
 * and dispatches each top-level word by the character after it. A word followed by '=' is a header
 * statement, and one followed by '{' is a section given to its reader or skipped whole; anything
 * else is skipped up to its ';'. Encoding types live only in a local map that parse hands to the
 * representation reader. A protocol version is required, and the index is built, only after the
 * whole text has been read.
 */
#include "core/databases/LdfParser.h"

#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace Core::Services {

namespace {

// A non-negative rate as a whole number, saturating: a file may write any number there.
uint32_t toRate(double value, bool round) {
    if (!(value > 0.0)) return 0;  // also NaN
    // Example: 19.2 kbps gives 19 when truncated, and 19200 once scaled and rounded. The cap test
    // comes before the cast because a double beyond the uint32_t range cannot be converted.
    const double whole = round ? std::nearbyint(value) : std::trunc(value);
    if (whole >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(whole);
}

// The sections that have a reader. isSectionName turns a missing '{', or an end of file right
// after one of these names, into a failed parse instead of a skipped statement.
constexpr const char* kSectionNames[] = {"Nodes", "Signals", "Frames", "Signal_encoding_types",
    "Signal_representation", "Schedule_tables", "Event_triggered_frames", "Sporadic_frames"};
// Sections of the LIN description file that this program has no use for. Passing over one loses
// nothing a user works with here, so it is logged but not reported as a part of the file skipped.
constexpr const char* kUnusedSectionNames[] = {"Node_attributes", "Node_composition", "Diagnostic_signals",
    "Diagnostic_frames", "Diagnostic_addresses", "Dynamic_frames"};

bool isSectionName(const std::string& word) {
    return std::find(std::begin(kSectionNames), std::end(kSectionNames), word) != std::end(kSectionNames);
}

}  // namespace

bool LdfParser::readFile(const std::string& path, std::string& content, std::string& error) {
    // fclose as the deleter closes the file on every return path; a null result from fopen is
    // never passed to it.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::string read;
    if (file) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) read.append(buffer, got);
    }
    // A folder opens but cannot be read; it is no more a file than a missing path.
    if (!file || std::ferror(file.get())) {
        error = "Cannot open file: " + path;
        return false;
    }
    // content is written only on success, so after a failure the caller's string keeps what it
    // held.
    content = std::move(read);
    return true;
}

bool LdfParser::parseFile(const std::string& path, LdfDatabase& db, std::string& error) {
    std::string content;
    if (!readFile(path, content, error)) return false;
    if (!parse(content, db, error)) return false;
    // Set only once parse has succeeded; parse resets db first, so after a failed parse filePath
    // is empty.
    db.filePath = path;
    return true;
}

std::string LdfParser::stripComments(const std::string& text) {
    int32_t unclosedLine = 0;
    return stripComments(text, unclosedLine);
}

// Block comment bodies become spaces with their newlines kept, so later line numbers match the
// file. A line comment loses its text but not its newline, because i stops on the newline and the
// next pass copies it.
std::string LdfParser::stripComments(const std::string& text, int32_t& unclosedLine) {
    unclosedLine = 0;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos) {
                unclosedLine = static_cast<int32_t>(1 + std::count(out.begin(), out.end(), '\n'));
            }
            const size_t end = close == std::string::npos ? n : close;
            for (size_t k = i + 2; k < end; ++k) out.push_back(text[k] == '\n' ? '\n' : ' ');
            i = close == std::string::npos ? n : close + 2;
        } else if (text[i] == '/' && i + 1 < n && text[i + 1] == '/') {
            const size_t newline = text.find('\n', i + 2);
            i = newline == std::string::npos ? n : newline;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

bool LdfParser::parseHeaderStatement(LdfLexer& lexer, const std::string& keyword, LdfDatabase& db,
                                     std::string& error) {
    // Entered with the lexer on the '=', which the caller has only peeked at.
    lexer.advance();  // the '='
    if (keyword == "LIN_protocol_version") {
        db.protocolVersion = lexer.readQuotedString();
    } else if (keyword == "LIN_language_version") {
        db.languageVersion = lexer.readQuotedString();
    } else if (keyword == "LIN_speed") {
        double number = 0.0;
        if (!lexer.readNumber(number)) {
            error = lexer.at("LIN_speed expects number");
            return false;
        }
        lexer.skipWhitespace();
        const std::string unit = lexer.readIdentifier();
        // No unit, or "kbps", means kilobits; any other word means bits per second. "LIN_speed =
        // 19200 bps;" gives speedKbps 19 and speedBps 19200.
        const bool kbps = unit.empty() || unit == "kbps";
        db.speedKbps = toRate(kbps ? number : number / 1000.0, false);
        db.speedBps = toRate(kbps ? number * 1000.0 : number, true);
    }
    lexer.skipStatement();
    return true;
}

void LdfParser::warn(LdfDatabase& db, int32_t line, const std::string& text) {
    LogManager::getInstance().warning("LDF parser: " + text);
    db.warnings.add(line, text);
}

bool LdfParser::parse(const std::string& text, LdfDatabase& db, std::string& error) {
    // Reset first, so a second parse into the same object keeps nothing from the first.
    db = LdfDatabase();
    int32_t unclosedComment = 0;
    const std::string clean = stripComments(text, unclosedComment);
    // A comment left open hides everything after it: a file cut short, or a damaged one.
    if (unclosedComment > 0) {
        error = "line " + std::to_string(unclosedComment) + ": comment \"/*\" is not closed before the end of the file";
        return false;
    }
    LdfLexer lexer(clean);
    LdfEncodingMap encodings;

    while (!lexer.atEnd()) {
        lexer.skipWhitespace();
        if (lexer.atEnd()) break;
        const std::string word = lexer.readIdentifier();
        // A character that cannot start a name, such as a stray '}', is stepped over one at a
        // time.
        if (word.empty()) {
            lexer.advance();
            continue;
        }
        lexer.skipWhitespace();
        if (lexer.atEnd()) {
            // A section name as the file's last word: the file was cut before its content.
            if (isSectionName(word)) {
                error = lexer.at("expected '{' after " + word);
                return false;
            }
            warn(db, lexer.line, lexer.at("statement " + word + " is not finished before the end of the file"));
            break;
        }
        const char next = lexer.peek();
        if (next == ';') {
            lexer.advance();
        } else if (next == '=') {
            if (!parseHeaderStatement(lexer, word, db, error)) return false;
        } else if (next == '{') {
            bool ok = true;
            if (word == "Nodes") {
                ok = parseNodes(lexer, db, error);
            } else if (word == "Signals") {
                ok = parseSignals(lexer, db, error);
            } else if (word == "Frames") {
                ok = parseFrames(lexer, db, error);
            } else if (word == "Signal_encoding_types") {
                ok = parseSignalEncodingTypes(lexer, encodings, error);
            } else if (word == "Signal_representation") {
                ok = parseSignalRepresentation(lexer, db, encodings, error);
            } else if (word == "Schedule_tables") {
                ok = parseScheduleTables(lexer, db, error);
            } else if (word == "Event_triggered_frames") {
                ok = parseEventTriggeredFrames(lexer, db, error);
            } else if (word == "Sporadic_frames") {
                ok = parseSporadicFrames(lexer, db, error);
            } else {
                // The line is taken at the '{' before the skip, so both messages name the line
                // where the section starts.
                const int32_t line = lexer.line;
                const std::string text = "skipping unknown/v1.x section '" + word + "' at line " + std::to_string(line);
                if (std::find(std::begin(kUnusedSectionNames), std::end(kUnusedSectionNames), word) !=
                    std::end(kUnusedSectionNames))
                    LogManager::getInstance().warning("LDF parser: " + text);
                else
                    warn(db, line, text);
                if (!lexer.skipBraces()) {
                    error = "line " + std::to_string(line) + ": section '" + word +
                            "' is not closed before the end of the file";
                    return false;
                }
            }
            if (!ok) return false;
        } else if (isSectionName(word)) {
            // Without its brace the section's content would be skipped statement by statement.
            error = lexer.at("expected '{' after " + word);
            return false;
        } else {
            lexer.skipStatement();
        }
    }

    // Checked only after the whole text, so the version statement may stand anywhere in the file.
    if (db.protocolVersion.empty()) {
        error = "missing required LIN_protocol_version";
        return false;
    }
    db.buildIndex();
    LogManager::getInstance().info("LDF parsed: protocol=" + db.protocolVersion + " \u00B7 nodes=" +
                                   std::to_string(db.nodes.size()) + " \u00B7 frames=" +
                                   std::to_string(db.frames.size()) + " \u00B7 signals=" +
                                   std::to_string(db.signals.size()));
    return true;
}

}  // namespace Core::Services
