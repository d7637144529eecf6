#pragma once

#include "core/databases/DbcDatabase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Core::Services {

// Reads a DBC file into a DbcDatabase, line by line.
//
// Lenient: a line it cannot use is logged ("DbcParser: " prefix) and skipped, a line whose
// numbers do not convert is logged as a parse error and skipped, and only a file that cannot be
// opened or is empty fails. Text that is not valid UTF-8 is read as Windows-1252, the encoding
// most DBC editors save in, so units such as "°C" survive either way.
class DbcParser {
public:
    DbcParser() = default;

    bool parseFile(const std::string& path);
    // Always true.
    bool parseContent(const std::string& content);

    const DbcDatabase& database() const { return result; }
    // After a successful parse this may still hold the last line's parse error.
    std::string lastError() const { return errorText; }

private:
    void reset();
    void handleLine(std::string_view rawLine);
    void dispatch(std::string_view rawLine);

    void handleVersion(std::string_view line);
    void handleNodes(std::string_view line);
    void handleMessage(std::string_view line);
    void handleSignal(std::string_view line);
    void handleComment(std::string_view statement);
    void handleAttribute(std::string_view line);
    void handleValueTable(std::string_view line);
    void handleValueDescriptions(std::string_view line);
    void handleValueType(std::string_view line);

    // Indented signal lines right after the line being read; a size hint for its message.
    size_t indentedSignalLinesAhead() const;
    DbcMessage* current();
    // Messages with this identifier (extended flag not compared), in file order.
    const std::vector<uint32_t>* messagesWithId(uint32_t id);
    DbcSignal* findSignalInMessagesWithId(uint32_t id, std::string_view name);

    DbcDatabase result;
    std::string errorText;
    static constexpr size_t kNoMessage = static_cast<size_t>(-1);
    size_t currentMessage = kNoMessage;  // index into result.messages
    bool inComment = false;
    std::string commentBuffer;
    bool inNsBlock = false;
    int32_t lineNumber = 0;
    bool j1939ByDefault = false;
    bool m_contentIsUtf8 = false;

    // Identifier -> indices of the messages with it, so that the lines naming a message by
    // identifier cost the same in large files as in small ones.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_messagesById;
    uint32_t m_lastFoundId = 0;
    const std::vector<uint32_t>* m_lastFound = nullptr;
    std::string_view m_text;     // the content while it is parsed
    size_t m_nextLineStart = 0;  // where the line after the current one begins
    std::string m_lineBuffer;  // a line re-encoded from Windows-1252
    std::string m_keyBuffer;
    std::vector<DbcValueDescription> m_valueScratch;
    // Attribute name -> its value in result.attributes (map nodes stay where they are).
    std::unordered_map<std::string, std::string*> m_attributeSlots;
};

}  // namespace Core::Services
