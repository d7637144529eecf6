/*
 * Tests loading seed-key libraries and computing keys with them. The build supplies test
 * libraries, given as TARVO_SEEDKEY_* paths, that answer a seed by XORing it with a mask set by
 * the level or the options, so every expected key can be worked out in the tables. A library the
 * user picks is trusted at once. A library a project names runs only when SeedKeyLibraryTrust
 * knows the file's current bytes or the ConfirmRun callback agrees. File headers are checked
 * before anything loads, using built libraries patched in temporary folders and hand-made PE
 * headers.
 */
#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/SeedKeyLibraryTrust.h"

#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

using Core::Diagnostics::SeedKeyDll;
using Core::Diagnostics::SeedKeyLibraryTrust;

namespace {

// The paths of the built test libraries come from build-time macros and are read as files by some
// tests below.
const QString kEx = QStringLiteral(TARVO_SEEDKEY_EX);
const QString kOpt = QStringLiteral(TARVO_SEEDKEY_OPT);
const QString kBoth = QStringLiteral(TARVO_SEEDKEY_BOTH);
const QString kLongKey = QStringLiteral(TARVO_SEEDKEY_LONG_KEY);
const QString kFailing = QStringLiteral(TARVO_SEEDKEY_FAILING);
const QString kNoEntry = QStringLiteral(TARVO_SEEDKEY_NO_ENTRY);

// Works on its own copy of the bytes and returns the masked copy.
std::vector<uint8_t> xorAll(std::vector<uint8_t> bytes, uint8_t mask)
{
    for (auto& b : bytes)
        b ^= mask;
    return bytes;
}

const std::vector<uint8_t> kSeed{0x11, 0x22, 0x33, 0x44};

// The user's confirmations for the tests that load libraries the user picked.
SeedKeyLibraryTrust& userTrust()
{
    // Function-local statics make one settings file in one temporary folder. All tests that load
    // through userTrust share it from first use.
    static TestSupport::TemporaryFolder folder;
    static SeedKeyLibraryTrust trust(QString::fromStdString(folder.file("user.ini")));
    return trust;
}

TEST(SeedKeyDll, ChoosesTheEntryPointByWhatIsExportedAndTheOptions)
{
    struct Case {
        const char* name;
        QString path;
        std::string options;
        bool hasOpt;
        std::vector<uint8_t> key;
    };
    // Ex gives seed XOR (0x50 + level), here 0x53. Opt gives XOR 0xA0 with empty options and XOR
    // ('Z' ^ 0xA0) with "Z". A library with both exports uses Ex when the options are empty and
    // Opt otherwise. An Ex-only library ignores the options.
    const uint8_t level = 3;
    const Case cases[] = {
        {"Ex only, options ignored", kEx, "Z", false, xorAll(kSeed, 0x50 + level)},
        {"Opt only, empty options", kOpt, "", true, xorAll(kSeed, 0xA0)},
        {"Opt only, with options", kOpt, "Z", true, xorAll(kSeed, 'Z' ^ 0xA0)},
        {"both, no options uses Ex", kBoth, "", true, xorAll(kSeed, 0x50 + level)},
        {"both, options use Opt", kBoth, "Z", true, xorAll(kSeed, 'Z' ^ 0xA0)},
    };
    for (const Case& c : cases) {
        SeedKeyDll dll;
        QString error;
        ASSERT_TRUE(dll.loadChosenByUser(c.path, userTrust(), &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(dll.path(), c.path) << c.name;
        EXPECT_EQ(dll.hasGenerateKeyExOpt(), c.hasOpt) << c.name;
        // The key starts as 0xEE, so a key that was never overwritten fails the comparison.
        std::vector<uint8_t> key{0xEE};
        ASSERT_TRUE(dll.computeKey(kSeed, level, c.options, &key, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(key, c.key) << c.name;
    }
}

TEST(SeedKeyDll, KeyFailuresGiveTheirTexts)
{
    struct Case {
        QString path;
        std::vector<uint8_t> seed;
        uint8_t level;
        QString error;
    };
    // The failing library turns levels 1, 2 and 3 into codes with their own texts, and level 77
    // into the generic error-code text. A 257-byte seed gives "too small", while a 256-byte key is
    // accepted below.
    const Case cases[] = {
        {kFailing, kSeed, 1, "The DLL could not calculate the key: the key buffer is too small."},
        {kFailing, kSeed, 2, "The DLL could not calculate the key: the security level is not supported by the DLL."},
        {kFailing, kSeed, 3, "The DLL could not calculate the key: the variant is not supported by the DLL."},
        {kFailing, kSeed, 77, "The DLL could not calculate the key: error code 77."},
        {kLongKey, kSeed, 1, "The DLL returned no key."},
        {kEx, {}, 1, "The seed is empty."},
        {kEx, std::vector<uint8_t>(257, 1), 1, "The DLL could not calculate the key: the key buffer is too small."},
    };
    for (const Case& c : cases) {
        SeedKeyDll dll;
        ASSERT_TRUE(dll.loadChosenByUser(c.path, userTrust())) << c.path.toStdString();
        std::vector<uint8_t> key{0xEE};
        QString error;
        EXPECT_FALSE(dll.computeKey(c.seed, c.level, "", &key, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(key, std::vector<uint8_t>{0xEE}) << "a failure leaves the caller's key alone";
    }
    SeedKeyDll failing;
    ASSERT_TRUE(failing.loadChosenByUser(kFailing, userTrust()));
    std::vector<uint8_t> key;
    // Level 0 with a 256-byte seed must give a key that fills the whole 256-byte buffer.
    EXPECT_TRUE(failing.computeKey(std::vector<uint8_t>(256, 7), 0, "", &key)) << "a full 256-byte key is a key";
    EXPECT_EQ(key.size(), 256u);
}

// A copy of a built library with bytes changed at some offsets.
std::string patchedCopy(const TestSupport::TemporaryFolder& folder, const QString& original, const char* name,
                        std::vector<std::pair<size_t, char>> patches)
{
    std::string content = TestSupport::readFile(original.toStdString());
    // Offsets are not checked against the content's size. Each caller patches only fields inside
    // the ELF header.
    for (auto [offset, value] : patches)
        content[offset] = value;
    const std::string path = folder.file(name);
    TestSupport::writeFile(path, content);
    return path;
}

std::string peFile(uint16_t machine)
{
    // Builds 0x90 zero bytes with "MZ" first and the PE header offset 0x80 at 60, of which only
    // the low byte is set. The "PE\0\0" signature sits at 0x80, and the machine field follows at
    // 0x84, low byte first.
    std::string content(0x90, '\0');
    content[0] = 'M';
    content[1] = 'Z';
    content[60] = char(0x80);
    content.replace(0x80, 4, std::string("PE\0\0", 4));
    content[0x84] = char(machine & 0xFF);
    content[0x85] = char(machine >> 8);
    return content;
}

TEST(SeedKeyDll, FilesAreCheckedBeforeAnythingIsLoaded)
{
    TestSupport::TemporaryFolder folder;
    TestSupport::writeFile(folder.file("text.dll"), "not a library at all, but long enough to be read as a header\n"
                                                     "......................................................\n");
    TestSupport::writeFile(folder.file("x64.dll"), peFile(0x8664));
    TestSupport::writeFile(folder.file("x86.dll"), peFile(0x014C));
    // e_machine at offset 18 set to 40 (ARM), and e_type at 16 set to 2 (an executable).
    const std::string otherMachine = patchedCopy(folder, kEx, "arm.so", {{18, 40}, {19, 0}});
    const std::string executable = patchedCopy(folder, kEx, "exec.so", {{16, 2}});
    // Byte 4 is the ELF class, and 1 marks a 32-bit file, so this copy differs from the others
    // only in word size.
    const std::string wordSize = patchedCopy(folder, kEx, "elf32.so", {{4, 1}});

    struct Case {
        QString path;
        QString error; // prefix of the expected text
    };
    // The expected texts are prefixes, so the errors may add detail after them. The x86 file
    // passes the header checks but, being only a header, cannot be loaded.
    const Case cases[] = {
        {"seedkey.so", "The seed-key library must be given with its absolute path."},
        {QString::fromStdString(folder.file("missing.dll")), "The file does not exist."},
        {QString::fromStdString(folder.file("text.dll")), "This is not a valid DLL file."},
        {QString::fromStdString(executable), "This is not a valid DLL file."},
        {QString::fromStdString(folder.file("x64.dll")),
         "This is a 64-bit DLL; a 32-bit version is needed. Ask the ECU supplier for the 32-bit seed-key DLL."},
        {QString::fromStdString(otherMachine), "This library is built for another processor (machine 40, 64-bit)"},
        {QString::fromStdString(wordSize), "This library is built for another processor"},
        {QString::fromStdString(folder.file("x86.dll")), "The DLL cannot be loaded: "},
        {kNoEntry, "The DLL does not provide GenerateKeyEx or GenerateKeyExOpt."},
    };
    for (const Case& c : cases) {
        SeedKeyDll dll;
        // A working library is loaded first, so each failed load must also drop it.
        ASSERT_TRUE(dll.loadChosenByUser(kEx, userTrust()));
        QString error;
        EXPECT_FALSE(dll.loadChosenByUser(c.path, userTrust(), &error)) << c.path.toStdString();
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_FALSE(dll.isLoaded()) << "a failed load leaves nothing loaded";
        EXPECT_TRUE(dll.path().isEmpty());
        // With nothing loaded, computeKey fails with the not-loaded text before the null key
        // pointer matters.
        EXPECT_FALSE(dll.computeKey(kSeed, 1, "", nullptr, &error));
        EXPECT_EQ(error, "No seed-key DLL is loaded.");
    }
}

TEST(SeedKeyDll, MachineFieldOfPeImages)
{
    TestSupport::TemporaryFolder folder;
    struct Case {
        std::string content;
        uint16_t machine;
    };
    std::string noSignature = peFile(0x014C);
    // Byte 0x82 is inside the signature, so "PE\0\0" no longer matches.
    noSignature[0x82] = 'X';
    std::string farOffset = peFile(0x014C);
    // Setting byte 62 to 0x10 makes the header offset 0x100080, far past the end of the file.
    farOffset[62] = 0x10;
    const Case cases[] = {
        {peFile(0x014C), 0x014C}, {peFile(0x8664), 0x8664}, {peFile(0x014C).substr(0, 63), 0},
        {noSignature, 0},         {farOffset, 0},           {"ZM" + peFile(0x014C).substr(2), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = folder.file("f" + std::to_string(i) + ".dll");
        TestSupport::writeFile(path, cases[i].content);
        EXPECT_EQ(Core::Diagnostics::peMachineType(QString::fromStdString(path)), cases[i].machine) << i;
    }
    // A file that cannot be read gives 0 as well.
    EXPECT_EQ(Core::Diagnostics::peMachineType(QStringLiteral("/nonexistent.dll")), 0);
}

TEST(SeedKeyDll, UnloadForgetsTheLibrary)
{
    SeedKeyDll dll;
    ASSERT_TRUE(dll.loadChosenByUser(kBoth, userTrust()));
    dll.unload();
    EXPECT_FALSE(dll.isLoaded());
    EXPECT_FALSE(dll.hasGenerateKeyExOpt());
    EXPECT_TRUE(dll.path().isEmpty());
}

TEST(SeedKeyLibraryTrust, ConfirmationHoldsUntilTheFileChanges)
{
    TestSupport::TemporaryFolder folder;
    const QString settings = QString::fromStdString(folder.file("user.ini"));
    const std::string library = folder.file("supplier.so");
    TestSupport::writeFile(library, TestSupport::readFile(kEx.toStdString()));
    const QString path = QString::fromStdString(library);

    SeedKeyLibraryTrust trust(settings);
    EXPECT_FALSE(trust.isTrusted(path));
    ASSERT_TRUE(trust.trust(path));
    EXPECT_TRUE(trust.isTrusted(path));
    EXPECT_TRUE(SeedKeyLibraryTrust(settings).isTrusted(path)) << "kept in the settings";
    // A path through x/../ names the same file and is trusted, so paths are compared after they
    // are resolved.
    EXPECT_TRUE(trust.isTrusted(QString::fromStdString(folder.path() + "/x/../supplier.so")));
    EXPECT_FALSE(trust.isTrusted(QStringLiteral("supplier.so"))) << "relative paths are never trusted";
    EXPECT_FALSE(trust.trust(QStringLiteral("supplier.so")));

    // New bytes at the same path remove the trust until they are confirmed again.
    TestSupport::writeFile(library, TestSupport::readFile(kOpt.toStdString()));
    EXPECT_FALSE(trust.isTrusted(path)) << "a changed file must be confirmed again";
    ASSERT_TRUE(trust.trust(path));
    EXPECT_TRUE(trust.isTrusted(path));
    trust.forget(path);
    EXPECT_FALSE(trust.isTrusted(path));
    // A file that does not exist cannot be trusted.
    EXPECT_FALSE(trust.trust(QString::fromStdString(folder.file("missing.so"))));
}

TEST(SeedKeyDll, ProjectNamedLibrariesRunOnlyOnceTheUserConfirmedThoseBytes)
{
    TestSupport::TemporaryFolder folder;
    SeedKeyLibraryTrust trust(QString::fromStdString(folder.file("user.ini")));
    const std::string library = folder.file("supplier.so");
    const QString path = QString::fromStdString(library);
    const std::string exBytes = TestSupport::readFile(kEx.toStdString());
    const std::string optBytes = TestSupport::readFile(kOpt.toStdString());
    TestSupport::writeFile(library, exBytes);

    QStringList asked;
    QStringList* askedList = &asked;
    // answer(yes) makes a ConfirmRun callback that records each path it is asked about and answers
    // yes. The list is captured by pointer so the copies share it.
    auto answer = [askedList](bool yes) {
        return SeedKeyDll::ConfirmRun([askedList, yes](const QString& p) {
            *askedList << p;
            return yes;
        });
    };
    const uint8_t level = 1;
    std::vector<uint8_t> key;

    struct Step {
        const char* name;
        std::string content; // written to the file before the load; empty: left as it is
        bool answer;
        bool loads;
        int questions;
    };
    // The steps run in order on one trust file and one library path. A declined run stores
    // nothing. A confirmed one lets the next load pass with no question even when the answer would
    // be no. New bytes need a new question.
    const Step steps[] = {
        {"declined: nothing runs", {}, false, false, 1},
        {"declined again: asked again", {}, false, false, 1},
        {"accepted", {}, true, true, 1},
        {"confirmed before: no question", {}, false, true, 0},
        {"file changed: asked again", optBytes, false, false, 1},
        {"changed file accepted", {}, true, true, 1},
        {"same bytes as confirmed: no question", {}, false, true, 0},
    };
    for (const Step& s : steps) {
        if (!s.content.empty())
            TestSupport::writeFile(library, s.content);
        asked.clear();
        SeedKeyDll dll;
        QString error;
        EXPECT_EQ(dll.loadNamedByProject(path, trust, answer(s.answer), &error), s.loads) << s.name;
        EXPECT_EQ(dll.isLoaded(), s.loads) << s.name;
        EXPECT_EQ(asked.size(), s.questions) << s.name;
        if (s.questions > 0) {
            EXPECT_EQ(asked.front(), path) << s.name;
        }
        if (!s.loads) {
            EXPECT_EQ(error, "Running this library was not allowed.") << s.name;
        }
    }

    SeedKeyDll dll;
    QString error;
    // A relative path is refused before anyone is asked.
    EXPECT_FALSE(dll.loadNamedByProject(QStringLiteral("supplier.so"), trust, answer(true), &error));
    EXPECT_EQ(error, "The seed-key library must be given with its absolute path.");
    // The file gets the first library's bytes back. With no callback, nobody can be asked, and the
    // load must fail.
    TestSupport::writeFile(library, exBytes);
    EXPECT_FALSE(dll.loadNamedByProject(path, trust, nullptr, &error)) << "nobody to ask: nothing runs";

    // The user's own choice in the file chooser is the confirmation.
    asked.clear();
    // The user's own choice marks the file trusted. The named load after it asks nothing, even
    // though its answer would be no.
    ASSERT_TRUE(dll.loadChosenByUser(path, trust, &error)) << error.toStdString();
    EXPECT_TRUE(trust.isTrusted(path));
    ASSERT_TRUE(dll.loadNamedByProject(path, trust, answer(false), &error));
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_TRUE(dll.computeKey(kSeed, level, "", &key));
    // Level 1 gives the mask 0x50 + 1 = 0x51.
    EXPECT_EQ(key, xorAll(kSeed, 0x50 + level));
}

TEST(SeedKeyDll, AFileSwappedAfterTheCheckIsNotRun)
{
    TestSupport::TemporaryFolder folder;
    SeedKeyLibraryTrust trust(QString::fromStdString(folder.file("user.ini")));
    const std::string library = folder.file("supplier.so");
    const QString path = QString::fromStdString(library);
    TestSupport::writeFile(library, TestSupport::readFile(kEx.toStdString()));

    // While the user reads the question, someone puts another library in the file's place.
    SeedKeyDll dll;
    QString error;
    // The callback swaps the file while the question is open and then says yes. The load must
    // still succeed with the bytes that were checked.
    ASSERT_TRUE(dll.loadNamedByProject(
        path, trust,
        [&](const QString&) {
            TestSupport::writeFile(library, TestSupport::readFile(kOpt.toStdString()));
            return true;
        },
        &error))
        << error.toStdString();
    EXPECT_FALSE(dll.hasGenerateKeyExOpt()) << "the bytes that were checked are the ones that run";
    std::vector<uint8_t> key;
    ASSERT_TRUE(dll.computeKey(kSeed, 3, "Z", &key));
    // If the swapped Opt library had run, the "Z" options would have chosen Opt. XOR 0x53 is the
    // Ex key for level 3.
    EXPECT_EQ(key, xorAll(kSeed, 0x53));
    EXPECT_FALSE(trust.isTrusted(path)) << "the confirmation covers the confirmed bytes, not the swapped file";

    int questions = 0;
    // The comma expression counts the question and then declines. No trust was stored for the
    // swapped bytes, so the user is asked exactly once and the load fails.
    EXPECT_FALSE(dll.loadNamedByProject(path, trust, [&](const QString&) { return ++questions, false; }, &error));
    EXPECT_EQ(questions, 1);
}

} // namespace
