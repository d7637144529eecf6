// Files we write open in other tools with every frame intact, and theirs read here the same:
// python-can's ASC, BLF and TRC readers and writers, and tshark's BLF reader.

#include "TarvoPaths.h"
#include "core/logfiles/AscReader.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/TrcReader.h"

#include "LogTestSupport.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <cmath>
#include <cstdio>

using namespace LogTest;
using TestSupport::TemporaryFolder;
using TestSupport::writeFile;
using Core::LogFiles::AscLogger;
using Core::LogFiles::BlfLogger;
using Core::LogFiles::TrcLogger;

namespace {

// Path of the Python helper, built from the source directory so it is found wherever the build
// runs; the tests call it as "read <kind> <path>" or "write <kind> <path> <frames file>".
const std::string kScript = std::string(TARVO_SOURCE_DIR) + "/tests/core/logfiles/interop/pycan_io.py";

// Runs a shell command and returns its standard output; the appended redirect throws standard
// error away. When `status` is given it receives pclose's wait status, or -1 if popen failed, so 0
// means the command ran and exited with code 0.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        // Output is read in 4096-byte blocks until fread returns 0, so any length of output is
        // gathered.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int rc = ::pclose(p);
        if (status)
            *status = rc;
    } else if (status) {
        *status = -1;
    }
    return out;
}

// An interpreter that can import python-can: Debian's first, then whatever is on PATH.
std::string pythonWithCan()
{
    // Tries each interpreter in turn and returns the first whose "import can" exits with 0; an
    // empty result makes SetUp skip the test.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        int status = -1;
        run(std::string(candidate) + " -c 'import can'", &status);
        if (status == 0)
            return candidate;
    }
    return {};
}

// One frame as a line of the helper's text form gives it: time in seconds, hexadecimal identifier,
// six flags as 0 or 1, channel, rx as 0 or 1, dlc and the data as hex, or "-" for none.
struct Frame {
    double time = 0;
    uint32_t id = 0;
    bool extended = false, remote = false, fd = false, brs = false, esi = false, error = false;
    int channel = 0;
    bool rx = true;
    int dlc = 0;
    std::vector<uint8_t> data;
};

// Reads one Frame per line, in the field order frameLine writes. Data is decoded two hex digits
// per byte, and an odd last digit is dropped by the `i + 1` bound: "0a0" gives {0x0a}.
std::vector<Frame> parseFrames(const std::string& text)
{
    std::vector<Frame> frames;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Frame fr;
        std::string id, data;
        int ext, rtr, fd, brs, esi, err, rx;
        // A line with fewer than twelve fields, or a non-numeric field where a number belongs,
        // fails the stream and is skipped, not reported.
        if (!(f >> fr.time >> id >> ext >> rtr >> fd >> brs >> esi >> err >> fr.channel >> rx >> fr.dlc >> data))
            continue;
        fr.id = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
        fr.extended = ext, fr.remote = rtr, fr.fd = fd, fr.brs = brs, fr.esi = esi, fr.error = err, fr.rx = rx;
        if (data != "-")
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                fr.data.push_back(static_cast<uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
        frames.push_back(fr);
    }
    return frames;
}

// Writes a Message in the twelve-field form parseFrames reads. Timestamps count 100 ns units, so
// dividing by 1e7 gives seconds: 12345678 becomes 1.2345678.
std::string frameLine(const Message& m)
{
    char head[160];
    std::snprintf(head, sizeof head, "%.7f %x %d %d %d %d %d %d %d %d %d ", static_cast<double>(m.timestamp) / 1e7, m.id(),
        m.extended(), m.remote, m.fd, m.brs, m.esi, m.frameKind == Message::kFrameCanError, m.channel,
        m.direction == Message::kDirectionRx, m.length());
    std::string line = head;
    // "-" keeps the line at twelve fields when no bytes follow; without it parseFrames would drop
    // the line.
    if (m.data().empty() || m.remote)
        line += "-";
    // A remote frame's bytes are never written, so its requested length shows only in the dlc
    // field.
    for (uint8_t b : m.remote ? std::vector<uint8_t> {} : m.data()) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        line += hex;
    }
    return line + "\n";
}

// A mixed list: 11- and 29-bit, remote, CAN FD with BRS and ESI, error frames, several channels
// and directions, times with microsecond parts.
std::vector<Message> mixedList()
{
    // Every time is kBase plus an offset with a 123456 µs part, so files must carry sub-second
    // digits; the last frame lies one hour later.
    const int64_t t = kBase + 123456 * kMicro;
    return {
        can(0x123, false, {1, 2, 3}, t, 0, 0),
        can(0x18FEF100, true, bytes(8, 0xF0), t + 1 * kMicro, 1, 1),
        can(0x100, true, {0xAA}, t + 250 * kMicro, 2, 0),
        remote(0x321, false, 4, t + 1000 * kMicro, 0),
        remote(0x1ABCDEF, true, 8, t + 1001 * kMicro, 3),
        canFd(0x1AB, false, bytes(12), true, false, t + 2000 * kMicro, 0, 1),
        canFd(0x1FFFFFFF, true, bytes(64, 3), true, true, t + 2001 * kMicro, 1, 1),
        canFd(0x55, false, bytes(5), false, true, t + 3000 * kMicro, 2, 0),
        errorFrame({}, t + 4000 * kMicro, 0),
        can(0x7FF, false, {}, t + 5000 * kMicro, 0, 1),
        can(0x42, false, bytes(8, 9), t + 3600LL * 10000000LL + 7 * kMicro, 1, 0),
    };
}

