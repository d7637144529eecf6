#include "infrastructure/config/ConfigurationManager.h"

#include "infrastructure/logging/LogManager.h"
#include "infrastructure/platform/AppDataPaths.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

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
        const std::string line = trim(raw, " \t\r\n");
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, equals), " \t");
        const std::string value = trim(line.substr(equals + 1), " \t");
        values[section.empty() ? key : section + ":" + key] = value;
    }
    return values;
}

std::string ConfigurationManager::serialize(const std::unordered_map<std::string, std::string>& values)
{
    // std::map orders byte-wise, upper-case letters before lower-case ones.
    std::map<std::string, std::map<std::string, std::string>> sections;
    for (const auto& [storedKey, value] : values) {
        const auto colon = storedKey.find(':');
        // A key that starts with ":" can only come from an entry before any section header;
        // split, it would be written back as the bare key after the colon (and overwrite
        // that key's own value). Kept whole, it reads back as itself.
        if (colon == std::string::npos || colon == 0)
            sections[std::string()][storedKey] = value;
        else
            sections[storedKey.substr(0, colon)][storedKey.substr(colon + 1)] = value;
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
        const std::string text = serialize(m_values);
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
