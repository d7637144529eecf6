#pragma once

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <string>

// Writes a crash report when the process dies: a one-line JSON report "<id>.json" and a text
// backtrace with the process's module map, "<id>.dmp", both in the crash folder and named after
// a report id drawn at installation. The next start finds the report and offers to send it.
//
// Caught: the fatal signals SIGSEGV, SIGBUS, SIGFPE and SIGILL (reported with the matching
// Windows exception code, the faulting module's file name and the offset in it; then the signal
// is raised again with its default action, so the process ends as it would have without the
// handler), std::terminate ("TERMINATE"), pure virtual calls ("PURECALL") and abort or SIGABRT
// ("ABORT"); the reason-text crashes end the process with exit code 3.
//
// Crash time: everything runs on the crashing thread with async-signal-safe calls, in the
// static buffers filled by install and fixed-size buffers on the stack; no heap, no lock, no
// logging. The first crash of the run writes; a thread that crashes while another one writes
// waits (the writer ends the process) and ends it with exit code 3 after 60 s at the latest. A
// writer that has not finished after 30 s is ended by an alarm signal. The signal handlers run
// on an alternate stack on the thread that installed them (a stack overflow there is still
// reported); other threads run them on their own stacks.
class CrashHandler {
public:
    CrashHandler() = delete;

    // Creates the crash folder with its parents, draws the report id from the system's random
    // source, prepares both file paths and installs the hooks. False, with nothing installed,
    // when the folder cannot be made, no random number can be drawn or a path would not fit in
    // PATH_MAX. Call once, early, on the main thread.
    static bool install(const std::string& crashFolder, const std::string& appVersion);

    // What the handler knows of one crash.
    struct CrashContext {
        int signal;                 // 0 for a reason-text crash
        const siginfo_t* signalInfo;
        const void* machineContext; // the signal handler's ucontext_t, or null
        std::uint32_t threadId;
        const char* reason;         // "TERMINATE", "PURECALL", "ABORT"; null for a fatal signal
    };

    // Writes the report of a crash with the given reason text and ends the process with exit
    // code 3.
    [[noreturn]] static void raiseAndTerminate(const char* reason);

    // The hooks.
    static void onUnhandledException(int signal, siginfo_t* info, void* machineContext);
    static void onAbortSignal(int signal, siginfo_t* info, void* machineContext);
    [[noreturn]] static void onTerminate();
    [[noreturn]] static void onPureCall();

    // Lets the first crashing thread write both files; any later one waits for the end.
    static void handleCrash(int signal, const siginfo_t* info, const void* machineContext, const char* reason);
    static int writeDumpAndReport(const CrashContext* context);
    static void writeJsonReport(const CrashContext* context);

    static bool isInstalled() noexcept;

private:
    static void writeDump(const CrashContext* context);

    static char reportId[33];
    static char appVersion[33];
    static char dumpPath[PATH_MAX];
    static char reportPath[PATH_MAX];
    static std::atomic<std::int32_t> crashing;
    static std::atomic<bool> installed;
};
