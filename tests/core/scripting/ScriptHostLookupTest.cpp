/*
 * Checks the parts of ScriptHost and ScriptLink that need no running script. These are the byte
 * framing of messages to and from a script process, the reader that reassembles them from a
 * stream, and the decoding of send requests. It also covers the lookups from an error text to a
 * missing module and from a module to a package, and the search for a Python interpreter and a pip
 * wheel. Multi-byte numbers in the framing are little-endian, as the expected bytes show.
 * Interpreter tests build temporary folders holding small shell scripts marked executable.
 */
#include "core/scripting/ScriptHost.h"
#include "core/scripting/ScriptLink.h"
#include "drivers/interface/CANMessage.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using Core::Scripting::ScriptHost;
namespace ScriptLink = Core::Scripting::ScriptLink;

namespace {

// Each int becomes one raw byte, so expected bytes above 127 can be written as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Writes a shell script and gives only the owner read, write and execute rights, so the
// interpreter search below finds it.
void makeExecutable(const std::string& path)
{
    TestSupport::writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
}

} // namespace

TEST(ScriptLinkFraming, MessagesAreLengthTypeAndPayload)
{
    // The first four bytes count the type byte plus the payload. Type 14 with no payload gives
    // length 1, and "AB" gives 3.
    EXPECT_EQ(ScriptHost::encodeMessage(14, QByteArray()), bytes({0x01, 0x00, 0x00, 0x00, 0x0E}));
    EXPECT_EQ(ScriptHost::encodeMessage(3, "AB"), bytes({0x03, 0x00, 0x00, 0x00, 0x03, 0x41, 0x42}));
    const QByteArray large = ScriptHost::encodeMessage(5, QByteArray(0x10203, 'x'));
    // A 0x10203-byte payload gives length 0x10204, sent as 04 02 01 00.
    EXPECT_EQ(large.left(5), bytes({0x04, 0x02, 0x01, 0x00, 0x05}));
    EXPECT_EQ(large.size(), 5 + 0x10203);

    Drivers::CANMessage frame(0x18FF0001, 2, {0xDE, 0xAD}, true);
    frame.isExtended = true;
    frame.timestamp = 0x0102030405060708;
    QByteArray out = "keep";
    // appendFrameMessage adds to the end and keeps "keep". Length 18 counts the type, 4
    // identifier, 8 time, channel, bus, flag byte and 2 data bytes. The constructor's fourth
    // argument, true, shows up as FlexibleDataRate.
    ScriptLink::appendFrameMessage(out, "CAN", frame);
    EXPECT_EQ(out, "keep" + bytes({18, 0, 0, 0, ScriptLink::Frame,       // length, type
                                   0x01, 0x00, 0xFF, 0x18,               // identifier
                                   8, 7, 6, 5, 4, 3, 2, 1,               // time
                                   2, ScriptLink::CanBus,                // channel, bus
                                   ScriptLink::Extended | ScriptLink::FlexibleDataRate, 0xDE, 0xAD}));

    Core::Hardware::RxSignalEvent signal;
    signal.bus = "LIN";
    signal.channel = 0;
    signal.messageName = "M";
    signal.signalName = "Sig";
    signal.value = 1.5; // 0x3FF8000000000000
    signal.frameId = 0x21;
    QByteArray signalMessage;
    // Length 23 counts the type 1, value 8, identifier 4, channel 1, bus 1, two 2-byte name
    // lengths and the 4 bytes "MSig", message name before signal name.
    ScriptLink::appendSignalMessage(signalMessage, signal);
    EXPECT_EQ(signalMessage, bytes({23, 0, 0, 0, ScriptLink::Signal,           // length, type
                                    0, 0, 0, 0, 0, 0, 0xF8, 0x3F,            // value
                                    0x21, 0, 0, 0, 0, ScriptLink::LinBus,    // identifier, channel, bus
                                    1, 0, 3, 0})                             // name lengths
                                 + "MSig");
}

TEST(ScriptLinkFraming, ReaderSplitsAStreamWhereverItIsCut)
{
    // The three messages take 10, 5 and 305 bytes, 320 in all, fed in chunks from 1 byte to more
    // than the whole stream.
    const QByteArray stream = ScriptHost::encodeMessage(1, "token") + ScriptHost::encodeMessage(4, QByteArray()) +
        ScriptHost::encodeMessage(5, QByteArray(300, 'z'));
    for (int chunk : {1, 2, 5, 7, 64, 1000}) {
        ScriptLink::MessageReader reader(ScriptLink::kMaxMessageLength);
        std::vector<std::pair<int, QByteArray>> messages;
        for (int at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            uint8_t type = 0;
            QByteArray payload;
            // next is drained after each append, since one chunk can complete several messages or
            // none.
            while (reader.next(type, payload) == ScriptLink::MessageReader::Result::Message)
                messages.emplace_back(type, payload);
        }
        ASSERT_EQ(messages.size(), 3u) << chunk;
        EXPECT_EQ(messages[0], std::make_pair(1, QByteArray("token")));
        EXPECT_EQ(messages[1], std::make_pair(4, QByteArray()));
        EXPECT_EQ(messages[2], std::make_pair(5, QByteArray(300, 'z')));
    }
}

