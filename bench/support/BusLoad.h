#pragma once

// Shared pieces of the benchmarks that put a full bus load on the GUI thread: the DBC database of
// the load, the event-loop latency probe and the resident memory.

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace BenchSupport {

inline long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// `messages` messages from 0x100 on, of eight signals each: a counter, a speed with a unit, a mode
// with value texts and five scaled bytes. Returns the file's path, empty when it cannot be written.
inline QString writeLoadDatabase(const QString& path, int messages)
{
    QString text = QStringLiteral("VERSION \"\"\n\nBU_: ECU\n\n");
    for (int m = 0; m < messages; ++m) {
        text += QStringLiteral("BO_ %1 Msg_%2: 8 ECU\n").arg(0x100 + m).arg(m);
        text += QStringLiteral(" SG_ Counter_%1 : 0|8@1+ (1,0) [0|255] \"\" ECU\n").arg(m);
        text += QStringLiteral(" SG_ Speed_%1 : 8|8@1+ (0.5,0) [0|127] \"km/h\" ECU\n").arg(m);
        text += QStringLiteral(" SG_ Mode_%1 : 16|8@1+ (1,0) [0|3] \"\" ECU\n").arg(m);
        for (int s = 0; s < 5; ++s)
            text += QStringLiteral(" SG_ Value%1_%2 : %3|8@1+ (0.1,-5) [-5|20.5] \"V\" ECU\n").arg(s).arg(m).arg(24 + s * 8);
        text += QStringLiteral("\n");
    }
    for (int m = 0; m < messages; ++m)
        text += QStringLiteral("VAL_ %1 Mode_%2 0 \"Off\" 1 \"Idle\" 2 \"Run\" 3 \"Fault\" ;\n").arg(0x100 + m).arg(m);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return path;
}

// How long a call posted to the GUI thread waits: a thread posts one every 5 ms and the call
// notes the time from post to run. Start it, run the event loop, stop it, read the figures.
class LatencyProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit LatencyProbe(QObject* receiver) : m_receiver(receiver) {}
    ~LatencyProbe() { stop(); }

    void start()
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(
                    m_receiver,
                    [this, posted] {
                        m_latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    // Joins the thread; calls still queued run with the next events.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // In milliseconds; 0 without a sample.
    double percentile(double fraction)
    {
        if (m_latencies.empty())
            return 0;
        std::sort(m_latencies.begin(), m_latencies.end());
        const auto index = static_cast<size_t>(static_cast<double>(m_latencies.size()) * fraction);
        return m_latencies[std::min(m_latencies.size() - 1, index)];
    }
    double maximum() { return percentile(1.0); }

private:
    QObject* m_receiver;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<double> m_latencies; // GUI thread only
};

} // namespace BenchSupport