// Chooses the writer by kind; any kind other than "asc" or "blf" is written as TRC.
bool exportAs(const std::string& kind, const std::string& path, const std::vector<Message>& list)
{
    if (kind == "asc")
        return AscLogger::exportToFile(path, list);
    if (kind == "blf")
        return BlfLogger::exportToFile(path, list);
    return TrcLogger::exportToFile(path, list);
}

// Chooses the reader the same way as exportAs, with TRC for any other kind.
std::vector<Message> importAs(const std::string& kind, const std::string& path)
{
    if (kind == "asc")
        return AscLogger::importFromFile(path);
    if (kind == "blf")
        return BlfLogger::importFromFile(path);
    return TrcLogger::importFromFile(path);
}

// The frames python-can's reader of a kind gives for a list: its TRC reader knows data frames
// only ("DT" lines) and gives the bus number, counted from 1, as the channel.
std::vector<Message> seenByPythonCan(const std::string& kind, const std::vector<Message>& list)
{
    // ASC and BLF lists are expected back unchanged.
    if (kind != "trc")
        return list;
    std::vector<Message> seen;
    for (const Message& m : list) {
        // Remote, CAN FD and error frames are dropped; each data frame left gets channel + 1, so
        // channel 0 is expected as 1.
        if (m.remote || m.fd || m.frameKind == Message::kFrameCanError)
            continue;
        seen.push_back(m);
        seen.back().channel = static_cast<uint8_t>(m.channel + 1);
    }
    return seen;
}

// The frames python-can's writer of a kind can write.
std::vector<Message> writableByPythonCan(const std::string& kind, const std::vector<Message>& list)
{
    // For TRC this keeps the data frames that seenByPythonCan keeps and takes its +1 back off, so
    // the net result is the filtered list with unchanged channels.
    if (kind != "trc")
        return list;
    std::vector<Message> seen = seenByPythonCan(kind, list);
    for (Message& m : seen)
        m.channel = static_cast<uint8_t>(m.channel - 1);
    return seen;
}

// Checks the counts, then each pair. Times are compared as offsets from each list's first frame
// within 1 µs, so the two sides may start at different absolute times. Error frames are compared
// only by kind, channel and time.
void expectSameFrames(const std::vector<Message>& ours, const std::vector<Frame>& theirs, const std::string& what)
{
    SCOPED_TRACE(what);
    // ASSERT_EQ returns from this function on a count mismatch, which keeps the indexing below in
    // bounds.
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Message& m = ours[i];
        const Frame& f = theirs[i];
        EXPECT_EQ(m.frameKind == Message::kFrameCanError, f.error);
        EXPECT_EQ(m.channel, f.channel);
        const double ourTime = static_cast<double>(m.timestamp - ours.front().timestamp) / 1e7;
        EXPECT_NEAR(ourTime, f.time - theirs.front().time, 1.0e-6);
        if (f.error)
            continue;
        EXPECT_EQ(m.id(), f.id);
        EXPECT_EQ(m.extended(), f.extended);
        EXPECT_EQ(m.remote, f.remote);
        EXPECT_EQ(m.fd, f.fd);
        EXPECT_EQ(m.brs, f.brs);
        EXPECT_EQ(m.esi, f.esi);
        EXPECT_EQ(m.direction == Message::kDirectionRx, f.rx);
        EXPECT_EQ(m.length(), f.dlc);
        // A remote frame carries no bytes in the text form, so only data frames compare their
        // data.
        if (!m.remote) {
            EXPECT_EQ(m.data(), f.data);
        }
    }
}

// Finds a python-can interpreter before each test and skips the test when there is none; m_dir
// holds the files each test writes.
class LogInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_python = pythonWithCan();
        if (m_python.empty())
            GTEST_SKIP() << "no Python interpreter with python-can";
    }
    std::string m_python;
    TemporaryFolder m_dir;
};

} // namespace

