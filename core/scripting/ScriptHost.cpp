/*
 * Runs user scripts in a separate Python interpreter, each run linked to the host over its own
 * local socket. start queues launch, which writes the module into a private temporary folder,
 * opens a server with a random name and token, and starts the interpreter. The first connection to
 * show the token in a Hello becomes the run's link, and the server then closes. Frames and signals
 * from the event bus are filtered per run into RunFeed buffers under each feed's mutex, and
 * drainFeeds writes them to the sockets on the host's thread. Every way a run ends goes through
 * finishRun, while run states are kept under their own mutex so runState can be asked from any
 * thread.
 */
#include "core/scripting/ScriptHost.h"

#include "core/scripting/ScriptLink.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <unordered_set>
#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

// Q_INIT_RESOURCE declares the initialiser in the enclosing namespace, so it must run from a
// function at global scope.
static void registerScriptingResources()
{
    Q_INIT_RESOURCE(tarvo_scripting);
}

namespace Core::Scripting {

namespace {

// A script may start processes of its own. Each script leads a process group, so that ending
// the run ends everything it started; and the interpreter dies with the program, so that a
// script busy in a loop does not outlive a program that crashed.
class ScriptProcess : public QProcess {
public:
    using QProcess::QProcess;

    // Set from the started signal to the interpreter's process id, which is also its group id once
    // setupChildProcess has made it a group leader. It stays 0 until then, so endProcess does not
    // try to end a group that does not exist yet.
    qint64 groupId = 0;

protected:
    // Runs in the child between fork and the exec of the interpreter, so these calls act on the
    // interpreter's own process.
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        ::setpgid(0, 0);
#endif
#ifdef Q_OS_LINUX
        // Read before prctl: a different parent afterwards means the program ended in between, and
        // the death signal would then never come.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have died before the signal was asked for.
        if (::getppid() != parent)
            ::_exit(127);
#endif
    }
};

// Ends the process group a script's interpreter led, the interpreter included.
void endGroup(qint64 groupId)
{
#ifdef Q_OS_UNIX
    // The negative id sends the signal to the whole group. Ids 0 and 1 are excluded because kill
    // with 0 or -1 would reach the host's own group or every process it may signal.
    if (groupId > 1)
        ::kill(static_cast<pid_t>(-groupId), SIGKILL);
#else
    Q_UNUSED(groupId);
#endif
}

// Kills the group first when the process is a started ScriptProcess, then the interpreter itself
// through QProcess::kill. The second step also covers a process whose group id is not known yet.
void endProcess(QProcess* process)
{
    if (auto* script = dynamic_cast<ScriptProcess*>(process); script && script->groupId > 0)
        endGroup(script->groupId);
    process->kill();
}

// The module is built into the program's resources; writeModule copies it under kModuleFile into
// the run folder, where the bootstrap imports it.
const char* const kModuleResource = ":/scripting/vyre.py";
const char* const kModuleFile = "vyre.py";
// Runs in the interpreter before the script: puts the host's module folder first on the path
// (so no file beside the script can stand in for the module) and hands over to the module.
const char* const kBootstrap = "import sys; sys.path.insert(0, sys.argv.pop(1)); import vyre; vyre._main()";
// A partial line longer than 64 KiB (65536 bytes) is emitted unfinished by readOutput, so a script
// that never writes a newline cannot grow the buffer without bound.
constexpr int kOutputLineLimit = 64 * 1024;

// Draws each byte from the system generator and returns the bytes hex-encoded, so the result has
// twice as many characters as bytes. Thus 8 bytes give a 16-character server name and 32 give a
// 64-character token.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i) {
        raw[i] = static_cast<char>(random->bounded(256));
    }
    return raw.toHex();
}

// Takes as long for every wrong token of the right length.
bool sameToken(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Every byte pair is XORed into one accumulator, so the loop never stops at the first
    // mismatch. Any difference leaves a non-zero bit.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

void logWarning(int id, const QString& text)
{
    LogManager::getInstance().warning("[script] run " + std::to_string(id) + ": " + text.toStdString());
}

} // namespace

// Shared between offer, running on the bus's threads, which fills it, and drain, which empties it;
// every field but runId is used under mutex. The subscription fields decide what is kept, and
// pending holds encoded messages not yet written. socketBacklog mirrors the socket's unwritten
// bytes for the backlog limit, and dropped adds the messages refused here to those the script
// reports.
struct ScriptHost::RunFeed {
    explicit RunFeed(int id) : runId(id) {}

    const int runId;
    std::mutex mutex;
    bool allFrames = false;
    std::unordered_set<uint32_t> ids;
    bool allSignals = false;
    std::unordered_set<std::string> signalNames;
    QByteArray pending;
    qint64 socketBacklog = 0;
    uint64_t dropped = 0;
};

// One run's state, owned by m_runs. The QPointer members become null when their object is deleted,
// so a deleted process, socket, server or timer is seen as absent.
struct ScriptHost::ScriptRun {
    QString path;
    QString program;
    QPointer<QProcess> process;
    // The link, once a connection has shown the token.
    QPointer<QLocalSocket> socket;
    // Set by stop. It makes an end without forcedEnd count as Stopped and keeps a later
    // subscription from marking the run Running.
    bool stopRequested = false;
    // Set only when the stop deadline killed the process, so the run ends as Failed with the
    // deadline message.
    bool forcedEnd = false;
    // The script has been read (its first subscription came): the run is Running.
    bool loaded = false;

