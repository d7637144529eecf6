#pragma once

#include "core/databases/DbcDatabase.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Core::Services {

// Reads a DBC file into a DbcDatabase, line by line.
//
// Lenient: a line it cannot use is logged ("DbcParser: " prefix) and skipped, a line whose
// numbers do not convert is logged as a parse error and skipped, and only a file that cannot be
// opened or is empty fails. Text that is not valid UTF-8 is read as Windows-1252, the encoding
// most DBC editors save in, so units such as "°C" survive either way.
//
// It reads what files from the field hold and other tools read: signal lines in the first column
// or with the colon against the name or mark, blank and remark ("#", "//") lines between the
// signal lines of a message, comments closed by a quote, blanks and the semicolon, further
// transmitters, extended multiplexing, frame formats given by number. A comment that lacks its
// closing quote or semicolon ends where the next statement begins, with a warning, so a broken
// statement never takes the ones after it. Each line costs time linear in its length.
class DbcParser {
public:
    DbcParser() = default;

    // From this size on, a load prepares the heap of its thread (see prepareReadingThreadHeap).
    static constexpr size_t kLargeContentBytes = size_t(256) << 10;

    bool parseFile(const std::string& path);
    // Always true.
    bool parseContent(const std::string& content);

    const DbcDatabase& database() const { return result; }

    // The scaling and range of a signal line, "(0.125,-40) [-40|1000]" as written and as numbers.
    // Signals of a file share them far more often than not, mostly one line after another: the
    // same bytes read the same way, so the parser keeps the last ones it read and a line that
    // repeats them needs no number read.
    struct SignalNumbers {
        std::string_view text;
        double factor = 0, offset = 0, minimum = 0, maximum = 0;
    };
    // A run of decimal digits as written and its value, read in one pass (the value holds for a
    // run of up to ten digits; a longer one is converted from its text).
    struct Digits {
        std::string_view text;
        uint64_t value = 0;
    };
    // The parsed database, moved out with its lookup index: a copy would cost as much memory
    // again, and a large file's load as many page faults again. The parser holds nothing after.
    DbcDatabase takeDatabase() { return std::move(result); }
    // After a successful parse this may still hold the last line's parse error.
    std::string lastError() const { return errorText; }

private:
    void reset();
    void handleLine(std::string_view rawLine);
    // A line that is not valid UTF-8, read as Windows-1252.
    void handleConvertedLine(std::string_view rawLine);
    void dispatch(std::string_view rawLine);

    void handleVersion(std::string_view line);
    void handleNodes(std::string_view line);
    void handleMessage(std::string_view line);
    void handleSignal(std::string_view line);
    // `firstQuote`: where the statement's first double quote is, when known.
    void handleComment(std::string_view statement, size_t firstQuote = std::string_view::npos);
    void handleAttribute(std::string_view line);
    // The value list of a value table or value description line; warns about entries it skips
    // (and counts them in `skipped`, when given).
    std::vector<DbcValueDescription> readValueList(std::string_view line, std::string_view list,
                                                   size_t* skipped = nullptr);
    void handleValueTable(std::string_view line);
    void handleValueDescriptions(std::string_view line);
    void handleValueType(std::string_view line);
    void handleTransmitters(std::string_view line);
    void handleMultiplexValues(std::string_view line);
    void collectComment(std::string_view rawLine);
    void endBrokenComment();
    void reportParseError(int32_t line, const std::exception& e);
    // The file's last line, when no line break follows it, as a statement that lacks its
    // semicolon or ends with a name that is no node: the file was most likely cut inside it.
    // Reported, not logged.
    void reportUnfinishedLastStatement(std::string_view text);
    double toLimit(std::string_view text, std::string_view which, std::string_view signalName);
    void readFrameFormatList(std::string_view line);
    std::string_view frameFormatName(std::string_view value, std::string_view messageName);
    void resolveFrameFormats();

    void handleAttributeBySearch(std::string_view line);
    void handleCommentBySearch(std::string_view statement, std::string_view text);
    void setStartValue(const Digits& number, std::string_view name, std::string_view value);
    void setFrameFormat(std::string_view attribute, const Digits& number, std::string_view value);
    void setMessageComment(const Digits& number, std::string_view text);
    void setSignalComment(const Digits& number, std::string_view name, std::string_view text);
    void rememberAttribute(std::string_view name, std::string_view value);
    void clearLookups();
    void storeAttributes();

