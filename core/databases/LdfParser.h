#pragma once

#include "core/databases/LdfDatabase.h"
#include "core/databases/LdfLexer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Core::Services {

// An encoding type of "Signal_encoding_types"; lives only while a file is parsed and is copied
// into the signals that a representation assigns it to.
struct LdfEncoding {
    std::string name;
    int32_t kind = 0;  // 0 raw (no usable entry), 1 physical, 2 logical, 3 BCD
    double scale = 1.0;  // of the last physical range
    double offset = 0.0;
    std::string unit;
    std::map<int64_t, std::string> logicalValues;
    std::vector<LdfPhysicalRange> physicalRanges;
};

using LdfEncodingMap = std::map<std::string, LdfEncoding, std::less<>>;

// Reads a LIN description file into an LdfDatabase.
//
// Holds no state. Statements it does not know are skipped up to their ';', sections it does not
// read are skipped whole with a warning (also kept in LdfDatabase::warnings), and a definition
// whose required parts are missing fails the parse with a message that begins "line N: " where
// the position is known. A failed parse leaves what was read so far in the database, without its
// index; the caller discards it.
class LdfParser {
public:
    static bool parseFile(const std::string& path, LdfDatabase& db, std::string& error);
    static bool parse(const std::string& text, LdfDatabase& db, std::string& error);
    static bool readFile(const std::string& path, std::string& content, std::string& error);
    // Block comments become blanks (newlines kept, so line numbers stay right); line comments go.
    static std::string stripComments(const std::string& text);
    // The same; `unclosedLine` becomes the line of a "/*" that is never closed, 0 when none is.
    static std::string stripComments(const std::string& text, int32_t& unclosedLine);
    // Logs a warning about the file's content ("LDF parser: " + text) and adds it to the
    // database's report of what was passed over.
    static void warn(LdfDatabase& db, int32_t line, const std::string& text);
    static bool parseHeaderStatement(LdfLexer& lexer, const std::string& keyword, LdfDatabase& db,
                                     std::string& error);

    // Section readers: entered at the section's '{', they leave past its '}'.
    static bool parseNodes(LdfLexer& lexer, LdfDatabase& db, std::string& error);
    static bool parseSignals(LdfLexer& lexer, LdfDatabase& db, std::string& error);
    static bool parseFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error);
    static bool parseSignalEncodingTypes(LdfLexer& lexer, LdfEncodingMap& encodings, std::string& error);
    static bool parseSignalRepresentation(LdfLexer& lexer, LdfDatabase& db, const LdfEncodingMap& encodings,
                                          std::string& error);
    static bool parseScheduleTables(LdfLexer& lexer, LdfDatabase& db, std::string& error);
    static bool parseEventTriggeredFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error);
    static bool parseSporadicFrames(LdfLexer& lexer, LdfDatabase& db, std::string& error);
};

}  // namespace Core::Services
