#pragma once

#include "core/scripting/ScriptHost.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace GUI::MainWindow {

// One script of the project's list and what its last run did.
struct ScriptEntry {
    QString path; // absolute and cleaned
    int runId = 0; // 0: never run
    int state = Core::Scripting::ScriptHost::Stopped;
    bool hasRun = false;
    QString errorText;
    int errorLine = 0; // 0 or less: none
    bool modified = false; // the file changed while the script ran
    bool stopRequested = false;
    bool endedByItself = false;
    QDateTime startTime;
};

// The main window's model of the project's Python scripts: the list with each script's run
// state as the script host reports it, and the console lines of the runs. Lives on the GUI
// thread and is used only there; it reaches the host's stop machinery through requestStop,
// so nothing here waits for a script.
class ScriptController : public QObject {
    Q_OBJECT
public:
    struct OutputLine {
        QDateTime time;
        QString path;
        int level = 0; // 2 error, 1 warning, anything else plain output
        QString text;
        int line = 0; // the 1-based script line the text is about; 0 or less for none
    };

    // The console keeps at least this many lines and drops older ones: a script printing
    // without pause must not exhaust the memory.
    static constexpr int kMaxOutputLines = 20000;
    // Nor more than about this many characters: a line may be as long as 64 KiB.
    static constexpr int kMaxOutputCharacters = 4 * 1024 * 1024;

    explicit ScriptController(Core::Scripting::ScriptHost* host, QObject* parent = nullptr);
    ~ScriptController() override;

    // keepRuns: entries of paths that stay keep their run (an edit of the list, not a new project).
    void setFiles(const QStringList& paths, bool keepRuns = false);
    QStringList filePaths() const;
    std::optional<ScriptEntry> entryFor(const QString& path) const;
    bool isRunning(const QString& path) const;
    int runningCount() const;
    void setChannels(const QStringList& names);
    QStringList channels() const { return m_channels; }
    void stopAll();
    QString pythonExecutable() const;
    // The interpreter the user chose; empty for the automatic choice.
    QString configuredPython() const;
    void setConfiguredPython(const QString& path);

    // Runs the script of the list's entry for this path; false when there is none, it is
    // running already or there is no host.
    bool start(const QString& path);
    // Requests a stop of the script's run; the state changes when the host reports it.
    void stop(const QString& path);

    const std::vector<OutputLine>& outputLines() const { return m_output; }
    void clearOutput();

signals:
    void filesChanged();
    void listEdited();
    void entryChanged(const QString& path);
    void outputAdded(const GUI::MainWindow::ScriptController::OutputLine& line);
    void outputCleared();
    void pythonChanged();

private:
    ScriptEntry* entryOfRun(int runId);
    void onStateChanged(int runId, Core::Scripting::ScriptHost::State state, const QString& detail);
    void onScriptError(int runId, const QString& message, int line, const QString& traceback);
    void onFileChanged(const QString& path);
    void addOutput(const QString& path, int level, const QString& text, int line = 0);
    void watch(const QString& path, bool on);

    QPointer<Core::Scripting::ScriptHost> m_host;
    QStringList m_channels;
    QVector<ScriptEntry> m_entries;
    std::vector<OutputLine> m_output;
    qint64 m_outputCharacters = 0; // of the texts in m_output
    // The message of the error a run reported, until the run ends.
    QHash<int, QString> m_errorMessages;
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace GUI::MainWindow

Q_DECLARE_METATYPE(GUI::MainWindow::ScriptController::OutputLine)
