#pragma once

// The database headers name members `signals`, which Qt defines as a keyword macro; lift the
// macro while they are read so this header may follow any Qt header.
#pragma push_macro("signals")
#undef signals
#include "core/databases/DatabaseSnapshot.h"
#include "core/databases/DbcDatabase.h"
#include "core/databases/LdfDatabase.h"
#pragma pop_macro("signals")

#include "core/projects/DiagnosticsConfig.h"
#include "core/projects/ProjectSectionRecords.h"
#include "core/scripting/OrchestrationRule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Core::Models {

// The open project: every page's project-level settings, the saved list of databases, and the
// DBC and LDF databases loaded for it with the channels each applies to.
//
// Databases live in ordered maps by path, by value in node storage: loading or removing one never
// moves another, so a pointer from a lookup stays valid until its own entry goes. Searches walk
// the maps in path order and the first hit wins. The `databases` list is the saved form and the
// maps are what is loaded now; the caller keeps the two in step.
//
// Not thread-safe: the GUI thread owns it. Code on other threads (receive-thread decoding) takes a
// DatabaseSnapshot built with dbcSnapshot() after each change instead of reading the maps.
class Project {
public:
    using ChangeListener = std::function<void()>;

    Project();
    explicit Project(const QString& name);

    const QString& version() const { return m_version; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    const QDateTime& created() const { return m_created; }
    const QDateTime& modified() const { return m_modified; }
    const QVector<HardwareConnectionConfig>& hardware() const { return m_hardware; }
    const FilterConfig& filters() const { return m_filters; }
    const LayoutConfig& layout() const { return m_layout; }
    const TransmitConfig& transmit() const { return m_transmit; }
    const LoggingConfig& logging() const { return m_logging; }
    const DiagnosticsConfig& diagnostics() const { return m_diagnostics; }
    const QJsonObject& flash() const { return m_flash; }
    const QStringList& scripts() const { return m_scripts; }
    const std::vector<Core::Scripting::OrchestrationRule>& orchestration() const { return m_orchestration; }
    const QVector<DatabaseRef>& databases() const { return m_databases; }
    const std::map<QString, Core::Services::DbcDatabase>& dbcDatabases() const { return m_dbcDatabases; }
    const QString& lastDbcError() const { return m_lastDbcError; }
    const std::map<QString, Core::Services::LdfDatabase>& ldfDatabases() const { return m_ldfDatabases; }
    const QString& lastLdfError() const { return m_lastLdfError; }

    // Each replaces one whole section, moves `modified` to now and tells the change listener.
    void setName(const QString& name);
    void setHardware(const QVector<HardwareConnectionConfig>& hardware);
    void setFilters(const FilterConfig& filters);
    void setLayout(const LayoutConfig& layout);
    void setTransmit(const TransmitConfig& transmit);
    void setDiagnostics(const DiagnosticsConfig& diagnostics);
    void setLogging(const LoggingConfig& logging);
    void setFlash(const QJsonObject& flash);
    void setScripts(const QStringList& scripts);
    void setOrchestration(const std::vector<Core::Scripting::OrchestrationRule>& rules);
    void setDatabases(const QVector<DatabaseRef>& databases);

    // Called after every setter, on the setter's thread; the project manager uses it to track
    // unsaved changes. An empty function removes it.
    void setChangeListener(ChangeListener listener) { m_changeListener = std::move(listener); }
    // Called after a database is loaded or removed or its channels change, on the caller's
    // thread, so whoever hands the databases to other threads can renew its snapshot.
    void setDatabasesListener(ChangeListener listener) { m_databasesListener = std::move(listener); }

    // Databases, by the path exactly as stored. None of these counts as a change of the project:
    // loading the saved list is no edit; the caller records an edit by the user with setDatabases.
    bool loadDbc(const QString& path);
    bool loadLdf(const QString& path);
    const Core::Services::DbcDatabase* dbcDatabase(const QString& path) const;
    const Core::Services::LdfDatabase* ldfDatabase(const QString& path) const;
    void removeDbc(const QString& path);
    void removeLdf(const QString& path);
    QStringList databaseChannels(const QString& path) const;
    void setDatabaseChannels(const QString& path, const QStringList& channels);
    bool databaseAppliesToChannel(const QString& path, const QString& channel) const;

    // Searches over the databases that apply to a channel name ("CAN1"; empty: any channel).
    const Core::Services::DbcMessage* findDbcMessage(uint32_t id, bool extended, const QString& channel) const;
    const Core::Services::LdfFrame* findLdfFrame(uint8_t id, const QString& channel) const;
    const Core::Services::LdfFrame* resolveEventTriggeredFrame(uint8_t id, const std::vector<uint8_t>& data,
                                                               const QString& channel,
                                                               QString* eventFrameName = nullptr) const;
    bool hasJ1939ForChannel(const QString& channel) const;
    // Whether a LIN frame is sent with the classic checksum (LIN 1.x, and always for the
    // diagnostic frames 0x3C to 0x3F) rather than the enhanced one.
    bool usesClassicChecksum(uint8_t id, const QString& channel) const;

    // Copies of the loaded DBC databases with their channels, in path order, for readers on other
    // threads.
    std::shared_ptr<const Core::Services::DatabaseSnapshot> dbcSnapshot() const;

    static QStringList defaultChannelNames();

    // The workspace file. Loading never changes an open project; saving replaces the file only
    // with a complete new one. A file that could be created but not written (a full disk) gives
    // the system's reason in `writeError`.
    static std::shared_ptr<Project> loadFromFile(const QString& path);
    bool saveToFile(const QString& path, QString* writeError = nullptr) const;
    bool fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // The file format this program writes; a file of another version text loads all the same.
    static QString formatVersion() { return QStringLiteral("1.0"); }
    // Inconsistencies worth a warning; they never stop an open.
    QStringList validate() const;
    bool isValid() const { return validate().isEmpty(); }

private:
    void touch();
    void databasesChanged() const;

    QString m_version = formatVersion();
    QString m_name = QStringLiteral("Untitled");
    QString m_description;
    QDateTime m_created;
    QDateTime m_modified;
    QVector<HardwareConnectionConfig> m_hardware;
    FilterConfig m_filters;
    LayoutConfig m_layout;
    TransmitConfig m_transmit;
    LoggingConfig m_logging;
    DiagnosticsConfig m_diagnostics;
    QJsonObject m_flash;
    QStringList m_scripts;
    std::vector<Core::Scripting::OrchestrationRule> m_orchestration;
    QVector<DatabaseRef> m_databases;
    std::map<QString, Core::Services::DbcDatabase> m_dbcDatabases;
    QString m_lastDbcError;
    std::map<QString, Core::Services::LdfDatabase> m_ldfDatabases;
    QString m_lastLdfError;
    std::map<QString, QStringList> m_channelAssignments;
    ChangeListener m_changeListener;
    ChangeListener m_databasesListener;
};

// "CAN1".."CAN4", "LIN1", "LIN2": the name of a frame's zero-based channel number.
QString channelName(bool isLin, uint8_t index);

} // namespace Core::Models
