#pragma once

// What every fuzz target shares: quiet logs, the input as a file, a scratch folder, and the
// checks a target makes besides "no crash".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Fuzz {

// Sends the process log to a scratch folder and keeps only critical lines, so that millions of
// "skipped line" warnings cost nothing. LLVMFuzzerInitialize (FuzzSupport.cpp) calls it.
void quietLogs();

// A scratch folder on a memory file system (falls back to /tmp), removed at exit.
const std::string& scratchDir();

// The current input as a file that readers open by path, kept in memory (memfd).
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Replaces the file's content.
    void write(const uint8_t* data, std::size_t size);
    const std::string& path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Reports a broken property with the input's size and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

// Runs `parse` and fails when it cost more processor time (all threads) than a linear budget
// allows: `baseSeconds` plus `secondsPerByte` for each byte. Processor time, not wall time, so a
// loaded machine does not fail a target; the budget is generous for sanitizer builds, and what it
// catches is time that grows with the square of a line or a file. A run over the budget is
// repeated once and fails only when the repeat is over it too: the sanitizer's allocator now and
// then recycles its quarantine inside a run, at a cost that has nothing to do with the input.
template <typename Parse>
void withinLinearTime(std::size_t size, std::string_view what, Parse&& parse, double baseSeconds = 1.0,
                      double secondsPerByte = 40e-6);

double processSeconds();
void failOverBudget(std::string_view what, std::size_t size, double spent, double limit);

template <typename Parse>
void withinLinearTime(std::size_t size, std::string_view what, Parse&& parse, double baseSeconds,
                      double secondsPerByte)
{
    const double limit = baseSeconds + secondsPerByte * static_cast<double>(size);
    double start = processSeconds();
    parse();
    double spent = processSeconds() - start;
    if (spent <= limit)
        return;
    start = processSeconds();
    parse();
    spent = processSeconds() - start;
    if (spent > limit)
        failOverBudget(what, size, spent, limit);
}

// A small reader over the input for targets that build structured values from it.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::size_t remaining() const { return m_size - m_pos; }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    double f64();
    // The rest of the input.
    std::string_view rest();

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace Fuzz
