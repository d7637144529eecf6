#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Core::Services {

// What a lenient parser passed over in a file that still loaded: how many warnings and parse
// errors it reported about the content, and the first of them as its log says them (without the
// parser's prefix). The log is not where a user looks, so the database carries them to the pages
// that show it. Empty for a clean file.
struct ParseWarnings {
    struct Entry {
        int32_t line = 0;  // the line it is about; 0 when it is about no single line
        std::string text;
    };
    static constexpr size_t kKept = 20;

    size_t count = 0;
    std::vector<Entry> first;  // at most kKept, in the order reported

    bool empty() const { return count == 0; }
    // True when the next one's text is kept: only then need it be built for the report.
    bool keepsNext() const { return first.size() < kKept; }
    void add(int32_t line, std::string text)
    {
        ++count;
        if (keepsNext()) first.push_back({line, std::move(text)});
    }
};

}  // namespace Core::Services
