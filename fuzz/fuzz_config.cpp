// The configuration file: any text reads into keys and values, and what is written from them
// reads back as the same keys and values (save and load keep every entry the file can hold).

#include "fuzz/FuzzSupport.h"
#include "infrastructure/config/ConfigurationManager.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

using Infrastructure::Config::ConfigurationManager;

namespace {

void checkRoundTrip(const std::unordered_map<std::string, std::string>& values, const char* origin)
{
    std::vector<std::string> unwritable;
    const std::string written = ConfigurationManager::serialize(values, &unwritable);
    const auto reread = ConfigurationManager::parse(written);
    for (const auto& [key, value] : values) {
        const bool skipped = std::find(unwritable.begin(), unwritable.end(), key) != unwritable.end();
        const auto it = reread.find(key);
        if (skipped) {
            if (it != reread.end())
                Fuzz::fail(std::string(origin) + ": an entry reported as unwritable was written");
            continue;
        }
        if (it == reread.end())
            Fuzz::fail(std::string(origin) + ": a key does not survive a save: \"" + key + "\"");
        if (it->second != value)
            Fuzz::fail(std::string(origin) + ": the value of \"" + key + "\" changes in a save");
    }
    if (reread.size() + unwritable.size() != values.size())
        Fuzz::fail(std::string(origin) + ": a save adds entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unordered_map<std::string, std::string> values;
    Fuzz::withinLinearTime(size, "configuration parse", [&] { values = ConfigurationManager::parse(text); });
    checkRoundTrip(values, "file read");

    // Keys and values set by the program need not come from a file: split the input into pairs.
    std::unordered_map<std::string, std::string> set;
    std::size_t pos = 0;
    while (pos < text.size() && set.size() < 16) {
        std::size_t end = text.find('\x01', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(pos, end - pos);
        const std::size_t split = part.find('\x02');
        set[part.substr(0, split)] = split == std::string::npos ? std::string() : part.substr(split + 1);
        pos = end + 1;
    }
    checkRoundTrip(set, "stored values");
    return 0;
}
