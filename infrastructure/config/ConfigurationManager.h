#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Infrastructure::Config {

struct ConfigurationChangedEventArgs {
    std::string key;
    std::any oldValue;
    std::any newValue;
};

// The key=value store behind config.ini in the application-data folder: read once at
// start-up, written back at process exit. Keys are stored as "section:key", or the bare key
// before the first section header.
class ConfigurationManager {
public:
    using ChangeCallback = std::function<void(const ConfigurationChangedEventArgs&)>;
    // Identifies one installed change callback, so that its owner can withdraw exactly that one.
    using CallbackToken = uint64_t;

    static ConfigurationManager& instance();

    // A store of its own (tests); the process uses instance().
    ConfigurationManager() = default;
    ~ConfigurationManager();
    ConfigurationManager(const ConfigurationManager&) = delete;
    ConfigurationManager& operator=(const ConfigurationManager&) = delete;

    // The application-data folder followed by "/config.ini"; empty when there is no such folder.
    static std::string defaultPath();

    // Loads the file once (empty path: defaultPath()). True when read, when missing (it is
    // then created at exit) and when already loaded.
    bool load(const std::string& path = std::string());
    // Writes every value back, sorted, through a temporary file renamed over the old one,
    // so a failed write leaves the old file whole.
    void save();

    // Replaces the change callback (an empty function removes it) and returns the token of
    // the installed one.
    CallbackToken setChangeCallback(ChangeCallback callback);
    // Removes the change callback only when it is still the one installed under this token.
    bool clearChangeCallback(CallbackToken token);

    std::atomic<bool> notifyChanges{false};

    bool isLoaded() const;
    std::string filePath() const;
    std::optional<std::string> value(const std::string& storedKey) const;
    std::unordered_map<std::string, std::string> values() const;

    // The stored keys and values a file text gives; exposed for the file grammar's tests.
    static std::unordered_map<std::string, std::string> parse(const std::string& text);
    // The file text the values are written as; every value the file grammar can hold reads
    // back under its own stored key. Entries it cannot hold at all (a line feed, blanks at
    // either end) are left out and, when unwritable is given, their keys are added to it.
    static std::string serialize(const std::unordered_map<std::string, std::string>& values,
                                 std::vector<std::string>* unwritable = nullptr);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_values;
    std::string m_filePath;
    bool m_loaded = false;

    mutable std::mutex m_callbackMutex;
    ChangeCallback m_changeCallback;
    CallbackToken m_callbackToken = 0;
    CallbackToken m_nextToken = 0;
};

} // namespace Infrastructure::Config