TEST_F(LogInterop, PythonCanReadsOurFiles)
{
    const std::vector<Message> list = mixedList();
    // For each format: export the mixed list, let python-can read it, and compare with what its
    // reader of that format can show.
    for (const std::string kind : {"asc", "blf", "trc"}) {
        const std::string path = m_dir.file("ours." + kind);
        ASSERT_TRUE(exportAs(kind, path, list));
        int status = -1;
        const std::string out = run(m_python + " " + kScript + " read " + kind + " " + path, &status);
        ASSERT_EQ(0, status) << out;
        expectSameFrames(seenByPythonCan(kind, list), parseFrames(out), "python-can reading our " + kind);
    }
}

TEST_F(LogInterop, WeReadPythonCanFiles)
{
    for (const std::string kind : {"asc", "blf", "trc"}) {
        // The helper is given only frames its writer of this kind can write; it writes them from a
        // text file of frameLine lines.
        const std::vector<Message> list = writableByPythonCan(kind, mixedList());
        std::string frames;
        for (const Message& m : list)
            frames += frameLine(m);
        const std::string framesPath = m_dir.file("frames.txt");
        writeFile(framesPath, frames);
        const std::string path = m_dir.file("theirs." + kind);
        int status = -1;
        const std::string out = run(m_python + " " + kScript + " write " + kind + " " + path + " " + framesPath, &status);
        ASSERT_EQ(0, status) << out;
        const std::vector<Message> back = importAs(kind, path);
        // Compare through the same text form: what we read must describe the frames we gave.
        std::string ours;
        // Our import is turned into the same text form and parsed back, so both sides compare as
        // Frame values.
        for (const Message& m : back)
            ours += frameLine(m);
        expectSameFrames(list, parseFrames(ours), "our reading of python-can's " + kind);
        // Direction and length are checked again on the Message objects themselves.
        ASSERT_EQ(list.size(), back.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].direction, back[i].direction) << kind << " frame " << i;
            EXPECT_EQ(list[i].length(), back[i].length()) << kind << " frame " << i;
        }
    }
}

// A triggered run writes one file per trigger; python-can reads each with the frames of its
// windows (30 ms before, the trigger, 50 ms after, at a frame every 10 ms).
TEST_F(LogInterop, PythonCanReadsTriggerFiles)
{
    for (const std::string kind : {"asc", "blf", "trc"}) {
        SCOPED_TRACE(kind);
        Core::Services::LogRecorder recorder;
        Core::Services::LogTriggerConfig config;
        config.condition.id = 0x7E0;
        config.preTriggerSeconds = 0.03;
        config.postTriggerSeconds = 0.05;
        config.triggerCount = 2;
        const std::string base = m_dir.file("run." + kind);
        ASSERT_TRUE(recorder.startTriggeredLogging(base, config));
        // 100 frames 10 ms apart; frames 20 and 60 carry the trigger identifier, every third frame
        // is extended and the channel alternates between 0 and 1.
        for (int i = 0; i < 100; ++i) {
            const bool trigger = i == 20 || i == 60;
            recorder.logMessage(can(trigger ? 0x7E0 : 0x100, i % 3 == 0, bytes(8, static_cast<uint8_t>(i)),
                kBase + i * 10 * kMilli, static_cast<uint8_t>(i % 2)));
        }
        ASSERT_EQ(Core::Services::TriggerState::Finished, recorder.triggerState());
        for (int n = 1; n <= 2; ++n) {
            int status = -1;
            const std::string out = run(
                m_python + " " + kScript + " read " + kind + " " + Core::Services::LogRecorder::triggerFilePath(base, n),
                &status);
            ASSERT_EQ(0, status) << out;
            // 9 frames per file: 3 in the 30 ms before, the trigger, and 5 in the 50 ms after.
            EXPECT_EQ(9u, parseFrames(out).size()) << "file " << n;
        }
    }
}

TEST_F(LogInterop, TsharkReadsOurBlfCanFrames)
{
    int status = -1;
    // tshark is optional: if "--version" does not exit with 0, the test is skipped.
    run("tshark --version", &status);
    if (status != 0)
        GTEST_SKIP() << "tshark is not installed";
    const std::vector<Message> list = mixedList();
    const std::string path = m_dir.file("ours.blf");
    ASSERT_TRUE(BlfLogger::exportToFile(path, list));
    // The display filter leaves error frames out, and each printed line holds the identifier and
    // the length of one frame.
    const std::string out = run("tshark -r " + path + " -Y 'can.flags.err == 0' -T fields -e can.id -e can.len", &status);
    ASSERT_EQ(0, status);
    std::vector<std::pair<uint32_t, int>> seen;
    std::istringstream in(out);
    uint32_t id;
    int length;
    while (in >> id >> length)
        seen.emplace_back(id, length);
    std::vector<std::pair<uint32_t, int>> expected;
    // Expected pairs skip error frames; a remote frame's length is its requested length, any other
    // frame's the number of its data bytes.
    for (const Message& m : list) {
        if (m.frameKind != Message::kFrameCanError)
            expected.emplace_back(m.id(), m.remote ? m.length() : static_cast<int>(m.data().size()));
    }
    EXPECT_EQ(expected, seen);
}