    // Signal lines right after the line being read; a size hint for its message.
    size_t signalLinesAhead();
    DbcMessage* current();
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // The first message with this identifier (extended flag not compared), or kNone; the others
    // follow through m_nextWithId in file order.
    uint32_t firstMessageWithId(uint32_t id);
    void addMessageId(uint32_t id, uint32_t index);
    DbcSignal* findSignalInMessagesWithId(uint32_t id, std::string_view name, DbcMessage** owner = nullptr);
    // The position in its message of the first signal at or after `from` with this name (and the
    // name's hash, nameHashOf), or kNoSignal.
    static constexpr size_t kNoSignal = static_cast<size_t>(-1);
    static uint32_t nameHashOf(std::string_view name);
    size_t signalNamed(uint32_t message, std::string_view name, uint32_t hash, size_t from = 0) const;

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
    bool m_lineConverted = false;  // the line being read lives in m_lineBuffer
    bool m_lineMayHoldCr = true;   // a carriage return may stand inside the line being read
    // False when the log kept no debug line as the parse began: then the frequent debug lines
    // are not offered at all (when true, each is still offered, and the log decides).
    bool m_debugLog = true;

    // Identifier -> first and last message with it (open addressing), so that the lines naming a
    // message by identifier cost the same in large files as in small ones.
    struct IdSlot {
        uint32_t id = 0;
        uint32_t first = kNone;
        uint32_t last = kNone;
    };
    std::vector<IdSlot> m_idSlots;
    size_t m_idCount = 0;
    std::vector<uint32_t> m_nextWithId;  // per message
    // The lines that name a signal compare name hashes, four bytes a signal side by side, and look at
    // a signal itself only when its hash matches: in a large file each signal is a cache miss.
    std::vector<uint32_t> m_signalNameHashes;  // per signal, in file order
    std::vector<uint32_t> m_firstSignalOf;     // per message: where its signals' hashes begin
    uint32_t m_lastFoundId = 0;
    uint32_t m_lastFound = kNone;

    std::string_view m_text;     // the content while it is parsed
    size_t m_nextLineStart = 0;  // where the line after the current one begins
    // The signal lines after the current one, where known: where the keyword opens each, where it ends.
    struct LineAhead {
        size_t keyword;
        size_t end;
    };
    std::vector<LineAhead> m_linesAhead;
    size_t m_nextAhead = 0;
    std::string m_lineBuffer;  // a line re-encoded from Windows-1252
    std::vector<std::pair<int64_t, std::string_view>> m_valueScratch;  // one value list's entries
    // The text of the last value description list read in full, and the signal it went to.
    struct LastValueList {
        std::string_view text;
        uint32_t message = kNone;
        size_t signal = 0;
    };
    LastValueList m_lastValueList;
    SignalNumbers m_lastSignalNumbers;  // text within the content being read; none between loads

    // Attribute name -> the last value the file gives it. Only the last one counts, so values are
    // copied into result.attributes once, after the last line, rather than on every line.
    struct PendingAttribute {
        std::string_view name;
        std::string_view value;
        size_t hash;
    };
    std::vector<PendingAttribute> m_pendingAttributes;
    std::vector<uint32_t> m_attributeSlots;  // open addressing: index + 1 into m_pendingAttributes
    std::deque<std::string> m_ownedTexts;    // names and values of re-encoded lines (stable addresses)

    // A comment statement being collected: where it began, its last line so far, and where the
    // search for its end goes on (npos while its opening quote is still to come).
    int32_t m_commentLine = 0;
    int32_t m_commentLastLine = 0;
    size_t m_commentScanFrom = 0;

    // Frame formats are read after the last line: a number names an entry of the attribute's
    // own list, which the file may define after the values.
    std::vector<std::pair<uint32_t, std::string>> m_frameFormats;  // message index, value as written
    std::vector<std::string> m_frameFormatNames;                    // "BA_DEF_ BO_ "VFrameFormat" ENUM ..."
    std::string m_frameFormatDefault;                               // a default given by number
};

}  // namespace Core::Services