TEST(ScriptLinkFraming, ReaderRejectsLengthsOutOfRange)
{
    struct Case {
        QByteArray input;
        uint32_t limit;
        ScriptLink::MessageReader::Result result;
    };
    using Result = ScriptLink::MessageReader::Result;
    // The last case lacks a full length field, so it waits rather than failing.
    const Case cases[] = {
        {bytes({0, 0, 0, 0}), 16, Result::Invalid},                // no room for the type
        {bytes({17, 0, 0, 0}), 16, Result::Invalid},               // above the limit, before any payload came
        {bytes({16, 0, 0, 0, 1}), 16, Result::NeedMore},           // at the limit: waits for the rest
        {bytes({0x01, 0x00, 0x00, 0x01}), ScriptLink::kMaxMessageLength, Result::Invalid}, // 16 MiB + 1
        {bytes({0x00, 0x00, 0x00, 0x01}), ScriptLink::kMaxMessageLength, Result::NeedMore}, // 16 MiB
        {bytes({1, 0, 0}), 16, Result::NeedMore},
    };
    for (const Case& c : cases) {
        ScriptLink::MessageReader reader(c.limit);
        reader.append(c.input);
        uint8_t type = 0;
        QByteArray payload;
        EXPECT_EQ(reader.next(type, payload), c.result) << c.input.toHex().toStdString();
    }
}