    // Exists only until a link is accepted; acceptLink deletes the server and sets this to null.
    QPointer<QLocalServer> server;
    // The 64 hex characters the script must send in its Hello; the interpreter gets them in
    // VYRE_TOKEN.
    QByteArray token;
    // One reader per connection, the link's included.
    std::unordered_map<QLocalSocket*, ScriptLink::MessageReader> readers;
    std::shared_ptr<RunFeed> feed;
    // Fires every second while the link is up, so dropped messages are reported as they happen
    // rather than only at the end.
    QPointer<QTimer> dropReportTimer;
    // Each stream's unfinished last line, kept between reads until its newline arrives.
    QByteArray outputRest;
    QByteArray errorRest;
    QSet<QString> refusedChannels;
    // Filled from the script's Error message; onProcessFinished prefers it to the exit code when
    // choosing the failure text.
    bool errorReported = false;
    QString errorMessage;
    int errorLine = 0;
};

// m_context falls back to the host itself, so requestStop always has a receiver. m_feeds starts as
// an empty list that offer and drainFeeds can walk before any run connects.
ScriptHost::ScriptHost(QObject* context, std::shared_ptr<Infrastructure::Events::EventBus> eventBus,
                       std::shared_ptr<IPlatformAPI> platform, QObject* parent)
    : QObject(parent), m_context(context ? context : this), m_eventBus(std::move(eventBus)),
      m_platform(std::move(platform)), m_feeds(std::make_shared<const std::vector<std::shared_ptr<RunFeed>>>())
{
    registerScriptingResources();
    // Registered by name so that State can travel through queued signal connections.
    qRegisterMetaType<Core::Scripting::ScriptHost::State>("Core::Scripting::ScriptHost::State");
    if (m_eventBus) {
        m_rxHandlerId = m_eventBus->generateHandlerId();
        // onRxFrame and onRxSignal touch only the feed list and the feeds, each under its own
        // mutex, so they may be called on a thread other than the host's.
        m_eventBus->subscribe<Hardware::RxFrameEvent>(
            m_rxHandlerId, [this](const Hardware::RxFrameEvent& event) { onRxFrame(event); });
        m_signalHandlerId = m_eventBus->generateHandlerId();
        m_eventBus->subscribe<Hardware::RxSignalEvent>(
            m_signalHandlerId, [this](const Hardware::RxSignalEvent& event) { onRxSignal(event); });
    }
}

// Unsubscribes first so no bus handler reaches a host being destroyed.
ScriptHost::~ScriptHost()
{
    if (m_eventBus) {
        m_eventBus->unsubscribe(m_rxHandlerId);
        m_eventBus->unsubscribe(m_signalHandlerId);
    }
    // Processes and sockets are children of the host; their last signals must not reach it.
    for (auto& entry : m_runs) {
        ScriptRun& run = entry.second;
        for (QObject* object : {static_cast<QObject*>(run.process.data()), static_cast<QObject*>(run.socket.data()),
                                static_cast<QObject*>(run.server.data())}) {
            if (object) {
                QObject::disconnect(object, nullptr, this, nullptr);
            }
        }
        // Waits up to one second for each still-running interpreter, so it has ended before its
        // QProcess is destroyed with the host.
        if (run.process && run.process->state() != QProcess::NotRunning) {
            endProcess(run.process);
            run.process->waitForFinished(1000);
        }
    }
    m_runs.clear();
}

// Returns a pointer into m_runs. Any call that can end a run makes the pointer stale, which is why
// callers look the run up again after emitting signals or handling messages.
ScriptHost::ScriptRun* ScriptHost::findRun(int id)
{
    const auto found = m_runs.find(id);
    return found == m_runs.end() ? nullptr : &found->second;
}

int ScriptHost::start(const QString& scriptPath)
{
    // Ids only grow, so a queued call or timer that outlives its run finds no entry instead of a
    // newer run.
    const int id = ++m_nextRunId;
    ScriptRun& run = m_runs[id];
    run.path = scriptPath;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Recorded at once so runState reports Starting even before the queued launch runs.
        m_runStates.insert(id, Starting);
    }
    // Later, so that the caller knows the id before the first state arrives.
    QMetaObject::invokeMethod(this, [this, id] { launch(id); }, Qt::QueuedConnection);
    return id;
}

