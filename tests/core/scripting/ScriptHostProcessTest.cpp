// Script runs with a real Python interpreter: the link, frames both ways, stop, errors.

#include "core/hardware/FrameEvents.h"
#include "core/hardware/RxSignalEvent.h"
#include "core/scripting/ScriptHost.h"
#include "drivers/interface/CANMessage.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/RecordingPlatform.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <atomic>
#include <csignal>
#include <thread>

using Core::Scripting::ScriptHost;
using State = Core::Scripting::ScriptHost::State;

namespace {

// Each run in this fixture uses the interpreter at this fixed path, and SetUp skips the test when
// it is not executable, so these tests need python3 installed exactly there.
const char* const kPython = "/usr/bin/python3";

// One stateChanged emission, kept in arrival order so a test can compare a run's whole sequence of
// states against an expected vector.
struct StateChange {
    int id;
    State state;
    QString detail;
};
// One output emission; the errors vector reuses this type, with level holding the error's script
// line and text holding the message, a newline and the traceback.
struct OutputLine {
    int id;
    int level;
    QString text;
};

// Wires a ScriptHost to a fresh event bus and a RecordingPlatform and records every signal it
// emits into plain vectors. The helper predicates scan those vectors after
// TestSupport::processEventsUntil has pumped the event loop, and platform->sent() shows which
// frames a script sent.
class ScriptHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body does not run, so host stays null in a
        // skipped test.
        if (!QFileInfo(kPython).isExecutable())
            GTEST_SKIP() << kPython << " is not installed";
        TestSupport::coreApp();
        // No parent: the fixture owns the host through the unique_ptr, which lets a test destroy
        // it while a run is still live.
        host = std::make_unique<ScriptHost>(nullptr, bus, platform);
        host->setConfiguredPython(kPython);
        // These names are what a script sees as studio.channels and the only channels its send may
        // use; the first test prints ['CAN1', 'LIN1'] and has a send on CAN9 refused.
        host->setChannels({"CAN1", "LIN1"});
        // Every state change is stored with its run id, so one vector serves tests that start
        // several runs on the same host.
        QObject::connect(host.get(), &ScriptHost::stateChanged, [this](int id, State state, const QString& detail) {
            states.push_back({id, state, detail});
        });
        QObject::connect(host.get(), &ScriptHost::output, [this](int id, int level, const QString& text) {
            output.push_back({id, level, text});
        });
        // The line argument is stored in the level field, which is what
        // HowARunEndsDecidesItsStateAndText compares with its expected error line.
        QObject::connect(host.get(), &ScriptHost::scriptError,
                         [this](int id, const QString& message, int line, const QString& traceback) {
                             errors.push_back({id, line, message + "\n" + traceback});
                         });
        // Only the running total is kept; the run id is ignored.
        QObject::connect(host.get(), &ScriptHost::framesDropped,
                         [this](int, qulonglong count) { dropped += count; });
    }

    // Writes the script into the temporary folder and returns its path in the form host->start
    // takes.
    QString script(const std::string& name, const std::string& text)
    {
        TestSupport::writeFile(folder.file(name), text);
        return QString::fromStdString(folder.file(name));
    }

    // Filters the shared state log down to one run, keeping emission order.
    std::vector<State> statesOf(int id) const
    {
        std::vector<State> out;
        for (const auto& s : states)
            if (s.id == id)
                out.push_back(s.state);
        return out;
    }
    // A run counts as ended only when its latest state is Stopped or Failed; an id with no
    // history, such as one never started, is not ended.
    bool ended(int id) const
    {
        const auto all = statesOf(id);
        return !all.empty() && (all.back() == ScriptHost::Stopped || all.back() == ScriptHost::Failed);
    }
    // Unlike ended, this looks at the whole history, so Running still counts after the run has
    // moved on to Stopped.
    bool reached(int id, State state) const
    {
        const auto all = statesOf(id);
        return std::find(all.begin(), all.end(), state) != all.end();
    }
    // Gives the detail of the run's latest state change, or an empty string when the run has none;
    // tests stream it on failure to show why a run ended.
    QString lastDetail(int id) const
    {
        QString detail;
        for (const auto& s : states)
            if (s.id == id)
                detail = s.detail;
        return detail;
    }
    // Matches a whole line exactly at the given level across all runs; script prints arrive at
    // level 0, and the refused send to CAN9 is reported at level 2.
    bool printed(int level, const QString& text) const
    {
        return std::any_of(output.begin(), output.end(),
                           [&](const OutputLine& l) { return l.level == level && l.text == text; });
    }
    // Publishes a received non-extended CAN frame on the given channel index. The script sees
    // index 0 as "CAN1": the first test publishes with the default 0 and expects "got CAN1 ...".
    void publish(uint32_t id, std::vector<uint8_t> data, uint8_t channel = 0)
    {
        bus->publish(Core::Hardware::RxFrameEvent(
            "CAN", channel, std::make_shared<Drivers::CANMessage>(id, channel, std::move(data), false)));
    }

    // Members are destroyed in reverse order, so the host is gone before the folder holding its
    // scripts is removed.
    TestSupport::TemporaryFolder folder;
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<TestSupport::RecordingPlatform> platform = std::make_shared<TestSupport::RecordingPlatform>();
    std::unique_ptr<ScriptHost> host;
    std::vector<StateChange> states;
    std::vector<OutputLine> output;
    std::vector<OutputLine> errors;
    qulonglong dropped = 0;
};

} // namespace

