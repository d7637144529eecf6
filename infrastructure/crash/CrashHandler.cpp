#include "infrastructure/crash/CrashHandler.h"

#include "infrastructure/crash/CrashReportText.h"
#include "infrastructure/crash/ProcessMaps.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

using namespace Infrastructure::Crash;

char CrashHandler::reportId[33] = {};
char CrashHandler::appVersion[33] = {};
char CrashHandler::dumpPath[PATH_MAX] = {};
char CrashHandler::reportPath[PATH_MAX] = {};
std::atomic<std::int32_t> CrashHandler::crashing{0};
std::atomic<bool> CrashHandler::installed{false};

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kReasonExitCode = 3;
constexpr unsigned kWriterTimeLimitSeconds = 30;
constexpr long kSecondCrashWaitMilliseconds = 60000;
// The module map copied into the dump stays small enough to be uploaded with the report.
constexpr std::size_t kMaxMapsBytes = 1024 * 1024;

// The signal handlers' stack on the installing thread, so that a stack overflow there still
// gets its report. Static, so that nothing is allocated for it.
alignas(16) char alternateStack[128 * 1024];

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the crash flag is set from signal handlers");

bool drawRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t drawn = 0;
    while (drawn < size) {
        const ssize_t got = ::getrandom(bytes + drawn, size - drawn, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        drawn += static_cast<std::size_t>(got);
    }
    return true;
}

void installAlternateStack()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return; // the thread has one already (a sanitizer's, for instance)
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

// Every thread started after installation gets an alternate stack of its own, so that a stack
// overflow on a receive thread, a worker or a device library's callback thread is reported too:
// thread creation goes through the pthread_create below, which wraps the thread's routine.
std::atomic<bool> threadStacksWanted{false};

// Mapped when the thread starts and unmapped when its routine returns or it exits.
class ThreadAlternateStack {
public:
    ThreadAlternateStack()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
            return; // the thread has one already
        void* memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kSize);
            return;
        }
        m_memory = memory;
    }
    ~ThreadAlternateStack()
    {
        if (m_memory == nullptr)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, kSize);
    }
    ThreadAlternateStack(const ThreadAlternateStack&) = delete;
    ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;

