#include "infrastructure/config/ConfigurationManager.h"

#include "infrastructure/logging/LogManager.h"
#include "infrastructure/platform/AppDataPaths.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace Infrastructure::Config {

namespace {

std::string trim(const std::string& text, const char* set)
{
    const auto first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

// What one line of the file says.
struct Line {
    enum Kind { Ignored, Section, Entry } kind = Ignored;
    std::string name;  // section name, or entry key
    std::string value; // entry value
};

Line readLine(const std::string& raw)
{
    Line result;
    const std::string line = trim(raw, " \t\r\n");
    if (line.empty() || line.front() == '#' || line.front() == ';')
        return result;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
        result.kind = Line::Section;
        result.name = line.substr(1, line.size() - 2);
        return result;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return result;
    result.kind = Line::Entry;
    result.name = trim(line.substr(0, equals), " \t");
    result.value = trim(line.substr(equals + 1), " \t");
    return result;
}

// Whether "key=value" reads back as exactly this key and value.
bool entryReadsBack(const std::string& key, const std::string& value)
{
    if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos)
        return false;
    const Line line = readLine(key + "=" + value);
    return line.kind == Line::Entry && line.name == key && line.value == value;
}

// Whether "[name]" reads back as a header of exactly this (non-empty) section.
bool headerReadsBack(const std::string& name)
{
    return !name.empty() && name.find('\n') == std::string::npos;
}

} // namespace

ConfigurationManager& ConfigurationManager::instance()
{
    // The store saves and logs from its destructor at exit, so the log manager must be
    // constructed first (and therefore destroyed after the store).
    LogManager::getInstance();
    static ConfigurationManager store;
    return store;
}

ConfigurationManager::~ConfigurationManager()
{
    save();
}

std::string ConfigurationManager::defaultPath()
{
    const std::string folder = Infrastructure::Platform::applicationDataDirectory();
    if (folder.empty())
        return {};
    return folder + "/config.ini";
}

std::unordered_map<std::string, std::string> ConfigurationManager::parse(const std::string& text)
{
    std::unordered_map<std::string, std::string> values;
    std::istringstream in(text);
    std::string raw;
    std::string section;
    while (std::getline(in, raw, '\n')) {
        Line line = readLine(raw);
        if (line.kind == Line::Section)
            section = std::move(line.name);
        else if (line.kind == Line::Entry)
            values[section.empty() ? line.name : section + ":" + line.name] = std::move(line.value);
    }
    return values;
}

std::string ConfigurationManager::serialize(const std::unordered_map<std::string, std::string>& values,
                                            std::vector<std::string>* unwritable)
{
    // std::map orders byte-wise, upper-case letters before lower-case ones.
    std::map<std::string, std::map<std::string, std::string>> sections;
    for (const auto& [storedKey, value] : values) {
        // A stored key does not say where its section name ends: "a:b:c" may be the key "b:c"
        // of section "a" or the key "c" of section "a:b". The first colon is the usual split;
        // when the key after it would not read back as itself (it holds "=", begins with a
        // comment character, or would make the line a header), a later colon is taken, and
        // when none serves, the whole key stands before the first section.
        bool placed = false;
        for (auto colon = storedKey.find(':'); colon != std::string::npos && !placed;
             colon = storedKey.find(':', colon + 1)) {
            std::string section = storedKey.substr(0, colon);
            std::string key = storedKey.substr(colon + 1);
            if (headerReadsBack(section) && entryReadsBack(key, value)) {
                sections[std::move(section)][std::move(key)] = value;
                placed = true;
            }
        }
        if (!placed && entryReadsBack(storedKey, value)) {
            sections[std::string()][storedKey] = value;
            placed = true;
        }
        if (!placed && unwritable != nullptr)
            unwritable->push_back(storedKey);
    }
    std::string out;
    for (const auto& [section, entries] : sections) {
        if (!section.empty())
            out += "[" + section + "]\n";
        for (const auto& [key, value] : entries)
            out += key + "=" + value + "\n";
        out += "\n";
    }
    return out;
}

bool ConfigurationManager::load(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loaded)
        return true;
    try {
        m_filePath = path.empty() ? defaultPath() : path;
        if (m_filePath.empty())
            throw std::runtime_error("no application-data folder for the configuration file");
        const std::filesystem::path file(m_filePath);
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path());
        if (!std::filesystem::exists(file)) {
            LogManager::getInstance().info("Configuration file not found, will create: " + m_filePath);
            m_loaded = true;
            return true;
        }
        std::ifstream in(m_filePath, std::ios::in | std::ios::binary);
        // A folder opens as a stream on Linux but cannot be read as a file.
        if (!in.is_open() || !std::filesystem::is_regular_file(file)) {
            LogManager::getInstance().error("Failed to open config file: " + m_filePath);
            return false;
        }
        std::ostringstream content;
        content << in.rdbuf();
        for (auto& [key, value] : parse(content.str()))
            m_values[key] = std::move(value);
        in.close();
        LogManager::getInstance().info("Configuration loaded from: " + m_filePath);
        m_loaded = true;
        return true;
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Failed to initialize ConfigurationManager: ") + e.what());
        return false;
    }
}

void ConfigurationManager::save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded)
        return;
    try {
        // Written beside the old file and renamed over it only once complete, so a failed
        // write or a crash never leaves a truncated configuration behind.
        QSaveFile file(QString::fromStdString(m_filePath));
        // Unbuffered, so that a failing write is seen here: with a buffer the error would
        // only surface while the file is closed, too late for the rename to be skipped.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            LogManager::getInstance().error("Failed to open config file for writing: " + m_filePath);
            return;
        }
        std::vector<std::string> unwritable;
        const std::string text = serialize(m_values, &unwritable);
        std::sort(unwritable.begin(), unwritable.end());
        for (const std::string& key : unwritable)
            LogManager::getInstance().error("Configuration entry cannot be written to the file: " + key);
        errno = 0;
        const qint64 written = file.write(text.data(), static_cast<qint64>(text.size()));
        if (written != static_cast<qint64>(text.size())) {
            const std::string reason = errno != 0 ? std::strerror(errno) : file.errorString().toStdString();
            file.cancelWriting();
            throw std::runtime_error(reason);
        }
        if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit()) {
            const std::string reason = file.errorString().toStdString();
            file.cancelWriting();
            throw std::runtime_error(reason);
        }
        LogManager::getInstance().info("Configuration saved to: " + m_filePath);
    } catch (const std::exception& e) {
        LogManager::getInstance().error(std::string("Failed to save configuration: ") + e.what());
    }
}

ConfigurationManager::CallbackToken ConfigurationManager::setChangeCallback(ChangeCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_changeCallback = std::move(callback);
    m_callbackToken = m_changeCallback ? ++m_nextToken : 0;
    return m_callbackToken;
}

bool ConfigurationManager::clearChangeCallback(CallbackToken token)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (token == 0 || token != m_callbackToken)
        return false;
    m_changeCallback = nullptr;
    m_callbackToken = 0;
    return true;
}

bool ConfigurationManager::isLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded;
}

std::string ConfigurationManager::filePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filePath;
}

std::optional<std::string> ConfigurationManager::value(const std::string& storedKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(storedKey);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::unordered_map<std::string, std::string> ConfigurationManager::values() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

} // namespace Infrastructure::Config