TEST_F(ScriptHostProcessTest, ScriptReceivesFramesSendsOneAndStopsCleanly)
{
    const QString path = script("echo.py", R"(from vyre import studio, on_start, on_message, on_stop

@on_start
def started():
    print("started", studio.channels)

@on_message(0x123)
def answer(msg):
    print("got", msg.channel, hex(msg.id), msg.data.hex(), msg.extended)
    studio.send("CAN1", 0x124, msg.data[:2])
    studio.send("CAN9", 0x125, b"")

@on_stop
def stopping():
    print("on_stop ran")
)");
    const int id = host->start(path);
    EXPECT_GE(id, 1);
    EXPECT_TRUE(states.empty()); // the caller holds the id before any state arrives
    // Waiting for an end as well as for Running keeps a failed start from spinning until the
    // timeout; the next assert then prints the failure detail.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running)) << lastDetail(id).toStdString();
    EXPECT_EQ(host->runState(id), ScriptHost::Running);

    // The script subscribes after it has been read, so frames go until one is answered;
    // frames it did not subscribe to never reach it.
    std::atomic<bool> answered{false};
    // Publishing stops after the first answer or after 2000 rounds of 5 ms, about 10 s. Each round
    // also sends 0x122, an id the script never subscribed to, as a control.
    std::thread driver([&] {
        for (int i = 0; i < 2000 && !answered.load(); ++i) {
            publish(0x122, {0xEE});
            publish(0x123, {1, 2, 3});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Pumps the main event loop until the platform records id 0x124, the reply sent by the
    // script's on_message handler.
    const bool gotAnswer = TestSupport::processEventsUntil([&] {
        for (const auto& s : platform->sent())
            if (s.id == 0x124)
                return true;
        return false;
    });
    // Setting the flag before join lets the driver leave at its next check; without it, join would
    // wait out all 2000 rounds.
    answered = true;
    driver.join();
    ASSERT_TRUE(gotAnswer);
    const auto sent = platform->sent();
    EXPECT_EQ(sent[0].channel, "CAN1");
    // The script slices msg.data[:2] of {1, 2, 3}, which gives the two bytes {1, 2}.
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(sent[0].extended);
    for (const auto& s : sent)
        EXPECT_NE(s.channel, "CAN9"); // not offered: never reaches the platform operations

    // The second request checks that a repeated stop is harmless: the sequence below still holds a
    // single Stopping.
    host->requestStop(id);
    host->requestStop(id);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    EXPECT_EQ(statesOf(id), (std::vector<State>{ScriptHost::Starting, ScriptHost::Running, ScriptHost::Stopping,
                                                 ScriptHost::Stopped}));
    EXPECT_TRUE(lastDetail(id).isEmpty());
    EXPECT_TRUE(printed(0, "started ['CAN1', 'LIN1']"));
    // msg.data.hex() of {1, 2, 3} prints as 010203, and extended is False because publish builds
    // non-extended frames.
    EXPECT_TRUE(printed(0, "got CAN1 0x123 010203 False"));
    EXPECT_TRUE(printed(0, "on_stop ran"));
    // The handler prints hex(msg.id) for every frame it gets, so no line with 0x122 proves that
    // frame never reached the script.
    EXPECT_FALSE(std::any_of(output.begin(), output.end(), [](const OutputLine& l) { return l.text.contains("0x122"); }));
    // Said once however often the script tries.
    EXPECT_EQ(std::count_if(output.begin(), output.end(),
                            [](const OutputLine& l) { return l.level == 2 && l.text == "Cannot send on CAN9"; }),
              1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptHostProcessTest, ScriptReceivesTheSignalsItNamed)
{
    const QString path = script("signals.py", R"(from vyre import studio, on_signal

@on_signal("EngineRPM")
def rpm(sig):
    print("sig", sig.message, sig.name, sig.value, sig.channel, hex(sig.id))
    if sig.value > 3000:
        studio.send("CAN1", 0x7DF, [2, 1, 0x0C])
)");
    const int id = host->start(path);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running)) << lastDetail(id).toStdString();
    std::atomic<bool> answered{false};
    // Each round publishes a Speed and an EngineRPM signal for frame 0x123 on channel 1; the
    // script named only EngineRPM.
    std::thread decoder([&] {
        for (int i = 0; i < 2000 && !answered.load(); ++i) {
            // 3500.5 is above the script's 3000 threshold, so the first EngineRPM it receives
            // makes it send on 0x7DF.
            for (const auto& [name, value] : {std::pair<const char*, double>{"Speed", 50}, {"EngineRPM", 3500.5}}) {
                Core::Hardware::RxSignalEvent event;
                event.bus = "CAN";
                event.channel = 1;
                event.messageName = "Engine_1";
                event.signalName = name;
                event.value = value;
                event.frameId = 0x123;
                bus->publish(event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Any sent frame will do, since the script's only send is the 0x7DF request.
    const bool gotAnswer = TestSupport::processEventsUntil([&] { return !platform->sent().empty(); });
    answered = true;
    decoder.join();
    ASSERT_TRUE(gotAnswer);
    EXPECT_EQ(platform->sent()[0].id, 0x7DFu);
    EXPECT_EQ(platform->sent()[0].data, (std::vector<uint8_t>{2, 1, 0x0C}));
    // Channel index 1 reaches the script as "CAN2", and the value keeps its fraction, 3500.5.
    EXPECT_TRUE(printed(0, "sig Engine_1 EngineRPM 3500.5 CAN2 0x123"));
    EXPECT_FALSE(std::any_of(output.begin(), output.end(), [](const OutputLine& l) { return l.text.contains("Speed"); }));
    host->stop(id);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    EXPECT_EQ(statesOf(id).back(), ScriptHost::Stopped);
}

TEST_F(ScriptHostProcessTest, ScriptIgnoringStopIsEndedAfterTheDeadline)
{
    // on_stop never returns, so only the host's stop deadline can end this run; the @every timer
    // keeps the script running until it is stopped.
    const QString path = script("stubborn.py", R"(from vyre import on_stop, every

@every(0.05)
def tick():
    pass

@on_stop
def forever():
    print("on_stop entered")
    while True:
        pass
)");
    const int id = host->start(path);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running));
    // The clock starts just before stop, so the elapsed time covers only the stop phase.
    QElapsedTimer clock;
    clock.start();
    host->stop(id);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    // The run may end at most 50 ms before ScriptHost::kStopDeadlineMs by this clock; the detail
    // checked below names 3 s.
    EXPECT_GE(clock.elapsed(), ScriptHost::kStopDeadlineMs - 50);
    EXPECT_TRUE(printed(0, "on_stop entered"));
    // A forced end is reported as Failed rather than Stopped.
    EXPECT_EQ(statesOf(id).back(), ScriptHost::Failed);
    EXPECT_EQ(lastDetail(id), "Did not stop within 3 s (possibly a loop in on_stop); ended forcibly");
}

// The usual shape of a script that sends on its own, a loop that never looks for the stop, is
// stopped by the user as any other: its on_stop runs and the run ends as stopped, not as a run
// the program had to end by force. The loop may be in the script's main code, or in a handler.
TEST_F(ScriptHostProcessTest, StopEndsALoopThatNeverLooksForIt)
{
    // Appended to each case; its print is how the test sees that on_stop ran.
    const std::string onStop = "\n@on_stop\ndef bye():\n    print('on_stop ran')\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"main_loop.py", "from vyre import on_stop\n" + onStop + "print('looping', flush=True)\nwhile True:\n    pass\n"},
        {"handler_loop.py", "import time\nfrom vyre import on_start, on_stop\n@on_start\ndef s():\n"
                            "    print('looping', flush=True)\n    while True:\n        time.sleep(0.01)\n" + onStop},
    };
    // As when the program was started in the background: its scripts inherit Ctrl+C ignored.
    struct IgnoredInterrupt {
        // The default member initializer installs SIG_IGN for SIGINT and saves the previous
        // handler when ignored is built; the destructor puts it back even when an ASSERT leaves
        // the test early.
        void (*previous)(int) = std::signal(SIGINT, SIG_IGN);
        ~IgnoredInterrupt() { std::signal(SIGINT, previous); }
    } ignored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that "looping" and "on_stop ran" printed by the first case
        // cannot satisfy the second; states need no clearing because each run has its own id.
        output.clear();
        const int id = host->start(script(c.name, c.text));
        // The scripts print with flush=True because they never return to flush their output;
        // waiting for "looping" makes the stop arrive while the loop is running.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return printed(0, "looping") || ended(id); }));
        host->stop(id);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
        // Unlike the script that loops inside on_stop, these must end as Stopped even with SIGINT
        // ignored.
        EXPECT_EQ(statesOf(id).back(), ScriptHost::Stopped) << lastDetail(id).toStdString();
        EXPECT_TRUE(printed(0, "on_stop ran"));
    }
}

TEST_F(ScriptHostProcessTest, HowARunEndsDecidesItsStateAndText)
{
    struct Case {
        const char* name;
        std::string text;
        State state;
        QString detail; // a prefix of the detail
        // Zero means no scriptError is expected for the case.
        int errorLine;
        QString line; // an output line the run must have printed
    };
    const Case cases[] = {
        {"no_handlers.py", "print('hi')\n", ScriptHost::Stopped, "", 0, "hi"},
        {"stops_itself.py",
         "from vyre import studio, on_start, on_message, on_stop\n@on_message\ndef m(msg): pass\n"
         "@on_start\ndef s(): studio.stop()\n@on_stop\ndef e(): print('bye')\n",
         ScriptHost::Stopped, "", 0, "bye"},
        {"raises.py", "import vyre\n\nraise ValueError('boom')\n", ScriptHost::Failed, "Line 3: ValueError: boom", 3,
         ""},
        {"handler_raises.py",
         "from vyre import on_start\n@on_start\ndef s():\n    {}['missing']\n", ScriptHost::Failed,
         "Line 4: KeyError: 'missing'", 4, ""},
        {"missing_module.py", "import not_a_module_xyz\n", ScriptHost::Failed,
         "Line 1: ModuleNotFoundError: No module named 'not_a_module_xyz'", 1, ""},
        {"syntax.py", "x = 1\ndef (:\n", ScriptHost::Failed, "Line 2: SyntaxError", 2, ""},
        {"exit_code.py", "import sys\nsys.stderr.write('warn\\n')\nsys.exit(4)\n", ScriptHost::Failed,
         "Script process exited with code 4", 0, "warn"},
        {"crash.py", "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n", ScriptHost::Failed,
         "Script process crashed", 0, ""},
        {"bad_send.py", "from vyre import studio\nstudio.send('CAN1', 0x100, bytes(9))\n", ScriptHost::Failed,
         "Line 2: ValueError: a frame carries at most 8 data bytes", 2, ""},
    };
    // states, output and errors pile up across cases; each check looks at this run's id or at the
    // newest error, whose id is compared too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = host->start(script(c.name, c.text));
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
        EXPECT_EQ(statesOf(id).back(), c.state);
        // An empty expected detail requires an empty detail; otherwise the expected text only has
        // to be a prefix.
        if (c.detail.isEmpty()) {
            EXPECT_TRUE(lastDetail(id).isEmpty()) << lastDetail(id).toStdString();
        } else {
            EXPECT_TRUE(lastDetail(id).startsWith(c.detail)) << lastDetail(id).toStdString();
        }
        if (c.errorLine > 0) {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().id, id);
            EXPECT_EQ(errors.back().level, c.errorLine);
            EXPECT_TRUE(errors.back().text.contains("Traceback")) << errors.back().text.toStdString();
            // The traceback must show no frames from vyre.py or runpy, only the script's own
            // lines.
            EXPECT_FALSE(errors.back().text.contains("vyre.py")) << errors.back().text.toStdString();
            EXPECT_FALSE(errors.back().text.contains("runpy")) << errors.back().text.toStdString();
        }
        // The line is matched at any level, which covers "warn", written to stderr.
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(std::any_of(output.begin(), output.end(),
                                    [&](const OutputLine& l) { return l.id == id && l.text == c.line; }));
        }
    }
}

