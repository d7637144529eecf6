#pragma once

// What tests read back from a stand-in library: every call the host made (one line each, in
// order), the bytes of the last record handed to each function, and the status codes tests
// force on functions. Each stand-in library holds one journal of its own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Standin {

// Lower-case hexadecimal of the bytes, two digits each.
std::string hex(const void* bytes, size_t size);

class Journal {
public:
    static Journal& get();

    // Records the call and answers the status forced on this call, if any.
    std::optional<uint32_t> enter(const std::string& function, std::string line,
                                  std::vector<std::pair<std::string, std::vector<uint8_t>>> records);

    // The status forced on this call of a function that is not journalled.
    std::optional<uint32_t> forcedOnly(const std::string& function);

    // From this call of `function` on: the next `skipCalls` calls run normally, then `times`
    // calls answer `status` without acting (UINT32_MAX: every call).
    void force(const std::string& function, uint32_t status, uint32_t skipCalls, uint32_t times);
    std::string joinedCalls();
    // The bytes of the last record handed to the function ("function#2" for the second record
    // of a call that takes two).
    std::vector<uint8_t> lastRecord(const std::string& function);
    void clearCalls();
    void clearAll();

    // The test-only read-backs of every stand-in: the call lines joined by '\n' and the last
    // record, copied into the caller's buffer (at most capacity bytes, the text with its NUL);
    // both return the full size.
    uint32_t copyCalls(char* text, uint32_t capacity);
    uint32_t copyLastRecord(const char* function, void* bytes, uint32_t capacity);

private:
    struct Forced {
        uint32_t status = 0;
        uint32_t skip = 0;
        uint32_t times = 0;
    };

    std::optional<uint32_t> consultLocked(const std::string& function);

    // Old lines go first beyond this, so a long run cannot grow without end.
    static constexpr size_t kMaxLines = 200000;

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::map<std::string, std::vector<uint8_t>> m_records;
    std::map<std::string, Forced> m_forced;
};

// Builds one call line, "name(arg, arg, ...)": numbers in decimal, texts quoted, records in
// hexadecimal, null pointers as null, output buffers as out.
class Call {
public:
    explicit Call(const char* function) : m_function(function) {}

    Call& num(uint64_t value);
    Call& text(const char* value);
    Call& bytes(const void* record, size_t size);
    Call& out(const void* buffer);
    // Logs the call; a forced status when a test forced one.
    std::optional<uint32_t> forced();

private:
    void separate();

    std::string m_function;
    std::string m_args;
    bool m_first = true;
    int m_recordArgs = 0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_records;
};

} // namespace Standin

// The test-only journal functions every stand-in exports under its own prefix (see the
// stand-ins' testing headers): <prefix>force_status, <prefix>calls, <prefix>clear_calls and
// <prefix>last_record.
#define STANDIN_JOURNAL_EXPORTS(prefix)                                                                   \
    STANDIN_EXPORT void prefix##force_status(const char* function, uint32_t status, uint32_t skipCalls,    \
                                             uint32_t times)                                              \
    {                                                                                                     \
        if (function)                                                                                     \
            Standin::Journal::get().force(function, status, skipCalls, times);                           \
    }                                                                                                     \
    STANDIN_EXPORT uint32_t prefix##calls(char* text, uint32_t capacity)                                 \
    {                                                                                                     \
        return Standin::Journal::get().copyCalls(text, capacity);                                         \
    }                                                                                                     \
    STANDIN_EXPORT void prefix##clear_calls() { Standin::Journal::get().clearCalls(); }                   \
    STANDIN_EXPORT uint32_t prefix##last_record(const char* function, void* bytes, uint32_t capacity)     \
    {                                                                                                     \
        return Standin::Journal::get().copyLastRecord(function, bytes, capacity);                         \
    }
