// The runner of the real program: a run that does not finish in time ends with everything it
// started, not only with the process it started (xvfb-run leaves its X server and the program
// behind when only it is killed).

#include "ProgramRun.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// Whether the process runs: gone, or a zombie waiting for its parent, counts as not running.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

TEST(ProgramRunner, ARunThatDoesNotFinishEndsWithWhatItStarted)
{
    ProgramRun program;
    const QString pidFile = program.root() + "/child.pid";
    const RunResult run = program.start(QStringLiteral("sh"),
                                        {"-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile}, 1000);
    EXPECT_TRUE(run.errorText.startsWith("did not finish")) << run.errorText.toStdString();
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    for (int i = 0; i < 50 && running(child); ++i)
        QThread::msleep(20);
    EXPECT_FALSE(running(child)) << "the run's own child outlived it";
}

} // namespace
