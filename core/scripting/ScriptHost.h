#pragma once

#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/scripting/PlatformApi.h"
#include "infrastructure/events/EventBus.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QProcess;
class QTemporaryDir;
class QTimer;

namespace Core::Scripting {

namespace ScriptLink {
class MessageReader;
}

// Runs the project's Python scripts, each in a Python process of its own, linked to the
// program by a local socket (ScriptLink messages; the `vyre` module on the script's side).
//
// A run: start() gives it an id; on the next turn of the event loop the host writes the module
// out, opens a local server under a random name in a folder only the user can enter, and starts
// the interpreter (absolute path, argument list, no shell) with the server's name and a random
// token in its environment. A connection with a wrong token is refused, and the server closes
// after the first good one. The run is Running once the script has been read (the module then
// subscribes to frames).
// The script receives the frames and decoded signals it subscribed to and sends frames on the
// channels the host offers (setChannels) through the platform operations. Stopping sends the stop message and
// kills the process 3000 ms later if it has not ended.
//
// Threads: the host, its processes and sockets live on the thread of `context` (the GUI
// thread); everything but requestStop, setChannels and setConfiguredPython must be called
// there. Received frames and signals arrive on driver threads: the handlers only append them to
// each run's bounded feed and post a queued call that writes them to the socket. A run whose
// script does not keep up loses frames (counted, reported by framesDropped once a second)
// instead of letting memory grow. The handler is unsubscribed first thing in the destructor.
class ScriptHost : public QObject {
    Q_OBJECT
public:
    enum State {
        Starting = 0,
        Running = 1,
        Stopping = 2,
        Stopped = 3,
        Failed = 4,
    };
    Q_ENUM(State)

    static constexpr int kStopDeadlineMs = 3000;
    // A connection that has not shown the token by then is closed.
    static constexpr int kHandshakeTimeoutMs = 5000;
    // Frames waiting for one script (in the host and in its socket) before new ones are dropped.
    static constexpr qint64 kMaxFrameBacklogBytes = 1024 * 1024;

    // `context` (null: the host itself) is the object on whose thread stops are carried out; the
    // host must live on that thread. Without an event bus scripts receive no frames; without
    // platform operations they cannot send.
    explicit ScriptHost(QObject* context = nullptr,
                        std::shared_ptr<Infrastructure::Events::EventBus> eventBus = nullptr,
                        std::shared_ptr<IPlatformAPI> platform = nullptr, QObject* parent = nullptr);
    ~ScriptHost() override;

    // Starts the script file; returns the run's id (from 1 on). Every state of the run,
    // Starting included, is reported later through stateChanged.
    int start(const QString& scriptPath);

    QString pythonExecutable() const;
    // The user's interpreter setting; empty chooses automatically.
    void setConfiguredPython(const QString& path);
    QString configuredPython() const;
    void setChannels(const QStringList& channels);
    QStringList channels() const;

    void setRunState(int id, State state, const QString& detail);
    // The last state recorded for the run; Stopped for an id never started.
    State runState(int id) const;

    // Safe from any thread: stop(id) runs later on the context's thread.
    void requestStop(int id);
    void stop(int id);

    static QByteArray encodeMessage(uint8_t type, const QByteArray& payload);
    static QString appPythonDir();
    static QString appPythonPath();
    static bool isAppPython(const QString& path);
    static bool isProtectedModule(const QString& name);
    static QString missingModule(const QString& errorText);
    static QString packageForModule(const QString& module);
    static QString appPipWheel();

    // The pieces of the lookups above, for a given machine.
    static QString appPythonPathFor(const QString& cpuArchitecture, const QString& pythonDir);
    static QString pipWheelIn(const QString& directory);
    // The first of python3 and python in the absolute folders of a PATH-style list; a relative
    // entry (the working folder, say) is never searched.
    static QString findPythonOnPath(const QString& pathList);

Q_SIGNALS:
    // level: 0 the script's standard output, 2 its error output and the host's complaints
    // about the run ("Cannot send on %1").
    void output(int id, int level, QString text);
    void stateChanged(int id, Core::Scripting::ScriptHost::State state, QString detail);
    void scriptError(int id, QString message, int line, QString traceback);
    void framesDropped(int id, qulonglong count);

private:
    struct RunFeed;
    struct ScriptRun;

    ScriptRun* findRun(int id);
    void launch(int id);
    bool openServer(int id, ScriptRun& run);
    bool writeModule(QString* folder);
    void onNewConnection(int id);
    void onSocketReadable(int id, QLocalSocket* socket);
    void acceptLink(int id, QLocalSocket* socket);
    void refuseConnection(int id, QLocalSocket* socket, const QString& reason);
    void handleMessage(int id, uint8_t type, const QByteArray& payload);
    void handleSend(int id, const QByteArray& payload);
    void closeLink(int id, const QString& reason);
    void readOutput(int id, bool errorStream, bool flush);
    void onProcessFinished(int id, int exitCode, bool crashed);
    void reportDropped(int id);
    void finishRun(int id, State state, const QString& detail);

    template <typename Wants, typename Encode>
    void offer(Wants wants, Encode encode);
    void onRxFrame(const Hardware::RxFrameEvent& event);
    void onRxSignal(const Hardware::RxSignalEvent& event);
    Q_INVOKABLE void drainFeeds();
    void drain(const std::shared_ptr<RunFeed>& feed);
    void addFeed(const std::shared_ptr<RunFeed>& feed);
    void removeFeed(const std::shared_ptr<RunFeed>& feed);

    QPointer<QObject> m_context;
    std::unordered_map<int, ScriptRun> m_runs;
    int m_nextRunId = 0;

    mutable std::mutex m_configMutex;
    QString m_configuredPython;
    QStringList m_channels;

    mutable std::mutex m_stateMutex;
    QHash<int, State> m_runStates;

    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    std::shared_ptr<IPlatformAPI> m_platform;
    std::string m_rxHandlerId;
    std::string m_signalHandlerId;
    std::unique_ptr<QTemporaryDir> m_moduleFolder;

    // Read by the received-frame handler on driver threads: replaced whole under the mutex.
    std::mutex m_feedsMutex;
    std::shared_ptr<const std::vector<std::shared_ptr<RunFeed>>> m_feeds;
    std::atomic<bool> m_drainPosted{false};
    std::mutex m_postMutex;
};

} // namespace Core::Scripting
