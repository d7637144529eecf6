#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace GUI::Util {

// Reads something slow (a log file of millions of frames) on a thread of its own and hands the
// result to its owner's thread, so that the window goes on meanwhile. One read at a time. The
// owner keeps it as a member: when the owner goes while a read runs, the read is waited for and
// its result is dropped with the owner.
class BackgroundRead {
public:
    explicit BackgroundRead(QObject* owner) : m_owner(owner) {}
    ~BackgroundRead()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // True from start until `done` has been called.
    bool running() const { return m_thread.joinable(); }

    // Runs `read` on the thread, then `done` with its result on the owner's thread. False, with
    // nothing started, while a read runs.
    template <typename Result>
    bool start(std::function<Result()> read, std::function<void(Result)> done)
    {
        if (running())
            return false;
        m_thread = std::thread([this, read = std::move(read), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(read());
            QMetaObject::invokeMethod(
                m_owner,
                [this, result, done = std::move(done)] {
                    m_thread.join();
                    done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
        return true;
    }

private:
    QObject* m_owner;
    std::thread m_thread;
};

} // namespace GUI::Util