void ScriptHost::launch(int id)
{
    ScriptRun* run = findRun(id);
    if (!run) {
        return;
    }
    // A stop that came before the queued launch ends the run without starting anything.
    if (run->stopRequested) {
        finishRun(id, Stopped, QString());
        return;
    }
    // stateChanged may be handled synchronously, so the run is looked up again in case that
    // handling removed it.
    setRunState(id, Starting, QString());
    if (!(run = findRun(id))) {
        return;
    }

    const QFileInfo script(run->path);
    if (!script.isFile()) {
        finishRun(id, Failed, tr("Script file not found: %1").arg(QDir::toNativeSeparators(run->path)));
        return;
    }
    run->program = pythonExecutable();
    const QString cannotStart = tr("Cannot start Python (%1). Check the Python interpreter setting.")
                                    .arg(run->program.isEmpty() ? QStringLiteral("python") : run->program);
    // A bare or relative name would be looked up in the search path or the working folder.
    if (run->program.isEmpty() || !QFileInfo(run->program).isAbsolute()) {
        logWarning(id, "no interpreter with an absolute path: \"" + run->program + "\"");
        finishRun(id, Failed, cannotStart);
        return;
    }
    QString moduleFolder;
    // writeModule also creates the private folder that openServer puts the socket in, so it must
    // come first.
    if (!writeModule(&moduleFolder) || !openServer(id, *run)) {
        finishRun(id, Failed, cannotStart);
        return;
    }

    auto* process = new ScriptProcess(this);
    run->process = process;
    // The pid is known only once the process has started; because setupChildProcess made the child
    // a group leader, the pid is also its group id.
    connect(process, &QProcess::started, process, [process] { process->groupId = process->processId(); });
    process->setProgram(run->program);
    // -u keeps output unbuffered, and -c runs kBootstrap. The bootstrap pops the module folder,
    // the first argument after -c, leaving the script's path as sys.argv[1] for the module.
    process->setArguments({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(kBootstrap), moduleFolder,
                           script.absoluteFilePath()});
    process->setWorkingDirectory(script.absolutePath());
    // A script that reads standard input gets end-of-file instead of waiting forever.
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The module finds the server name and the token through these variables, not through the
    // command line.
    environment.insert(QStringLiteral("VYRE_SERVER"), run->server->fullServerName());
    environment.insert(QStringLiteral("VYRE_TOKEN"), QString::fromLatin1(run->token));
    // Matches readOutput, which decodes both streams as UTF-8.
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);

    connect(process, &QProcess::readyReadStandardOutput, this, [this, id] { readOutput(id, false, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this, id] { readOutput(id, true, false); });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, id](int exitCode, QProcess::ExitStatus status) {
                onProcessFinished(id, exitCode, status == QProcess::CrashExit);
            });
    // Only FailedToStart ends the run here; a process that did start and then crashed is handled
    // through finished.
    connect(process, &QProcess::errorOccurred, this, [this, id, cannotStart](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        if (ScriptRun* failed = findRun(id)) {
            logWarning(id, "the interpreter did not start: " + (failed->process ? failed->process->errorString()
                                                                                : QString()));
        }
        finishRun(id, Failed, cannotStart);
    });
    LogManager::getInstance().info("[script] run " + std::to_string(id) + ": " + run->path.toStdString() +
                                   " with " + run->program.toStdString());
    process->start();
}

bool ScriptHost::writeModule(QString* folder)
{
    if (!m_moduleFolder) {
        // Created once per host and kept in m_moduleFolder. QTemporaryDir removes the folder and
        // its contents when it is destroyed with the host.
        auto created = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarvo-scripts-XXXXXX"));
        if (!created->isValid()) {
            LogManager::getInstance().error("[script] cannot create the scripting folder: " +
                                            created->errorString().toStdString());
            return false;
        }
        // Only the user may enter it: it holds the servers the script processes connect to.
        QFile::setPermissions(created->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_moduleFolder = std::move(created);
    }
    // Checked for every run, so a module changed or removed in the meantime is put right; written
    // beside and renamed over, because an interpreter started a moment ago may be reading it.
    QFile source(QString::fromLatin1(kModuleResource));
    if (!source.open(QIODevice::ReadOnly)) {
        LogManager::getInstance().error("[script] the vyre module is missing from the program's resources");
        return false;
    }
    const QByteArray text = source.readAll();
    const QString targetPath = m_moduleFolder->filePath(QString::fromLatin1(kModuleFile));
    QFile current(targetPath);
    // A file that cannot be read or differs from the resource is rewritten; an identical one is
    // left alone.
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != text) {
        QSaveFile target(targetPath);
        // A short write also counts as failure. QSaveFile replaces the target only on a successful
        // commit, so a failed write leaves the old file in place.
        if (!target.open(QIODevice::WriteOnly) || target.write(text) != text.size() || !target.commit()) {
            LogManager::getInstance().error("[script] cannot write " + targetPath.toStdString() + ": " +
                                            target.errorString().toStdString());
            return false;
        }
    }
    *folder = m_moduleFolder->path();
    return true;
}

bool ScriptHost::openServer(int id, ScriptRun& run)
{
    auto* server = new QLocalServer(this);
    // Only the current user may connect to the socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // At most 4 connections wait to be accepted; onNewConnection takes all waiting connections in
    // one pass.
    server->setMaxPendingConnections(4);
    // A 16-character random name inside the private folder, so every run has its own socket path.
    const QString name = m_moduleFolder->filePath(QString::fromLatin1(randomHex(8)));
    if (!server->listen(name)) {
        LogManager::getInstance().error("[script] run " + std::to_string(id) + ": cannot listen on " +
                                        name.toStdString() + ": " + server->errorString().toStdString());
        delete server;
        return false;
    }
    run.server = server;
    run.token = randomHex(32);
    connect(server, &QLocalServer::newConnection, this, [this, id] { onNewConnection(id); });
    return true;
}

