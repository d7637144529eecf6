/*
 * Keeps the list of script files as ScriptEntry records and mirrors each run's state from a
 * ScriptHost. start asks the host for a run id. The host's stateChanged, scriptError, output and
 * framesDropped signals are then matched back to the entry through entryOfRun. While a run is
 * active, its file is watched, so an edit made during the run is flagged once. Every message goes
 * into one output buffer with limits on line count and total characters, and each new line is
 * announced with outputAdded.
 */
#include "gui/mainwindow/ScriptController.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace GUI::MainWindow {

using Core::Scripting::ScriptHost;

namespace {

// Starting, Running and Stopping count as active; Stopped and Failed end a run.
bool isActive(int state)
{
    return state == ScriptHost::Starting || state == ScriptHost::Running || state == ScriptHost::Stopping;
}

} // namespace

ScriptController::ScriptController(ScriptHost* host, QObject* parent)
    : QObject(parent), m_host(host), m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ScriptController::onFileChanged);
    // Without a host no host signals are connected, and start always returns false.
    if (!host) {
        return;
    }
    connect(host, &ScriptHost::stateChanged, this, &ScriptController::onStateChanged);
    connect(host, &ScriptHost::scriptError, this, &ScriptController::onScriptError);
    connect(host, &ScriptHost::output, this, [this](int runId, int level, const QString& text) {
        // Output whose run id matches no started entry is dropped.
        if (const ScriptEntry* entry = entryOfRun(runId)) {
            addOutput(entry->path, level, text);
        }
    });
    connect(host, &ScriptHost::framesDropped, this, [this](int runId, qulonglong count) {
        if (const ScriptEntry* entry = entryOfRun(runId)) {
            addOutput(entry->path, 1,
                      tr("Cannot keep up, dropped %1 frames (subscribe only the IDs you need, or move slow work out "
                         "of the handler)")
                          .arg(count));
        }
    });
}

ScriptController::~ScriptController() = default;

void ScriptController::setFiles(const QStringList& paths, bool keepRuns)
{
    // m_entries is emptied by the swap. Old entries that match a cleaned path are moved out with
    // takeAt, which carries over their run id, state and errors. A path listed twice therefore
    // gets a fresh entry the second time.
    QVector<ScriptEntry> old;
    old.swap(m_entries);
    for (const QString& path : paths) {
        ScriptEntry entry;
        // Stored as an absolute, cleaned path, so "dir/../a.py" and "a.py" from the same folder
        // match. entryFor, start, stop and onFileChanged compare strings exactly, so callers must
        // pass this same form.
        entry.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (keepRuns) {
            for (int i = 0; i < old.size(); ++i) {
                if (old[i].path == entry.path) {
                    entry = old.takeAt(i);
                    break;
                }
            }
        }
        m_entries.push_back(entry);
    }
    for (const ScriptEntry& entry : std::as_const(old)) {
        // This runs after the new list is in place, so watch keeps a file watched if a kept entry
        // of it is still active.
        watch(entry.path, false);
    }
    emit filesChanged();
}

QStringList ScriptController::filePaths() const
{
    QStringList paths;
    for (const ScriptEntry& entry : m_entries) {
        paths << entry.path;
    }
    return paths;
}

std::optional<ScriptEntry> ScriptController::entryFor(const QString& path) const
{
    for (const ScriptEntry& entry : m_entries) {
        if (entry.path == path) {
            return entry;
        }
    }
    return std::nullopt;
}

bool ScriptController::isRunning(const QString& path) const
{
    const std::optional<ScriptEntry> entry = entryFor(path);
    return entry && isActive(entry->state);
}

int ScriptController::runningCount() const
{
    int count = 0;
    for (const ScriptEntry& entry : m_entries) {
        count += isRunning(entry.path) ? 1 : 0;
    }
    return count;
}

void ScriptController::setChannels(const QStringList& names)
{
    m_channels = names;
    if (m_host) {
        m_host->setChannels(names);
    }
}

void ScriptController::stopAll()
{
    for (ScriptEntry& entry : m_entries) {
        if (!isRunning(entry.path)) {
            continue;
        }
        // The state is not changed here; the host's later Stopped signal changes it. The flag
        // makes that signal report "Stopped" rather than that the script ended.
        entry.stopRequested = true;
        if (m_host) {
            m_host->requestStop(entry.runId);
        }
    }
}

QString ScriptController::pythonExecutable() const
{
    return m_host ? m_host->pythonExecutable() : QString();
}

QString ScriptController::configuredPython() const
{
    return m_host ? m_host->configuredPython() : QString();
}

void ScriptController::setConfiguredPython(const QString& path)
{
    // Setting the same path again does nothing and emits no pythonChanged.
    if (!m_host || m_host->configuredPython() == path)
        return;
    m_host->setConfiguredPython(path);
    emit pythonChanged();
}

bool ScriptController::start(const QString& path)
{
    // Refuses a file whose first entry is still active; the state is set to Starting at once, so a
    // second call is rejected before the host reports anything.
    if (!m_host || isRunning(path)) {
        return false;
    }
    for (ScriptEntry& entry : m_entries) {
        if (entry.path != path) {
            continue;
        }
        entry.runId = m_host->start(path);
        entry.state = ScriptHost::Starting;
        entry.hasRun = true;
        entry.errorText.clear();
        entry.errorLine = 0;
        entry.modified = false;
        entry.stopRequested = false;
        entry.endedByItself = false;
        entry.startTime = QDateTime::currentDateTime();
        watch(path, true);
        emit entryChanged(path);
        return true;
    }
    return false;
}

