#pragma once

// Pages that listen on the event bus, made and destroyed while a thread keeps publishing: a
// delivery that reaches a freed page crashes here or shows under the sanitizers.

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace TestSupport {

// `publishOnce` runs in a tight loop on a thread of its own; each round makes a page with
// `makePage` (which subscribes it), lets some events reach it, handles the queued ones and
// destroys it.
template <typename MakePage>
void churnPagesWhilePublishing(const std::function<void()>& publishOnce, MakePage makePage, int rounds = 30)
{
    std::atomic<bool> stop{false};
    std::atomic<long> published{0};
    std::thread publisher([&] {
        while (!stop.load()) {
            publishOnce();
            published.fetch_add(1);
        }
    });
    for (int round = 0; round < rounds; ++round) {
        auto page = makePage();
        const long before = published.load();
        while (published.load() < before + 50)
            std::this_thread::yield();
        QApplication::processEvents();
        page.reset();
        QApplication::processEvents();
    }
    stop.store(true);
    publisher.join();
}

// The lines of a text file, line ends taken off (empty when it cannot be read).
inline QStringList textFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

} // namespace TestSupport