void ScriptHost::onNewConnection(int id)
{
    ScriptRun* run = findRun(id);
    if (!run || !run->server) {
        return;
    }
    // Takes every pending connection. Once a link exists, each later one is refused at once.
    while (QLocalSocket* socket = run->server->nextPendingConnection()) {
        if (run->socket) {
            refuseConnection(id, socket, QStringLiteral("refused a second connection"));
            continue;
        }
        // Until the token is shown, a reader accepts only messages up to the handshake limit, so
        // an unknown client cannot make the host buffer a large message.
        run->readers.emplace(socket, ScriptLink::MessageReader(ScriptLink::kMaxHandshakeLength));
        connect(socket, &QLocalSocket::readyRead, this, [this, id, socket] { onSocketReadable(id, socket); });
        QPointer<QLocalSocket> guarded(socket);
        // A connection that has not become the link when the timer fires is refused. The QPointer
        // skips sockets that were already deleted.
        QTimer::singleShot(kHandshakeTimeoutMs, this, [this, id, guarded] {
            ScriptRun* current = findRun(id);
            if (guarded && current && current->socket != guarded) {
                refuseConnection(id, guarded, QStringLiteral("a connection did not show the token in time"));
            }
        });
        // Data that is already buffered is handled now rather than waiting for the next readyRead.
        if (socket->bytesAvailable() > 0) {
            onSocketReadable(id, socket);
        }
        // Reading may have accepted the link, which deletes the server, or ended the run; either
        // way no further connections are taken here.
        if (!(run = findRun(id)) || !run->server) {
            return;
        }
    }
}