void ScriptController::stop(const QString& path)
{
    for (ScriptEntry& entry : m_entries) {
        if (entry.path == path && isActive(entry.state)) {
            entry.stopRequested = true;
            if (m_host) {
                m_host->requestStop(entry.runId);
            }
            return;
        }
    }
}

void ScriptController::clearOutput()
{
    m_output.clear();
    m_outputCharacters = 0;
    emit outputCleared();
}

// hasRun keeps entries that have never been started from matching a run id by their default value.
ScriptEntry* ScriptController::entryOfRun(int runId)
{
    for (ScriptEntry& entry : m_entries) {
        if (entry.runId == runId && entry.hasRun) {
            return &entry;
        }
    }
    return nullptr;
}

void ScriptController::onStateChanged(int runId, ScriptHost::State state, const QString& detail)
{
    ScriptEntry* entry = entryOfRun(runId);
    if (!entry) {
        return;
    }
    entry->state = state;
    const QString path = entry->path;
    // The state is stored before messages are written, so handlers of outputAdded already see the
    // new state.
    switch (state) {
    case ScriptHost::Running:
        addOutput(path, 0, tr("Started"));
        break;
    case ScriptHost::Stopped:
        if (entry->stopRequested) {
            addOutput(path, 0, tr("Stopped"));
        } else {
            entry->endedByItself = true;
            addOutput(path, 0, tr("Stopped (the script ended)"));
        }
        break;
    case ScriptHost::Failed: {
        if (!detail.isEmpty()) {
            entry->errorText = detail;
        }
        // The texts go before ". The script has stopped.": a sentence of their own keeps its
        // full stop only once.
        auto sentence = [](QString text) {
            // "Bad value." becomes "Bad value", but "Wait..." keeps its dots. The second message
            // then reads "Bad value. The script has stopped."
            if (text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String("..")))
                text.chop(1);
            return text;
        };
        // This is the raw message saved by onScriptError. errorText already starts with "Line N:",
        // so using it here would print the line number twice.
        const QString message = m_errorMessages.value(runId);
        if (entry->errorLine >= 1 && !message.isEmpty()) {
            addOutput(path, 2,
                      tr("Line %1: %2. The script has stopped.").arg(entry->errorLine).arg(sentence(message)),
                      entry->errorLine);
        } else {
            addOutput(path, 2, tr("%1. The script has stopped.").arg(sentence(entry->errorText)));
        }
        break;
    }
    case ScriptHost::Starting:
    case ScriptHost::Stopping:
        break;
    }
    // Once a run has ended, its saved error text is dropped and its file is no longer watched.
    if (!isActive(state)) {
        m_errorMessages.remove(runId);
        watch(path, false);
    }
    emit entryChanged(path);
}

void ScriptController::onScriptError(int runId, const QString& message, int line, const QString& traceback)
{
    ScriptEntry* entry = entryOfRun(runId);
    if (!entry) {
        return;
    }
    entry->errorLine = line;
    entry->errorText = line >= 1 ? ScriptHost::tr("Line %1: %2").arg(line).arg(message) : message;
    m_errorMessages.insert(runId, message);
    if (!traceback.isEmpty()) {
        addOutput(entry->path, 2, traceback.trimmed());
    }
    emit entryChanged(entry->path);
}

void ScriptController::onFileChanged(const QString& path)
{
    // Editors that save by replacing the file end the watch: take it up again.
    if (QFileInfo::exists(path) && !m_watcher->files().contains(path)) {
        m_watcher->addPath(path);
    }
    for (ScriptEntry& entry : m_entries) {
        // The modified flag limits the notice to one per run; start clears it.
        if (entry.path != path || !isActive(entry.state) || entry.modified) {
            continue;
        }
        entry.modified = true;
        addOutput(path, 1, tr("%1 changed after it started; run it again to apply").arg(QFileInfo(path).fileName()));
        emit entryChanged(path);
    }
}

void ScriptController::addOutput(const QString& path, int level, const QString& text, int line)
{
    // Trimmed a tenth at a time, so that a line costs the same however full the console is.
    const bool tooMany = m_output.size() >= static_cast<size_t>(kMaxOutputLines + kMaxOutputLines / 10);
    const bool tooLong = m_outputCharacters + text.size() > kMaxOutputCharacters + kMaxOutputCharacters / 10;
    if (tooMany || tooLong) {
        size_t drop = 0;
        qint64 left = m_outputCharacters;
        // Lines are also removed until the new text fits under the character limit. Text that is
        // longer than the whole limit empties the buffer, but it is still added.
        while (drop < m_output.size()
               && (m_output.size() - drop > static_cast<size_t>(kMaxOutputLines)
                   || left + text.size() > kMaxOutputCharacters)) {
            left -= m_output[drop].text.size();
            ++drop;
        }
        m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(drop));
        m_outputCharacters = left;
    }
    m_output.push_back({QDateTime::currentDateTime(), path, level, text, line});
    m_outputCharacters += text.size();
    emit outputAdded(m_output.back());
}

void ScriptController::watch(const QString& path, bool on)
{
    if (on) {
        if (QFileInfo::exists(path) && !m_watcher->files().contains(path)) {
            m_watcher->addPath(path);
        }
        return;
    }
    // Another entry of the same file may still be running.
    for (const ScriptEntry& entry : std::as_const(m_entries)) {
        if (entry.path == path && isActive(entry.state)) {
            return;
        }
    }
    if (m_watcher->files().contains(path)) {
        m_watcher->removePath(path);
    }
}

} // namespace GUI::MainWindow