TEST_F(ScriptHostProcessTest, RunsStartedTogetherAllGetTheModule)
{
    std::vector<int> ids;
    // All four runs are started before the event loop runs once; each must import vyre and end as
    // Stopped on its own.
    for (int i = 0; i < 4; ++i)
        ids.push_back(host->start(script("together" + std::to_string(i) + ".py", "import vyre\nprint('ok')\n")));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        return std::all_of(ids.begin(), ids.end(), [&](int id) { return ended(id); });
    }));
    for (int id : ids) {
        EXPECT_EQ(statesOf(id).back(), ScriptHost::Stopped) << lastDetail(id).toStdString();
        EXPECT_TRUE(std::any_of(output.begin(), output.end(),
                                [&](const OutputLine& l) { return l.id == id && l.text == "ok"; }));
    }
}

TEST_F(ScriptHostProcessTest, RunsThatCannotStart)
{
    struct Case {
        QString python;
        QString script;
        QString detail;
    };
    // present is written and runnable, while absent.py is never written.
    const QString present = script("ok.py", "print('x')\n");
    const QString absent = QString::fromStdString(folder.file("absent.py"));
    const Case cases[] = {
        {kPython, absent, "Script file not found: " + absent},
        {"/nowhere/python3", present,
         "Cannot start Python (/nowhere/python3). Check the Python interpreter setting."},
        // A bare name would be looked up on the search path or in the working folder.
        {"python3", present, "Cannot start Python (python3). Check the Python interpreter setting."},
    };
    // The same host is reused with a different interpreter setting for each case; every case must
    // show exactly Starting then Failed with the exact detail.
    for (const Case& c : cases) {
        host->setConfiguredPython(c.python);
        const int id = host->start(c.script);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
        EXPECT_EQ(statesOf(id), (std::vector<State>{ScriptHost::Starting, ScriptHost::Failed}));
        EXPECT_EQ(lastDetail(id), c.detail);
    }
}