// Drops the reader and the signal connections before aborting, so the abort's own signals do not
// come back into the host. The socket is deleted later because it may be the sender of the signal
// being handled.
void ScriptHost::refuseConnection(int id, QLocalSocket* socket, const QString& reason)
{
    logWarning(id, reason);
    if (ScriptRun* run = findRun(id)) {
        run->readers.erase(socket);
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void ScriptHost::onSocketReadable(int id, QLocalSocket* socket)
{
    ScriptRun* run = findRun(id);
    if (!run) {
        return;
    }
    auto reader = run->readers.find(socket);
    if (reader == run->readers.end()) {
        return;
    }
    reader->second.append(socket->readAll());
    uint8_t type = 0;
    QByteArray payload;
    for (;;) {
        // Checked again for each message, because a Hello accepted earlier in this loop turns the
        // same socket into the link for the messages after it.
        const bool isLink = run->socket == socket;
        const ScriptLink::MessageReader::Result result = reader->second.next(type, payload);
        if (result == ScriptLink::MessageReader::Result::NeedMore) {
            return;
        }
        if (result == ScriptLink::MessageReader::Result::Invalid) {
            const QString reason =
                QStringLiteral("a message length of %1 bytes is out of range").arg(reader->second.invalidLength());
            if (isLink) {
                closeLink(id, reason);
            } else {
                refuseConnection(id, socket, reason);
            }
            return;
        }
        // The link gets every message. Any other connection must open with a Hello whose payload
        // matches the token, and anything else refuses it.
        if (isLink) {
            handleMessage(id, type, payload);
        } else if (type == ScriptLink::Hello && sameToken(payload, run->token)) {
            acceptLink(id, socket);
        } else {
            refuseConnection(id, socket, QStringLiteral("refused a connection without the run's token"));
            return;
        }
        // A message may have closed the link or ended the run.
        if (!(run = findRun(id)) || run->socket != socket) {
            return;
        }
        // Handlers may erase entries from readers, this one included, so the iterator is fetched
        // again.
        reader = run->readers.find(socket);
        if (reader == run->readers.end()) {
            return;
        }
    }
}

void ScriptHost::acceptLink(int id, QLocalSocket* socket)
{
    ScriptRun* run = findRun(id);
    run->socket = socket;
    // From here on the link's larger message limit applies in place of the handshake limit.
    run->readers.at(socket).setMaxLength(ScriptLink::kMaxMessageLength);
    // One connection per run: nobody else can connect from now on, and connections that have
    // not shown the token go with the server.
    socket->setParent(this);
    // The link was reparented to the host just above because deleting the server deletes the
    // sockets it still owns. The other readers are dropped here, and their sockets go with the
    // server.
    for (auto it = run->readers.begin(); it != run->readers.end();) {
        if (it->first != socket) {
            QObject::disconnect(it->first, nullptr, this, nullptr);
            it = run->readers.erase(it);
        } else {
            ++it;
        }
    }
    run->server->close();
    QObject::disconnect(run->server, nullptr, this, nullptr);
    run->server->deleteLater();
    run->server = nullptr;

    // The feed is created only now, so nothing is buffered for a connection that never showed the
    // token.
    run->feed = std::make_shared<RunFeed>(id);
    std::shared_ptr<RunFeed> feed = run->feed;
    // Keeps the backlog figure current as the socket empties, so offer stops dropping once the
    // script catches up.
    connect(socket, &QLocalSocket::bytesWritten, this, [feed, socket] {
        std::lock_guard<std::mutex> lock(feed->mutex);
        feed->socketBacklog = socket->bytesToWrite();
    });
    // A link that drops stops receiving frames at once, before the end of the process is noticed.
    connect(socket, &QLocalSocket::disconnected, this, [this, feed] { removeFeed(feed); });
    addFeed(feed);

    // Parented to the process when there is one, so finishRun's deletion of the process also
    // deletes the timer.
    auto* timer = new QTimer(run->process ? static_cast<QObject*>(run->process) : this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this, id] { reportDropped(id); });
    timer->start();
    run->dropReportTimer = timer;

    QJsonObject welcome;
    welcome.insert(QStringLiteral("channels"), QJsonArray::fromStringList(channels()));
    socket->write(encodeMessage(ScriptLink::Welcome, QJsonDocument(welcome).toJson(QJsonDocument::Compact)));
    socket->flush();
}

void ScriptHost::handleMessage(int id, uint8_t type, const QByteArray& payload)
{
    switch (type) {
    case ScriptLink::Subscribe: {
        QString problem;
        std::optional<ScriptLink::Subscription> subscription = ScriptLink::decodeSubscribe(payload, problem);
        if (!subscription) {
            closeLink(id, problem);
            return;
        }
        ScriptRun* run = findRun(id);
        {
            // The whole subscription is replaced under the feed's lock, so a bus thread sees
            // either the old filter or the new one, never a mix.
            std::lock_guard<std::mutex> lock(run->feed->mutex);
            run->feed->allFrames = subscription->allFrames;
            run->feed->ids = std::move(subscription->ids);
            run->feed->allSignals = subscription->allSignals;
            run->feed->signalNames = std::move(subscription->signalNames);
        }
        // The module subscribes once the script has been read: from here on it runs.
        if (!run->loaded && !run->stopRequested) {
            run->loaded = true;
            setRunState(id, Running, QString());
        }
        return;
    }
    case ScriptLink::Send:
        handleSend(id, payload);
        return;
    case ScriptLink::Dropped: {
        // Exactly 8 bytes: a little-endian 64-bit count of messages the module discarded. It is
        // added to the host's own count and reported with it.
        if (payload.size() != 8) {
            closeLink(id, QStringLiteral("a malformed drop report"));
            return;
        }
        ScriptRun* run = findRun(id);
        std::lock_guard<std::mutex> lock(run->feed->mutex);
        run->feed->dropped += qFromLittleEndian<quint64>(payload.constData());
        return;
    }
    case ScriptLink::Error: {
        const std::optional<ScriptLink::ErrorReport> error = ScriptLink::decodeError(payload);
        if (!error) {
            closeLink(id, QStringLiteral("an error report that is not a JSON object"));
            return;
        }
        ScriptRun* run = findRun(id);
        run->errorReported = true;
        run->errorMessage = error->message;
        run->errorLine = error->line;
        Q_EMIT scriptError(id, run->errorMessage, run->errorLine, error->traceback);
        return;
    }
    default:
        closeLink(id, QStringLiteral("unknown message type %1").arg(type));
        return;
    }
}

void ScriptHost::handleSend(int id, const QByteArray& payload)
{
    const std::optional<ScriptLink::SendRequest> request = ScriptLink::decodeSend(payload);
    if (!request) {
        closeLink(id, QStringLiteral("a malformed send"));
        return;
    }
    // A send reaches the platform only on a channel currently offered to scripts. A refused or
    // failed send falls through to the notice below.
    const bool offered = channels().contains(request->channel);
    if (offered && m_platform &&
        m_platform->sendFrame(request->channel.toStdString(), request->id, request->data, request->extended)) {
        return;
    }
    // Said once per channel and run: a script sending at bus speed must not flood the console.
    ScriptRun* run = findRun(id);
    if (run->refusedChannels.contains(request->channel)) {
        return;
    }
    run->refusedChannels.insert(request->channel);
    // Level 2 is the level readOutput uses for standard error.
    Q_EMIT output(id, 2, tr("Cannot send on %1").arg(request->channel));
}

// Ends only the link: the process keeps running, and onProcessFinished still handles its exit. The
// feed leaves the list first, so bus threads stop filling it.
void ScriptHost::closeLink(int id, const QString& reason)
{
    ScriptRun* run = findRun(id);
    if (!run || !run->socket) {
        return;
    }
    logWarning(id, "link closed: " + reason);
    QLocalSocket* socket = run->socket;
    run->readers.erase(socket);
    if (run->feed) {
        removeFeed(run->feed);
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void ScriptHost::readOutput(int id, bool errorStream, bool flush)
{
    ScriptRun* run = findRun(id);
    if (!run || !run->process) {
        return;
    }
    QByteArray& rest = errorStream ? run->errorRest : run->outputRest;
    rest += errorStream ? run->process->readAllStandardError() : run->process->readAllStandardOutput();
    QStringList lines;
    int begin = 0;
    // Each complete line is cut at its newline, and a carriage return just before the newline is
    // dropped. For example, "a\r\nb" gives the line "a" and leaves "b" in rest.
    for (int end; (end = rest.indexOf('\n', begin)) >= 0; begin = end + 1) {
        int length = end - begin;
        if (length > 0 && rest.at(end - 1) == '\r') {
            --length;
        }
        lines << QString::fromUtf8(rest.constData() + begin, length);
    }
    rest.remove(0, begin);
    // A line without its end yet is kept, unless it grows beyond reason or the process ended.
    if (!rest.isEmpty() && (flush || rest.size() > kOutputLineLimit)) {
        lines << QString::fromUtf8(rest);
        rest.clear();
    }
    // Level 0 for standard output, level 2 for standard error.
    const int level = errorStream ? 2 : 0;
    for (const QString& line : lines) {
        Q_EMIT output(id, level, line);
    }
}

void ScriptHost::onProcessFinished(int id, int exitCode, bool crashed)
{
    // What the script started ends with it.
    if (ScriptRun* ended = findRun(id); ended && ended->process) {
        if (auto* script = dynamic_cast<ScriptProcess*>(ended->process.data()))
            endGroup(script->groupId);
    }
    // The flush flag makes the last line of each stream appear even without a final newline.
    readOutput(id, false, true);
    readOutput(id, true, true);
    // What the script said last (its error report) may still wait in the link when the
    // process's end is noticed first.
    if (ScriptRun* ending = findRun(id); ending && ending->socket) {
        QPointer<QLocalSocket> socket = ending->socket;
        // Polls without waiting until nothing more is ready, pulling what is already in the socket
        // into its buffer before the reader runs.
        while (socket && socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(0)) {
        }
        if (socket) {
            onSocketReadable(id, socket);
        }
    }
    ScriptRun* run = findRun(id);
    if (!run) {
        return;
    }
    // The first matching case wins: a forced end, then a requested stop, then the script's error
    // report, then a crash, then the exit code. For example, a stopped script that exits with code
    // 1 still ends as Stopped.
    if (run->forcedEnd) {
        finishRun(id, Failed, tr("Did not stop within 3 s (possibly a loop in on_stop); ended forcibly"));
    } else if (run->stopRequested) {
        finishRun(id, Stopped, QString());
    } else if (run->errorReported) {
        finishRun(id, Failed,
                  run->errorLine >= 1 ? tr("Line %1: %2").arg(run->errorLine).arg(run->errorMessage) : run->errorMessage);
    } else if (crashed) {
        finishRun(id, Failed, tr("Script process crashed"));
    } else if (exitCode != 0) {
        finishRun(id, Failed, tr("Script process exited with code %1").arg(exitCode));
    } else {
        finishRun(id, Stopped, QString());
    }
}

// Takes the count out under the feed's lock and leaves zero behind, so each dropped message is
// reported once.
void ScriptHost::reportDropped(int id)
{
    ScriptRun* run = findRun(id);
    if (!run || !run->feed) {
        return;
    }
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(run->feed->mutex);
        std::swap(dropped, run->feed->dropped);
    }
    if (dropped > 0) {
        Q_EMIT framesDropped(id, dropped);
    }
}

void ScriptHost::finishRun(int id, State state, const QString& detail)
{
    if (!findRun(id)) {
        return;
    }
    // Called while the run still exists, so the last drops reach framesDropped before the final
    // state.
    reportDropped(id);
    // framesDropped may be handled synchronously and end the run, so the entry is looked up again.
    const auto found = m_runs.find(id);
    if (found == m_runs.end()) {
        return;
    }
    // Moved out and erased before anything is deleted or emitted, so any re-entry finds no run and
    // does nothing.
    ScriptRun run = std::move(found->second);
    m_runs.erase(found);
    if (run.feed) {
        removeFeed(run.feed);
    }
    for (QObject* object : {static_cast<QObject*>(run.process.data()), static_cast<QObject*>(run.socket.data()),
                            static_cast<QObject*>(run.server.data())}) {
        if (object) {
            QObject::disconnect(object, nullptr, this, nullptr);
            // Deleted later because one of these objects may be the sender of the signal that led
            // here.
            object->deleteLater();
        }
    }
    // Connections that never showed the token are aborted; the link was already handled above.
    for (auto& reader : run.readers) {
        if (reader.first != run.socket) {
            reader.first->abort();
        }
    }
    LogManager::getInstance().info("[script] run " + std::to_string(id) + " ended: " +
                                   (state == Stopped ? std::string("stopped") : "failed: " + detail.toStdString()));
    // Comes last, so a receiver of stateChanged sees the run already gone.
    setRunState(id, state, detail);
}

// Stored before the signal, so a receiver that calls runState gets the new state.
void ScriptHost::setRunState(int id, State state, const QString& detail)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_runStates.insert(id, state);
    }
    Q_EMIT stateChanged(id, state, detail);
}

