#pragma once

// The call journal a stand-in library keeps ("name(arg, ...)" lines joined by '\n'), read back
// through its test-only copy function.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Every line of the journal that `copy` (the stand-in's calls function) returns.
template <typename CopyFunction>
std::vector<std::string> journalLines(CopyFunction copy)
{
    const uint32_t size = copy(nullptr, 0);
    std::string text(size + 1, '\0');
    copy(text.data(), size + 1);
    text.resize(size);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines of calls of one function.
inline std::vector<std::string> callsOf(const std::vector<std::string>& lines, const std::string& function)
{
    std::vector<std::string> picked;
    for (const std::string& line : lines) {
        if (line.compare(0, function.size() + 1, function + "(") == 0)
            picked.push_back(line);
    }
    return picked;
}

// The bytes of the last record handed to `function`, through the stand-in's last-record copy.
template <typename CopyFunction>
std::vector<uint8_t> journalRecord(CopyFunction copy, const std::string& function)
{
    const uint32_t size = copy(function.c_str(), nullptr, 0);
    std::vector<uint8_t> bytes(size);
    copy(function.c_str(), bytes.data(), size);
    return bytes;
}

} // namespace TestSupport
