#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

// One QCoreApplication per test process, created on first use, for code that needs an event
// loop (queued calls, processes, local sockets) but no widgets.
inline QCoreApplication& coreApp()
{
    static int argc = 1;
    static char name[] = "tarvo_core_test";
    static char* argv[] = {name, nullptr};
    // A widget test has made its QApplication already: that one runs the events.
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds; false when it still does not after the limit.
inline bool processEventsUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    coreApp();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace TestSupport