ScriptHost::State ScriptHost::runState(int id) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // An id that was never started reads as Stopped.
    return m_runStates.value(id, Stopped);
}

// Only posts stop to m_context's thread, so it may be called from any thread. The QPointer drops
// the call if the host is gone by then.
void ScriptHost::requestStop(int id)
{
    QPointer<ScriptHost> host(this);
    QMetaObject::invokeMethod(
        m_context ? m_context.data() : this,
        [host, id] {
            if (host) {
                host->stop(id);
            }
        },
        Qt::QueuedConnection);
}

void ScriptHost::stop(int id)
{
    ScriptRun* run = findRun(id);
    // A second stop does nothing.
    if (!run || run->stopRequested) {
        return;
    }
    run->stopRequested = true;
    setRunState(id, Stopping, QString());
    if (!(run = findRun(id))) {
        return;
    }
    // With a live link the script is asked to stop and given kStopDeadlineMs. Without a link the
    // script cannot be asked, so the process is ended at once.
    if (run->socket && run->socket->state() == QLocalSocket::ConnectedState) {
        // A stopping script gets no more frames; the stop message goes behind those already
        // written, which the module reads past.
        if (run->feed) {
            removeFeed(run->feed);
            std::lock_guard<std::mutex> lock(run->feed->mutex);
            run->feed->pending.clear();
        }
        run->socket->write(encodeMessage(ScriptLink::Stop, QByteArray()));
        run->socket->flush();
        QProcess* process = run->process;
        if (!process) {
            return;
        }
        QPointer<ScriptHost> host(this);
        // Bound to the process: the deadline goes with it. A coarse timer may fire 5 % early.
        QTimer::singleShot(kStopDeadlineMs, Qt::PreciseTimer, process, [host, id, process] {
            // The host needs the QPointer check; the process does not, because the timer is bound
            // to it and goes with it.
            if (!host || process->state() == QProcess::NotRunning) {
                return;
            }
            if (ScriptRun* late = host->findRun(id)) {
                // Marks the end as forced, so onProcessFinished reports the deadline instead of an
                // exit code.
                late->forcedEnd = true;
            }
            endProcess(process);
        });
        return;
    }
    if (run->process && run->process->state() != QProcess::NotRunning) {
        endProcess(run->process);
    }
}