private:
    static constexpr std::size_t kSize = sizeof alternateStack;
    void* m_memory = nullptr;
};

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* startWithAlternateStack(void* raw)
{
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    const ThreadAlternateStack stack;
    return start.routine(start.argument);
}

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateThread systemCreateThread()
{
    static const CreateThread create = reinterpret_cast<CreateThread>(::dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}

void setSignalAction(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(signal, &action, nullptr);
}

void setDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

std::uint32_t currentThreadId()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

std::uintptr_t instructionPointer(const void* machineContext)
{
    if (machineContext == nullptr)
        return 0;
    const auto* context = static_cast<const ucontext_t*>(machineContext);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#elif defined(__arm__)
    return static_cast<std::uintptr_t>(context->uc_mcontext.arm_pc);
#else
    (void)context;
    return 0;
#endif
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeText(int fd, const FixedText& text)
{
    return writeAll(fd, text.c_str(), text.size());
}

int createCrashFile(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void appendSigned(FixedText& text, long long value)
{
    if (value < 0)
        text.append("-").appendDecimal(static_cast<std::uint64_t>(-(value + 1)) + 1);
    else
        text.appendDecimal(static_cast<std::uint64_t>(value));
}

// Copies the module map into the dump, so that the backtrace's addresses can be resolved
// against the files that were loaded.
bool copyModuleMap(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return true;
    char chunk[4096];
    std::size_t copied = 0;
    bool ok = true;
    while (ok && copied < kMaxMapsBytes) {
        const ssize_t got = ::read(maps, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ok = writeAll(fd, chunk, static_cast<std::size_t>(got));
        copied += static_cast<std::size_t>(got);
    }
    ::close(maps);
    return ok;
}

void sleepMilliseconds(long milliseconds)
{
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace

bool CrashHandler::install(const std::string& crashFolder, const std::string& version)
{
    namespace fs = std::filesystem;
    if (crashFolder.empty())
        return false;
    std::error_code error;
    fs::create_directories(crashFolder, error);
    if (error || !fs::is_directory(crashFolder, error))
        return false;
    // Absolute, so that a later change of the working folder cannot move the reports.
    std::string base = fs::absolute(crashFolder, error).string();
    if (error)
        return false;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();

    std::uint32_t numbers[4];
    if (!drawRandom(numbers, sizeof numbers))
        return false;
    char id[33];
    FixedText idText(id, sizeof id);
    for (const std::uint32_t number : numbers)
        idText.appendHex(number, 8);

    base += '/';
    base += id;
    // Room for ".json" and the terminating zero, with one character to spare.
    if (base.size() + 6 >= PATH_MAX)
        return false;

    std::memcpy(reportId, id, sizeof reportId);
    copyJsonSafeText(version.data(), version.size(), appVersion, sizeof appVersion - 1);
    std::memcpy(dumpPath, base.data(), base.size());
    std::memcpy(dumpPath + base.size(), ".dmp", 5);
    std::memcpy(reportPath, base.data(), base.size());
    std::memcpy(reportPath + base.size(), ".json", 6);

    // The first backtrace loads the unwinder, which allocates; at crash time it must not.
    void* frame[1];
    ::backtrace(frame, 1);
    installAlternateStack();
    systemCreateThread(); // looked up now, not first on some thread at an awkward moment
    threadStacksWanted.store(true);

    for (const int signal : kFatalSignals)
        setSignalAction(signal, onUnhandledException);
    std::set_terminate(onTerminate);
    installed.store(true);
    setSignalAction(SIGABRT, onAbortSignal);
    return true;
}

bool CrashHandler::isInstalled() noexcept
{
    return installed.load();
}

void CrashHandler::raiseAndTerminate(const char* reason)
{
    handleCrash(0, nullptr, nullptr, reason);
    ::_exit(kReasonExitCode);
}

void CrashHandler::onUnhandledException(int signal, siginfo_t* info, void* machineContext)
{
    handleCrash(signal, info, machineContext, nullptr);
    // Ends the process as the signal would have without the handler. The raised signal stays
    // pending while this handler runs and is delivered with the default action on return (a
    // fault would also recur; a signal sent by another process would not).
    setDefaultAction(signal);
    ::raise(signal);
}

void CrashHandler::onAbortSignal(int, siginfo_t*, void*)
{
    raiseAndTerminate("ABORT");
}

void CrashHandler::onTerminate()
{
    raiseAndTerminate("TERMINATE");
}

void CrashHandler::onPureCall()
{
    raiseAndTerminate("PURECALL");
}

void CrashHandler::handleCrash(int signal, const siginfo_t* info, const void* machineContext, const char* reason)
{
    if (crashing.exchange(1) != 0) {
        // Another thread is writing (or this thread crashed while writing): the writer ends
        // the process; end it here should it not.
        sleepMilliseconds(kSecondCrashWaitMilliseconds);
        ::_exit(kReasonExitCode);
    }
    // A writer stuck for good (a lock held by a thread that died with the process) must not
    // keep a dead process alive.
    setDefaultAction(SIGALRM);
    ::alarm(kWriterTimeLimitSeconds);

    const CrashContext context{signal, info, machineContext, currentThreadId(), reason};
    writeDumpAndReport(&context);
}

int CrashHandler::writeDumpAndReport(const CrashContext* context)
{
    // The report first: it is what the next start looks for, and it must not wait for the
    // backtrace, the one step that may take long.
    writeJsonReport(context);
    writeDump(context);
    return 0;
}

void CrashHandler::writeJsonReport(const CrashContext* context)
{
    char code[24];
    char module[128] = "unknown";
    std::uint64_t offset = 0;
    if (context->reason != nullptr) {
        copyJsonSafeText(context->reason, std::strlen(context->reason), code, sizeof code - 1);
    } else {
        const int signalCode = context->signalInfo != nullptr ? context->signalInfo->si_code : 0;
        FixedText codeText(code, sizeof code);
        codeText.appendHex(exceptionCodeForSignal(context->signal, signalCode), 8, true);
        const std::uintptr_t address = instructionPointer(context->machineContext);
        const int maps = address != 0 ? ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC) : -1;
        if (maps >= 0) {
            const FaultModule fault = findFaultModule(maps, address);
            ::close(maps);
            if (fault.found) {
                offset = address - fault.base;
                if (fault.named)
                    std::memcpy(module, fault.name, sizeof module);
            }
        }
    }

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t milliseconds = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const CrashReportFields fields{reportId, appVersion, code, module, offset, utcFromUnixMilliseconds(milliseconds)};
    char line[kMaxReportLineBytes + 1];
    const std::size_t length = formatReportLine(fields, line, sizeof line);
    if (length == 0)
        return;
    const int fd = createCrashFile(reportPath);
    if (fd < 0)
        return;
    writeAll(fd, line, length);
    ::close(fd);
}

void CrashHandler::writeDump(const CrashContext* context)
{
    const int fd = createCrashFile(dumpPath);
    if (fd < 0)
        return;
    char buffer[512];
    FixedText header(buffer, sizeof buffer);
    header.append("Tarvo Studio crash report ").append(reportId).append("\nVersion: ").append(appVersion)
        .append("\nThread: ").appendDecimal(context->threadId).append("\n");
    if (context->reason != nullptr) {
        header.append("Reason: ").append(context->reason).append("\n");
    } else {
        header.append("Signal: ").append(signalName(context->signal)).append(" (").appendDecimal(
            static_cast<std::uint64_t>(context->signal)).append("), code ");
        appendSigned(header, context->signalInfo != nullptr ? context->signalInfo->si_code : 0);
        const auto faultAddress = context->signalInfo != nullptr
            ? reinterpret_cast<std::uintptr_t>(context->signalInfo->si_addr) : 0;
        header.append("\nFault address: 0x").appendHex(faultAddress)
            .append("\nInstruction: 0x").appendHex(instructionPointer(context->machineContext)).append("\n");
    }
    header.append("\nBacktrace:\n");
    bool ok = writeText(fd, header);

    void* frames[128];
    const int count = ::backtrace(frames, static_cast<int>(sizeof frames / sizeof frames[0]));
    ::backtrace_symbols_fd(frames, count, fd);

    static constexpr char kModules[] = "\nModules:\n";
    ok = ok && writeAll(fd, kModules, sizeof kModules - 1) && copyModuleMap(fd);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(dumpPath);
}

// Replaces the C++ runtime's own routine (the executable's definition wins over the shared
// library's), so that a pure virtual call anywhere in the process reaches the crash handler.
extern "C" [[noreturn]] void __cxa_pure_virtual() noexcept
{
    if (CrashHandler::isInstalled())
        CrashHandler::onPureCall();
    static constexpr char kMessage[] = "pure virtual method called\n";
    writeAll(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::terminate();
}

// Threads of this process, ours and those of the libraries it loads, start here once the handler
// is installed: their routine runs with an alternate signal stack.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                    void* (*routine)(void*), void* argument)
{
    const CreateThread create = systemCreateThread();
    if (create == nullptr)
        return EAGAIN;
    if (!threadStacksWanted.load(std::memory_order_relaxed))
        return create(thread, attributes, routine, argument);
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (start == nullptr)
        return create(thread, attributes, routine, argument);
    const int result = create(thread, attributes, startWithAlternateStack, start);
    if (result != 0)
        delete start;
    return result;
}
