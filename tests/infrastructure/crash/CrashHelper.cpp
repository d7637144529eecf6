// Installs the crash handler and then crashes the way its third argument names, so that the
// tests can watch a real crash from outside: tarvo_crash_helper FOLDER VERSION MODE.
#include "infrastructure/crash/CrashHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace PureCall {

// While Base is being built its vtable is Base's, whose slot for pure() is the runtime's
// pure-call routine. The call goes through a pointer the compiler cannot see through, and the
// classes have external linkage, so the compiler cannot rule out other overriders either.
struct Base {
    Base()
    {
        Base* volatile self = this;
        self->pure();
    }
    virtual ~Base() = default;
    virtual void pure() = 0;
};

struct Derived : Base {
    void pure() override {}
};

} // namespace PureCall

namespace {

__attribute__((noinline)) void writeToAddressZero()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) void crashInLibrary()
{
    const char* volatile text = reinterpret_cast<const char*>(16);
    std::printf("%zu\n", std::strlen(text));
}

__attribute__((noinline)) int divideByZero()
{
    volatile int dividend = 1;
    volatile int divisor = 0;
    return dividend / divisor;
}

__attribute__((noinline)) void readBeyondFile()
{
    const int fd = memfd_create("empty", 0);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    std::printf("%d\n", page[0]);
}

volatile bool keepRecursing = true;

__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!keepRecursing)
        return frame[0];
    return recurseForever(depth + 1) + frame[0];
}

// Both threads fault at the same moment.
void crashTwoThreadsAtOnce()
{
    std::atomic<int> ready{0};
    auto crash = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        writeToAddressZero();
    };
    std::thread first(crash);
    std::thread second(crash);
    first.join();
    second.join();
}

// Where the faulting function begins inside its module, for the test to compare the
// reported offset with.
void printFunctionOffset()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&writeToAddressZero), &info) != 0) {
        std::printf("function-offset %lx\n",
                    static_cast<unsigned long>(reinterpret_cast<char*>(&writeToAddressZero)
                                               - static_cast<char*>(info.dli_fbase)));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER VERSION MODE\n", argv[0]);
        return 2;
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    const std::string mode = argv[3];
    if (!CrashHandler::install(argv[1], argv[2]))
        return mode == "install" ? 1 : 2;
    if (mode == "install")
        return 0;
    if (mode == "segv") {
        printFunctionOffset();
        writeToAddressZero();
    } else if (mode == "segv-library") {
        crashInLibrary();
    } else if (mode == "fpe") {
        return divideByZero();
    } else if (mode == "ill") {
        __builtin_trap();
    } else if (mode == "bus") {
        readBeyondFile();
    } else if (mode == "stack-overflow") {
        return recurseForever(0);
    } else if (mode == "stack-overflow-thread") {
        // A worker thread's stack, not the installing thread's.
        int result = 0;
        std::thread worker([&result] { result = recurseForever(0); });
        worker.join();
        return result;
    } else if (mode == "two-threads") {
        crashTwoThreadsAtOnce();
    } else if (mode == "terminate") {
        std::terminate();
    } else if (mode == "uncaught") {
        throw std::runtime_error("nobody catches this");
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "purecall") {
        PureCall::Derived derived;
    }
    return 2;
}