// Tries the configured path first, then the interpreter shipped beside the program, then python3
// or python on PATH. An empty result makes launch fail.
QString ScriptHost::pythonExecutable() const
{
    {
        std::lock_guard<std::mutex> lock(m_configMutex);
        if (!m_configuredPython.isEmpty()) {
            return m_configuredPython;
        }
    }
    const QString bundled = appPythonPath();
    if (!bundled.isEmpty()) {
        return bundled;
    }
    return findPythonOnPath(qEnvironmentVariable("PATH"));
}

void ScriptHost::setConfiguredPython(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    m_configuredPython = path;
}

QString ScriptHost::configuredPython() const
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return m_configuredPython;
}

void ScriptHost::setChannels(const QStringList& channels)
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    m_channels = channels;
}

QStringList ScriptHost::channels() const
{
    std::lock_guard<std::mutex> lock(m_configMutex);
    return m_channels;
}

template <typename Wants, typename Encode>
void ScriptHost::offer(Wants wants, Encode encode)
{
    // Copies the list pointer under m_feedsMutex and walks that snapshot without the lock. addFeed
    // and removeFeed replace the list rather than change it, so they never wait for a delivery.
    std::shared_ptr<const std::vector<std::shared_ptr<RunFeed>>> feeds;
    {
        std::lock_guard<std::mutex> lock(m_feedsMutex);
        feeds = m_feeds;
    }
    QByteArray message;
    bool appended = false;
    for (const std::shared_ptr<RunFeed>& feed : *feeds) {
        std::lock_guard<std::mutex> lock(feed->mutex);
        if (!wants(*feed)) {
            continue;
        }
        // Encoded at most once per event and only when some feed wants it; every feed that wants
        // it gets the same bytes.
        if (message.isEmpty()) {
            encode(message);
        }
        // The limit counts bytes still buffered here plus those the socket has not yet written. A
        // message that would exceed kMaxFrameBacklogBytes is counted as dropped, never split.
        if (feed->pending.size() + feed->socketBacklog + message.size() > kMaxFrameBacklogBytes) {
            ++feed->dropped;
            continue;
        }
        feed->pending.append(message);
        appended = true;
    }
    // One queued call at a time for all runs.
    if (appended && !m_drainPosted.exchange(true)) {
        // The event queue hands the call over under Qt's own lock. This one makes the hand-over
        // visible to ThreadSanitizer too (Qt is not built for it): the call is made on this
        // thread and freed on the host's thread, which takes the lock before it runs.
        std::lock_guard<std::mutex> lock(m_postMutex);
        // exchange returns the old flag, so only the caller that turned it from false to true
        // posts drainFeeds. Because the call is by name, drainFeeds must stay known to Qt's
        // meta-object system.
        QMetaObject::invokeMethod(this, "drainFeeds", Qt::QueuedConnection);
    }
}

void ScriptHost::onRxFrame(const Hardware::RxFrameEvent& event)
{
    const Drivers::BaseMessage* frame = event.message.get();
    // Scripts see what the bus brought, not the echoes of what was sent.
    if (!frame || frame->isTx) {
        return;
    }
    // The encoder captures the event by reference; offer calls it before returning, while the
    // event is still alive.
    offer([frame](const RunFeed& feed) { return feed.allFrames || feed.ids.count(frame->id) != 0; },
          [&event, frame](QByteArray& out) { ScriptLink::appendFrameMessage(out, event.bus, *frame); });
}

void ScriptHost::onRxSignal(const Hardware::RxSignalEvent& event)
{
    offer([&event](const RunFeed& feed) { return feed.allSignals || feed.signalNames.count(event.signalName) != 0; },
          [&event](QByteArray& out) { ScriptLink::appendSignalMessage(out, event); });
}

void ScriptHost::drainFeeds()
{
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
    }
    // Cleared before the feeds are emptied: a frame appended meanwhile posts the next call.
    m_drainPosted.store(false);
    std::shared_ptr<const std::vector<std::shared_ptr<RunFeed>>> feeds;
    {
        std::lock_guard<std::mutex> lock(m_feedsMutex);
        feeds = m_feeds;
    }
    for (const std::shared_ptr<RunFeed>& feed : *feeds) {
        drain(feed);
    }
}

void ScriptHost::drain(const std::shared_ptr<RunFeed>& feed)
{
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> lock(feed->mutex);
        // Takes the whole buffer in one swap, so the socket write below happens outside the feed's
        // lock.
        bytes.swap(feed->pending);
    }
    if (bytes.isEmpty()) {
        return;
    }
    ScriptRun* run = findRun(feed->runId);
    // Bytes for a run without a connected link are discarded.
    if (!run || !run->socket || run->socket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    run->socket->write(bytes);
    std::lock_guard<std::mutex> lock(feed->mutex);
    // Updated after the write so the next offer measures what the socket still holds.
    feed->socketBacklog = run->socket->bytesToWrite();
}

void ScriptHost::addFeed(const std::shared_ptr<RunFeed>& feed)
{
    std::lock_guard<std::mutex> lock(m_feedsMutex);
    // Builds a new list and swaps it in. Threads still holding the old snapshot keep it alive
    // until they finish with it.
    auto updated = std::make_shared<std::vector<std::shared_ptr<RunFeed>>>(*m_feeds);
    updated->push_back(feed);
    m_feeds = std::move(updated);
}