TEST(ScriptLinkFraming, SendRequestsAreCheckedBeforeUse)
{
    // Layout: a flag byte (1 sets extended), the identifier as 4 bytes (0x24, 0x01 gives 0x124),
    // one byte of channel name length, the name, then every remaining byte as data.
    const QByteArray good = bytes({1, 0x24, 0x01, 0, 0, 4}) + "CAN1" + bytes({9, 8});
    const auto request = ScriptLink::decodeSend(good);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->extended);
    EXPECT_EQ(request->id, 0x124u);
    EXPECT_EQ(request->channel, "CAN1");
    EXPECT_EQ(request->data, (std::vector<uint8_t>{9, 8}));

    EXPECT_FALSE(ScriptLink::decodeSend(bytes({0, 1, 0, 0})));                   // cut short
    EXPECT_FALSE(ScriptLink::decodeSend(bytes({0, 1, 0, 0, 0, 5}) + "CAN"));       // name beyond the end
    EXPECT_FALSE(ScriptLink::decodeSend(bytes({0, 1, 0, 0, 0, 2, 0xC3, 0x28})));  // not UTF-8
    // A zero-length name with nothing after it still decodes, leaving the channel and data empty.
    const auto empty = ScriptLink::decodeSend(bytes({0, 1, 0, 0, 0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->channel.isEmpty());
    EXPECT_TRUE(empty->data.empty());
}

TEST(ScriptHostLookups, ModulesPackagesAndProtectedNames)
{
    struct MissingCase {
        const char* text;
        const char* module;
    };
    // Takes the first quoted name after "No module named" and keeps only its top-level part, so
    // 'serial.tools' gives serial. An unquoted name, or one starting with a digit, gives an empty
    // result.
    for (const MissingCase& c : {MissingCase{"ModuleNotFoundError: No module named 'cv2'", "cv2"},
                                 MissingCase{"No module named 'serial.tools'", "serial"},
                                 MissingCase{"No module named cv2", ""},
                                 MissingCase{"No module named '9lives'", ""},
                                 MissingCase{"x No module named '_x1' y No module named 'b'", "_x1"},
                                 MissingCase{"", ""}})
        EXPECT_EQ(ScriptHost::missingModule(c.text), c.module) << c.text;

    struct PackageCase {
        const char* module;
        const char* package;
    };
    // Known import names map to their install name, and any other name comes back unchanged.
    // Matching is case-sensitive, so pil stays pil while PIL gives pillow.
    for (const PackageCase& c :
         {PackageCase{"cv2", "opencv-python"}, PackageCase{"PIL", "pillow"}, PackageCase{"yaml", "pyyaml"},
          PackageCase{"serial", "pyserial"}, PackageCase{"usb", "pyusb"}, PackageCase{"can", "python-can"},
          PackageCase{"sklearn", "scikit-learn"}, PackageCase{"skimage", "scikit-image"},
          PackageCase{"Crypto", "pycryptodome"}, PackageCase{"dateutil", "python-dateutil"},
          PackageCase{"docx", "python-docx"}, PackageCase{"pptx", "python-pptx"}, PackageCase{"bs4", "beautifulsoup4"},
          PackageCase{"win32api", "pywin32"}, PackageCase{"win32com", "pywin32"}, PackageCase{"pythoncom", "pywin32"},
          PackageCase{"visa", "pyvisa"}, PackageCase{"numpy", "numpy"}, PackageCase{"pil", "pil"}})
        EXPECT_EQ(ScriptHost::packageForModule(c.module), c.package) << c.module;

    for (const char* name : {"vyre", "tkinter", "turtle", "idlelib", "ensurepip", "venv"})
        EXPECT_TRUE(ScriptHost::isProtectedModule(name)) << name;
    // Protection matches exact names only, so Tkinter and vyre2 are not protected.
    for (const char* name : {"Tkinter", "numpy", "vyre2", ""})
        EXPECT_FALSE(ScriptHost::isProtectedModule(name)) << name;
}

TEST(ScriptHostLookups, ApplicationPythonAndPipWheel)
{
    TestSupport::TemporaryFolder folder;
    const QString dir = QString::fromStdString(folder.path());
    // Without python.exe the result is empty. Once the file exists, only x86_64 finds it.
    EXPECT_TRUE(ScriptHost::appPythonPathFor("x86_64", dir).isEmpty());
    TestSupport::writeFile(folder.file("python.exe"), "");
    EXPECT_EQ(ScriptHost::appPythonPathFor("x86_64", dir), QDir(dir).filePath("python.exe"));
    EXPECT_TRUE(ScriptHost::appPythonPathFor("i386", dir).isEmpty());
    EXPECT_TRUE(ScriptHost::appPythonPathFor("arm64", dir).isEmpty());

    EXPECT_TRUE(ScriptHost::pipWheelIn(dir).isEmpty());
    QDir(dir).mkdir("pip-99.whl"); // a folder is not a wheel
    // Folders and names not starting with pip are passed over. pip-9.0.1 sorts after pip-23.0
    // because '9' is above '2', so it is returned though its version is lower.
    TestSupport::writeFile(folder.file("pip-23.0-py3-none-any.whl"), "");
    TestSupport::writeFile(folder.file("pip-9.0.1-py2.py3-none-any.whl"), "");
    TestSupport::writeFile(folder.file("setuptools-1.whl"), "");
    // Name order, not version order.
    EXPECT_EQ(ScriptHost::pipWheelIn(dir), QDir(dir).filePath("pip-9.0.1-py2.py3-none-any.whl"));

    // An empty path never counts as the application's Python.
    EXPECT_FALSE(ScriptHost::isAppPython(QString()));
}

TEST(ScriptHostLookups, InterpreterChoice)
{
    TestSupport::coreApp();
    TestSupport::TemporaryFolder onlyPython;
    TestSupport::TemporaryFolder onlyPython3;
    makeExecutable(onlyPython.file("python"));
    makeExecutable(onlyPython3.file("python3"));
    const QString a = QString::fromStdString(onlyPython.path());
    const QString b = QString::fromStdString(onlyPython3.path());

    struct Case {
        QString path;
        QString expected;
    };
    // a holds only python and b only python3. With both on the path, python3 wins even from the
    // later entry, so every entry is searched for python3 before python. Empty entries, as in
    // "::", are skipped.
    const Case cases[] = {
        {a + ":" + b, b + "/python3"},
        {a, a + "/python"},
        // Relative entries (the working folder among them) are never searched.
        {"", ""},
        {".:relative/bin", ""},
        {"::" + a, a + "/python"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptHost::findPythonOnPath(c.path), c.expected) << c.path.toStdString();

    ScriptHost host;
    // A configured interpreter wins, even one that does not exist.
    host.setConfiguredPython("/nowhere/python3");
    EXPECT_EQ(host.pythonExecutable(), "/nowhere/python3");
    host.setConfiguredPython(QString());
    const QString automatic = host.pythonExecutable();
    // With nothing configured the machine may have no interpreter, so only the form of the answer
    // is checked.
    EXPECT_TRUE(automatic.isEmpty() || QDir::isAbsolutePath(automatic)) << automatic.toStdString();
}
