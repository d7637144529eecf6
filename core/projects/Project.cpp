/*
 * Implements the project model. Section setters replace a whole section and go through touch().
 * DBC and LDF databases are parsed into path-keyed maps, each path can carry a channel assignment,
 * and the lookups walk the maps in path order, skipping databases that do not apply to the
 * channel. Loading, removal and channel edits notify the databases listener rather than the change
 * listener, so a snapshot feed can rebuild. dbcSnapshot() copies every loaded DBC database for
 * readers off the GUI thread.
 */
#include "core/projects/Project.h"

// Database members named `signals` are read below; this file declares no Qt signals.
#undef signals

#include "core/databases/DbcParser.h"
#include "core/databases/LdfParser.h"
#include "infrastructure/logging/LogManager.h"

namespace Core::Models {

namespace {

// LIN diagnostic frames (master request 0x3C, slave response 0x3D, reserved 0x3E and 0x3F) carry
// the classic checksum whatever the protocol version.
constexpr uint8_t kFirstDiagnosticFrameId = 0x3C;
constexpr uint8_t kLastDiagnosticFrameId = 0x3F;

} // namespace

Project::Project() : Project(QStringLiteral("Untitled")) {}

// m_created is declared before m_modified, so it is already set when it initialises m_modified,
// and both start at the same instant.
Project::Project(const QString& name)
    : m_name(name), m_created(QDateTime::currentDateTime()), m_modified(m_created)
{
}

// This is the shared tail of every section setter: it stamps the modification time and then calls
// the change listener if one is set. It never calls the databases listener.
void Project::touch()
{
    m_modified = QDateTime::currentDateTime();
    if (m_changeListener) {
        m_changeListener();
    }
}

void Project::setName(const QString& name)
{
    m_name = name;
    touch();
}

void Project::setHardware(const QVector<HardwareConnectionConfig>& hardware)
{
    m_hardware = hardware;
    touch();
}

void Project::setFilters(const FilterConfig& filters)
{
    m_filters = filters;
    touch();
}

void Project::setLayout(const LayoutConfig& layout)
{
    m_layout = layout;
    touch();
}

void Project::setTransmit(const TransmitConfig& transmit)
{
    m_transmit = transmit;
    touch();
}

void Project::setDiagnostics(const DiagnosticsConfig& diagnostics)
{
    m_diagnostics = diagnostics;
    touch();
}

void Project::setLogging(const LoggingConfig& logging)
{
    m_logging = logging;
    touch();
}

void Project::setFlash(const QJsonObject& flash)
{
    m_flash = flash;
    touch();
}

void Project::setScripts(const QStringList& scripts)
{
    m_scripts = scripts;
    touch();
}

void Project::setOrchestration(const std::vector<Core::Scripting::OrchestrationRule>& rules)
{
    m_orchestration = rules;
    touch();
}

void Project::setDatabases(const QVector<DatabaseRef>& databases)
{
    m_databases = databases;
    touch();
}

// An already-loaded path returns true without reparsing or notifying, and leaves m_lastDbcError as
// it was. On a parse failure nothing is stored and the parser's message is kept for
// lastDbcError().
bool Project::loadDbc(const QString& path)
{
    if (path.isEmpty()) {
        m_lastDbcError = QStringLiteral("Empty file path");
        return false;
    }
    if (m_dbcDatabases.count(path) != 0) {
        return true;
    }
    Core::Services::DbcParser parser;
    if (!parser.parseFile(path.toStdString())) {
        m_lastDbcError = QString::fromStdString(parser.lastError());
        LogManager::getInstance().warning("DBC parse failed for " + path.toStdString() + ": " +
                                          parser.lastError());
        return false;
    }
    const Core::Services::DbcDatabase& database =
        m_dbcDatabases.emplace(path, parser.takeDatabase()).first->second;
    m_lastDbcError.clear();
    // The listener is called only after emplace, so a listener that rebuilds its snapshot sees the
    // new database. The reference taken above stays valid because map nodes never move.
    databasesChanged();
    std::size_t signalCount = 0;
    for (const Core::Services::DbcMessage& message : database.messages) {
        signalCount += message.signals.size();
    }
    LogManager::getInstance().info("DBC loaded: " + path.toStdString() + " (" +
                                   std::to_string(database.messages.size()) + " messages, " +
                                   std::to_string(signalCount) + " signals)");
    return true;
}

// Same flow as loadDbc: the file is parsed into a local, which is moved into the map only on
// success.
bool Project::loadLdf(const QString& path)
{
    if (path.isEmpty()) {
        m_lastLdfError = QStringLiteral("Empty file path");
        return false;
    }
    if (m_ldfDatabases.count(path) != 0) {
        return true;
    }
    Core::Services::LdfDatabase database;
    std::string error;
    if (!Core::Services::LdfParser::parseFile(path.toStdString(), database, error)) {
        m_lastLdfError = QString::fromStdString(error);
        LogManager::getInstance().warning("LDF parse failed for " + path.toStdString() + ": " + error);
        return false;
    }
    const Core::Services::LdfDatabase& stored = m_ldfDatabases.emplace(path, std::move(database)).first->second;
    m_lastLdfError.clear();
    databasesChanged();
    LogManager::getInstance().info("LDF loaded: " + path.toStdString() + " (" + std::to_string(stored.frames.size()) +
                                   " frames, " + std::to_string(stored.signals.size()) + " signals, " +
                                   std::to_string(stored.nodes.size()) + " nodes)");
    return true;
}

const Core::Services::DbcDatabase* Project::dbcDatabase(const QString& path) const
{
    const auto it = m_dbcDatabases.find(path);
    return it == m_dbcDatabases.end() ? nullptr : &it->second;
}

const Core::Services::LdfDatabase* Project::ldfDatabase(const QString& path) const
{
    const auto it = m_ldfDatabases.find(path);
    return it == m_ldfDatabases.end() ? nullptr : &it->second;
}

// Both the database and its channel assignment are erased. The listener fires if either existed,
// so a path that only had channels still notifies, and an unknown path does nothing.
void Project::removeDbc(const QString& path)
{
    const bool loaded = m_dbcDatabases.erase(path) != 0;
    if (m_channelAssignments.erase(path) != 0 || loaded) {
        databasesChanged();
    }
}

void Project::removeLdf(const QString& path)
{
    const bool loaded = m_ldfDatabases.erase(path) != 0;
    if (m_channelAssignments.erase(path) != 0 || loaded) {
        databasesChanged();
    }
}

void Project::databasesChanged() const
{
    if (m_databasesListener) {
        m_databasesListener();
    }
}

QStringList Project::databaseChannels(const QString& path) const
{
    const auto it = m_channelAssignments.find(path);
    return it == m_channelAssignments.end() ? QStringList() : it->second;
}

// An unchanged list returns without notifying. An empty list erases the entry, which
// databaseAppliesToChannel treats like no entry: the database applies everywhere. Paths need not
// be loaded to carry channels.
void Project::setDatabaseChannels(const QString& path, const QStringList& channels)
{
    if (databaseChannels(path) == channels) {
        return;
    }
    if (channels.isEmpty()) {
        m_channelAssignments.erase(path);
    } else {
        m_channelAssignments[path] = channels;
    }
    databasesChanged();
}

// Example: with "CAN1" and "CAN2" assigned, "CAN3" gives false, "CAN1" true and "" true. A path
// with no assignment applies to every channel, and the match is case-sensitive ("can1" fails).
bool Project::databaseAppliesToChannel(const QString& path, const QString& channel) const
{
    if (channel.isEmpty()) {
        return true;
    }
    const auto it = m_channelAssignments.find(path);
    if (it == m_channelAssignments.end() || it->second.isEmpty()) {
        return true;
    }
    return it->second.contains(channel, Qt::CaseSensitive);
}

// Two passes: exact identifier matches across all applicable databases first, then, for extended
// identifiers only, a parameter-group lookup through findByPgn. A standard identifier that matches
// nothing returns null after the first pass.
const Core::Services::DbcMessage* Project::findDbcMessage(uint32_t id, bool extended, const QString& channel) const
{
    for (const auto& [path, database] : m_dbcDatabases) {
        if (databaseAppliesToChannel(path, channel)) {
            if (const Core::Services::DbcMessage* message = database.findMessage(id, extended)) {
                return message;
            }
        }
    }
    if (!extended) {
        return nullptr;
    }
    // An exact match anywhere beats a parameter-group match in an earlier database.
    for (const auto& [path, database] : m_dbcDatabases) {
        if (databaseAppliesToChannel(path, channel)) {
            if (const Core::Services::DbcMessage* message = database.findByPgn(id)) {
                return message;
            }
        }
    }
    return nullptr;
}

// Returns the frame from the first applicable LDF database, in path order, that defines the
// identifier.
const Core::Services::LdfFrame* Project::findLdfFrame(uint8_t id, const QString& channel) const
{
    for (const auto& [path, database] : m_ldfDatabases) {
        if (databaseAppliesToChannel(path, channel)) {
            if (const Core::Services::LdfFrame* frame = database.frameById(id)) {
                return frame;
            }
        }
    }
    return nullptr;
}

// eventFrameName is written as soon as a database knows the identifier as event-triggered, even
// when the resolution yields null. Otherwise it is left untouched.
const Core::Services::LdfFrame* Project::resolveEventTriggeredFrame(uint8_t id, const std::vector<uint8_t>& data,
                                                                    const QString& channel,
                                                                    QString* eventFrameName) const
{
    for (const auto& [path, database] : m_ldfDatabases) {
        if (!databaseAppliesToChannel(path, channel)) {
            continue;
        }
        if (const Core::Services::LdfEventTriggeredFrame* event = database.findEventTriggeredFrame(id)) {
            if (eventFrameName != nullptr) {
                *eventFrameName = QString::fromStdString(event->name);
            }
            // The first database that knows the identifier decides, even when it resolves nothing.
            return database.resolveEventTriggeredFrame(*event, data);
        }
    }
    return nullptr;
}

// An empty channel makes every DBC database count, so this answers whether any loaded database
// reports J1939.
bool Project::hasJ1939ForChannel(const QString& channel) const
{
    for (const auto& [path, database] : m_dbcDatabases) {
        if (databaseAppliesToChannel(path, channel) && database.hasJ1939()) {
            return true;
        }
    }
    return false;
}

// Diagnostic identifiers return true before any database is consulted. An identifier that no
// applicable LDF defines returns false, meaning enhanced.
bool Project::usesClassicChecksum(uint8_t id, const QString& channel) const
{
    if (id >= kFirstDiagnosticFrameId && id <= kLastDiagnosticFrameId) {
        return true;
    }
    for (const auto& [path, database] : m_ldfDatabases) {
        if (databaseAppliesToChannel(path, channel) && database.frameById(id) != nullptr) {
            // Only the first applicable database that defines the frame decides. For example,
            // version "1.3" gives classic, while "2.1" or an empty version gives enhanced.
            return !database.protocolVersion.empty() && database.protocolVersion.front() == '1';
        }
    }
    return false;
}

// Each database is copy-constructed into its own shared const object, so later loads or removals
// in the maps never reach a published snapshot. A path without an assignment gets an empty channel
// list. Each call copies every loaded DBC database in full.
std::shared_ptr<const Core::Services::DatabaseSnapshot> Project::dbcSnapshot() const
{
    std::vector<Core::Services::AssignedDbcDatabase> entries;
    entries.reserve(m_dbcDatabases.size());
    for (const auto& [path, database] : m_dbcDatabases) {
        Core::Services::AssignedDbcDatabase entry;
        entry.database = std::make_shared<const Core::Services::DbcDatabase>(database);
        for (const QString& channel : databaseChannels(path)) {
            entry.channels.push_back(channel.toStdString());
        }
        entries.push_back(std::move(entry));
    }
    return std::make_shared<const Core::Services::DatabaseSnapshot>(std::move(entries));
}

QStringList Project::defaultChannelNames()
{
    return {QStringLiteral("CAN1"), QStringLiteral("CAN2"), QStringLiteral("CAN3"),
            QStringLiteral("CAN4"), QStringLiteral("LIN1"), QStringLiteral("LIN2")};
}

// The zero-based index is shown one-based: (false, 0) gives "CAN1" and (true, 1) gives "LIN2".
QString channelName(bool isLin, uint8_t index)
{
    return (isLin ? QStringLiteral("LIN") : QStringLiteral("CAN")) + QString::number(int(index) + 1);
}

} // namespace Core::Models