TEST_F(ScriptHostProcessTest, StopBeforeTheStartAndUnknownRuns)
{
    // stop comes before the event loop has run, so the run goes straight to Stopping and Stopped,
    // with no Starting, and prints nothing.
    const int id = host->start(script("never.py", "print('must not run')\n"));
    host->stop(id);
    host->stop(id);
    // An id the host never issued gets no state at all, as the check on id + 100 below shows.
    host->stop(id + 100);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    EXPECT_EQ(statesOf(id), (std::vector<State>{ScriptHost::Stopping, ScriptHost::Stopped}));
    EXPECT_TRUE(statesOf(id + 100).empty());
    EXPECT_TRUE(output.empty());
}

TEST_F(ScriptHostProcessTest, StrangersWithoutTheTokenAreRefused)
{
    // An interpreter that takes its time, so that a stranger can knock first; it tells the test
    // where the server is (a stranger of the same user could list the folder).
    const std::string wrapper = folder.file("slow-python");
    // The wrapper writes $VYRE_SERVER to a file in the folder, sleeps 1 s, then execs the real
    // interpreter with the same arguments; the sleep is the window in which strangers connect.
    TestSupport::writeFile(wrapper, "#!/bin/sh\necho \"$VYRE_SERVER\" > \"" + folder.file("server") +
                                        "\"\nsleep 1\nexec " + kPython + " \"$@\"\n");
    // Owner-only read, write and execute, enough for the host to run the wrapper.
    QFile::setPermissions(QString::fromStdString(wrapper),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    host->setConfiguredPython(QString::fromStdString(wrapper));
    // Created before start, so refusal messages logged while the wrapper sleeps are captured.
    TestSupport::LogCapture log;
    const int id = host->start(script("patient.py", "from vyre import on_message\n@on_message\ndef m(msg): pass\n"));
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return !TestSupport::readFile(folder.file("server")).empty() || ended(id); }));
    // trimmed drops the newline that echo adds.
    const QString server = QString::fromStdString(TestSupport::readFile(folder.file("server"))).trimmed();
    ASSERT_FALSE(server.isEmpty());

    struct Knock {
        const char* what;
        QByteArray bytes;
        const char* logged;
    };
    // The three knocks send a token of 64 'a' bytes, a message of kind 5 before any hello, and a
    // raw header that the host reports as a length of 2147483647 bytes.
    const Knock knocks[] = {
        {"wrong token", ScriptHost::encodeMessage(1, QByteArray(64, 'a')), "refused a connection without the run's token"},
        {"no hello", ScriptHost::encodeMessage(5, "x"), "refused a connection without the run's token"},
        {"huge length", QByteArray::fromHex("ffffff7f01"), "a message length of 2147483647 bytes is out of range"},
    };
    for (const Knock& k : knocks) {
        SCOPED_TRACE(k.what);
        QLocalSocket stranger;
        stranger.connectToServer(server);
        ASSERT_TRUE(stranger.waitForConnected(5000));
        stranger.write(k.bytes);
        stranger.flush();
        // The host drops each stranger; waiting for the unconnected state, for up to 5 s, shows
        // the refusal took effect before the log is checked.
        ASSERT_TRUE(TestSupport::processEventsUntil(
            [&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_TRUE(log.containsFragment(k.logged));
    }
    // None of the knocks may bring the run to Running.
    EXPECT_FALSE(reached(id, ScriptHost::Running));

    // The script itself still gets in; after that nobody else can connect.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running));
    QLocalSocket late;
    late.connectToServer(server);
    // Once the script has connected, a new connection does not complete within 1 s.
    EXPECT_FALSE(late.waitForConnected(1000));
    host->stop(id);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    EXPECT_EQ(statesOf(id).back(), ScriptHost::Stopped) << lastDetail(id).toStdString();
}

TEST_F(ScriptHostProcessTest, ASlowScriptLosesFramesInsteadOfMemory)
{
    const QString path = script("slow.py", R"(import time
from vyre import on_message, on_stop

@on_message
def slow(msg):
    time.sleep(0.2)

@on_stop
def done():
    print("stopped")
)");
    const int id = host->start(path);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running));
    // Enough frames to fill the backlog several times over while the script sleeps.
    constexpr uint64_t kFrames = 600000;
    // Publishes 600000 eight-byte frames, with ids cycling through 0 to 0x7FF, as fast as the bus
    // takes them, while the script sleeps 0.2 s per frame.
    std::thread driver([&] {
        for (uint64_t i = 0; i < kFrames; ++i)
            publish(static_cast<uint32_t>(i & 0x7FF), {1, 2, 3, 4, 5, 6, 7, 8});
    });
    // The wait runs while the driver is still publishing, so a drop report must arrive during the
    // flood.
    const bool reported = TestSupport::processEventsUntil([&] { return dropped > 0; });
    driver.join();
    EXPECT_TRUE(reported);
    // The host cannot report more drops than frames were published.
    EXPECT_LE(dropped, kFrames);
    // The stop request is seen behind the frames still on their way, and on_stop runs.
    host->stop(id);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return ended(id); }));
    EXPECT_EQ(statesOf(id).back(), ScriptHost::Stopped);
    EXPECT_TRUE(printed(0, "stopped"));
}

TEST_F(ScriptHostProcessTest, DestroyingTheHostEndsItsRuns)
{
    // The one-second timer keeps the run in Running until the host goes away.
    const int id = host->start(script("loop.py", "from vyre import every\n@every(1)\ndef t(): pass\n"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return reached(id, ScriptHost::Running) || ended(id); }));
    ASSERT_TRUE(reached(id, ScriptHost::Running));
    std::atomic<bool> done{false};
    // Frames keep arriving from another thread throughout the destruction below.
    std::thread driver([&] {
        while (!done.load())
            publish(0x1, {1});
    });
    const size_t before = states.size();
    // Destroys the host while the run is Running and frames are being published.
    host.reset();
    // The flag is set only after the reset, so publishing continues until destruction has
    // finished.
    done = true;
    driver.join();
    EXPECT_EQ(states.size(), before); // no signal from a host being destroyed
}