void ScriptHost::removeFeed(const std::shared_ptr<RunFeed>& feed)
{
    std::lock_guard<std::mutex> lock(m_feedsMutex);
    auto updated = std::make_shared<std::vector<std::shared_ptr<RunFeed>>>();
    for (const std::shared_ptr<RunFeed>& current : *m_feeds) {
        if (current != feed) {
            updated->push_back(current);
        }
    }
    m_feeds = std::move(updated);
}

QByteArray ScriptHost::encodeMessage(uint8_t type, const QByteArray& payload)
{
    return ScriptLink::encode(type, payload);
}

QString ScriptHost::appPythonDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("python"));
}

QString ScriptHost::appPythonPath()
{
    return appPythonPathFor(QSysInfo::currentCpuArchitecture(), appPythonDir());
}

QString ScriptHost::appPythonPathFor(const QString& cpuArchitecture, const QString& pythonDir)
{
    // Only an x86_64 machine uses the shipped interpreter, found as python.exe in the given
    // folder. Any other architecture, or a missing file, gives an empty string.
    if (cpuArchitecture != QLatin1String("x86_64")) {
        return QString();
    }
    const QFileInfo python(QDir(pythonDir).filePath(QStringLiteral("python.exe")));
    return python.isFile() ? python.absoluteFilePath() : QString();
}

bool ScriptHost::isAppPython(const QString& path)
{
    const QString bundled = appPythonPath();
    if (bundled.isEmpty() || path.isEmpty()) {
        return false;
    }
    // Both paths are made absolute and compared ignoring case, so differing spellings of the same
    // absolute path match.
    return QFileInfo(bundled).absoluteFilePath().compare(QFileInfo(path).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

bool ScriptHost::isProtectedModule(const QString& name)
{
    // A fixed set of names, matched exactly and case-sensitively.
    static const QSet<QString> protectedModules = {
        QStringLiteral("vyre"),     QStringLiteral("tkinter"),   QStringLiteral("turtle"),
        QStringLiteral("idlelib"), QStringLiteral("ensurepip"), QStringLiteral("venv"),
    };
    return protectedModules.contains(name);
}

QString ScriptHost::missingModule(const QString& errorText)
{
    // Captures the module name from Python's import error text. For example, "No module named
    // 'cv2'" gives cv2, and for 'a.b' only a is captured, since the dot is not in the character
    // class.
    static const QRegularExpression pattern(QStringLiteral("No module named '([A-Za-z_][A-Za-z0-9_]*)"));
    const QRegularExpressionMatch match = pattern.match(errorText);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString ScriptHost::packageForModule(const QString& module)
{
    static const QHash<QString, QString> packages = {
        {QStringLiteral("cv2"), QStringLiteral("opencv-python")},
        {QStringLiteral("PIL"), QStringLiteral("pillow")},
        {QStringLiteral("yaml"), QStringLiteral("pyyaml")},
        {QStringLiteral("serial"), QStringLiteral("pyserial")},
        {QStringLiteral("usb"), QStringLiteral("pyusb")},
        {QStringLiteral("can"), QStringLiteral("python-can")},
        {QStringLiteral("sklearn"), QStringLiteral("scikit-learn")},
        {QStringLiteral("skimage"), QStringLiteral("scikit-image")},
        {QStringLiteral("Crypto"), QStringLiteral("pycryptodome")},
        {QStringLiteral("dateutil"), QStringLiteral("python-dateutil")},
        {QStringLiteral("docx"), QStringLiteral("python-docx")},
        {QStringLiteral("pptx"), QStringLiteral("python-pptx")},
        {QStringLiteral("bs4"), QStringLiteral("beautifulsoup4")},
        {QStringLiteral("win32api"), QStringLiteral("pywin32")},
        {QStringLiteral("win32com"), QStringLiteral("pywin32")},
        {QStringLiteral("pythoncom"), QStringLiteral("pywin32")},
        {QStringLiteral("visa"), QStringLiteral("pyvisa")},
    };
    // A module without an entry maps to its own name, so numpy gives numpy while cv2 gives
    // opencv-python.
    return packages.value(module, module);
}

QString ScriptHost::appPipWheel()
{
    return pipWheelIn(appPythonDir());
}

QString ScriptHost::pipWheelIn(const QString& directory)
{
    const QFileInfoList wheels =
        QDir(directory).entryInfoList({QStringLiteral("pip-*.whl")}, QDir::Files, QDir::Name);
    // Of the files sorted by name, the one that sorts last is returned; no match gives an empty
    // string.
    return wheels.isEmpty() ? QString() : wheels.last().absoluteFilePath();
}

QString ScriptHost::findPythonOnPath(const QString& pathList)
{
    QStringList folders;
    // Relative PATH entries are left out, so an interpreter is never found relative to the working
    // folder. Empty entries are skipped too.
    for (const QString& entry : pathList.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry)) {
            folders << entry;
        }
    }
    if (folders.isEmpty()) {
        return QString();
    }
    // python3 first: where both exist, "python" may still be a Python 2.
    for (const QString& name : {QStringLiteral("python3"), QStringLiteral("python")}) {
        // The result is made absolute, which launch requires before starting an interpreter.
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty()) {
            return QFileInfo(found).absoluteFilePath();
        }
    }
    return QString();
}

} // namespace Core::Scripting
