/*
 * Moves a Project to and from its JSON workspace file. loadFromFile reads and parses the whole
 * file, then fills a fresh Project through fromJson. saveToFile serialises toJson and commits the
 * result through QSaveFile. fromJson falls back to defaults for damaged fields, and toJson writes
 * flash, scripts and orchestration only when they hold something. validate only collects warning
 * texts and changes nothing.
 */
#include "core/projects/Project.h"
#include "core/projects/ProjectSections.h"
#include "core/projects/TransmitSection.h"

#include "core/projects/JsonFields.h"
#include "infrastructure/logging/LogManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace Core::Models {

namespace {

// An absent, non-string or unparsable date gives an invalid QDateTime, which fromJson replaces
// with the current time.
QDateTime dateFromJson(const QJsonObject& json, const QString& key)
{
    return QDateTime::fromString(JsonFields::text(json, key), Qt::ISODate);
}

QString isoText(const QDateTime& time)
{
    return time.toString(Qt::ISODate);
}

} // namespace

// Returns null when the file cannot be opened, the JSON is malformed, or the top-level value is
// not an object. Each case is logged; for a parse error the log includes the byte offset.
std::shared_ptr<Project> Project::loadFromFile(const QString& path)
{
    LogManager& log = LogManager::getInstance();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log.error("Failed to open file for reading: " + path.toStdString());
        return nullptr;
    }
    const QByteArray content = file.readAll();
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        log.error("JSON parse error at offset " + std::to_string(parseError.offset) + ": " +
                  parseError.errorString().toStdString());
        return nullptr;
    }
    if (!document.isObject()) {
        log.error("Project file is not a JSON object");
        return nullptr;
    }
    // A fresh project is filled, so the caller's open project is never touched. fromJson as shown
    // always returns true, so only the three checks above can fail a load.
    auto project = std::make_shared<Project>();
    if (!project->fromJson(document.object())) {
        log.error("Failed to parse project data");
        return nullptr;
    }
    log.info("Project loaded from: " + path.toStdString());
    return project;
}

bool Project::saveToFile(const QString& path, QString* writeError) const
{
    LogManager& log = LogManager::getInstance();
    // Written beside the old file and renamed over it: a failed write or a crash keeps the old
    // project whole instead of leaving an empty file.
    QSaveFile file(path);
    // Unbuffered, so that a failing write says why (a buffered one fails later, in a flush that
    // keeps no reason).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        log.error("Failed to open file for writing: " + path.toStdString());
        return false;
    }
    const QByteArray document = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    // A full disk takes part of a write without a word: the write of the rest says why. The
    // commit renames only a file that holds all of it.
    qint64 written = 0;
    // Example: if the disk takes 4096 of 10000 bytes, the next write resumes at offset 4096. A
    // write returning 0 or -1 ends the loop with written short of the size.
    while (written < document.size()) {
        const qint64 done = file.write(document.constData() + written, document.size() - written);
        if (done <= 0)
            break;
        written += done;
    }
    // Short-circuit order matters: commit runs only after every byte was written and flushed. The
    // reason is read before cancelWriting discards the temporary file.
    if (written != document.size() || !file.flush() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        if (writeError)
            *writeError = reason;
        log.error("Failed to write all data to file: " + path.toStdString());
        return false;
    }
    log.info("Project saved to: " + path.toStdString());
    return true;
}

// Only the saved list of database references is read; the DBC and LDF maps stay empty until the
// caller loads each path. Absent sections keep this object's current values, but scripts, flash
// and orchestration are always reassigned from whatever the key holds, which is an empty object
// when the key is absent.
bool Project::fromJson(const QJsonObject& json)
{
    // A missing, non-string or empty version is warned about and replaced with this program's
    // format. Any other text is kept as written.
    const QJsonValue version = json.value("version");
    if (!version.isString() || version.toString().isEmpty()) {
        LogManager::getInstance().warning("Project file missing version information");
        m_version = formatVersion();
    } else {
        m_version = version.toString();
    }
    m_name = JsonFields::text(json, "name", QStringLiteral("Untitled"));
    m_description = JsonFields::text(json, "description");
    m_created = dateFromJson(json, "created");
    m_modified = dateFromJson(json, "modified");
    if (!m_created.isValid()) {
        m_created = QDateTime::currentDateTime();
    }
    if (!m_modified.isValid()) {
        m_modified = QDateTime::currentDateTime();
    }

    if (json.contains("hardware")) {
        m_hardware = hardwareFromJson(JsonFields::object(json, "hardware"));
    }
    if (json.contains("filters")) {
        m_filters = filtersFromJson(JsonFields::object(json, "filters"));
    }
    if (json.contains("layout")) {
        m_layout = layoutFromJson(JsonFields::object(json, "layout"));
    }
    if (json.contains("transmit")) {
        m_transmit = transmitFromJson(JsonFields::object(json, "transmit"));
    }
    if (json.contains("logging")) {
        m_logging = loggingFromJson(JsonFields::object(json, "logging"));
    }
    if (json.contains("diagnostics")) {
        m_diagnostics = diagnosticsFromJson(JsonFields::object(json, "diagnostics"));
    }
    if (json.contains("databases")) {
        m_databases = databasesFromJson(JsonFields::object(json, "databases"));
    }
    m_scripts = scriptsFromJson(JsonFields::object(json, "scripts"));
    m_flash = JsonFields::object(json, "flash");
    m_orchestration = orchestrationFromJson(JsonFields::object(json, "orchestration"));
    return true;
}

// "modified" is written as the moment of serialising, not m_modified, so a saved file records when
// it was written while the in-memory stamp stays unchanged.
QJsonObject Project::toJson() const
{
    QJsonObject json{{"version", m_version},
                     {"name", m_name},
                     {"description", m_description},
                     {"created", isoText(m_created)},
                     {"modified", isoText(QDateTime::currentDateTime())},
                     {"hardware", hardwareToJson(m_hardware)},
                     {"filters", filtersToJson(m_filters)},
                     {"layout", layoutToJson(m_layout)},
                     {"transmit", transmitToJson(m_transmit)},
                     {"logging", loggingToJson(m_logging)},
                     {"diagnostics", diagnosticsToJson(m_diagnostics)},
                     {"databases", databasesToJson(m_databases)}};
    if (!m_flash.isEmpty()) {
        json.insert("flash", m_flash);
    }
    if (!m_scripts.isEmpty()) {
        json.insert("scripts", scriptsToJson(m_scripts));
    }
    if (!m_orchestration.empty()) {
        json.insert("orchestration", orchestrationToJson(m_orchestration));
    }
    return json;
}

// Example: a filter rule with idMin 0x200 and idMax 0x100 adds one warning naming the rule. A
// hardware entry with neither a device ID nor a vendor adds two warnings, both naming its id.
QStringList Project::validate() const
{
    QStringList warnings;
    if (m_name.trimmed().isEmpty()) {
        warnings.append(QStringLiteral("Project name is empty"));
    }
    for (const HardwareConnectionConfig& connection : m_hardware) {
        if (connection.deviceId.isEmpty()) {
            warnings.append(QStringLiteral("Hardware connection '%1' has no device ID").arg(connection.id));
        }
        if (connection.vendor.isEmpty()) {
            warnings.append(QStringLiteral("Hardware connection '%1' has no vendor").arg(connection.id));
        }
    }
    for (const FilterRuleConfig& rule : m_filters.rules) {
        if (rule.idMin > rule.idMax) {
            warnings.append(QStringLiteral("Filter rule '%1' has invalid ID range").arg(rule.name));
        }
    }
    return warnings;
}

} // namespace Core::Models
