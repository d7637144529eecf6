// The Flash page: reading its form, what it shows of a file, the settings it hands the project,
// and programming runs against the simulated ECU, with pictures of the page idle, running and
// failed.

#include "TarvoPaths.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/widgets/FlashPanel.h"
#include "gui/widgets/FlashPanelTexts.h"
#include "gui/support/IsolatedSettings.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using Core::Diagnostics::FlashCustomStep;
using Core::Diagnostics::FlashSequence;
using GUI::Widgets::FlashPanel;

namespace {

// The two-segment HEX file that every run and summary below loads; once loaded the page sums it up
// as "3.6 KB in 2 segment(s)".
const QString kFlashTwoSegments = QStringLiteral(TARVO_FIXTURES_DIR "/flash/two_segments.hex");

template <typename T>
T* child(QWidget& page, const char* name)
{
    // Looks a child up by its object name and records a failure that names it when it is absent,
    // but still returns the null pointer. Callers dereference the result directly, so this check
    // is what tells which name was missing.
    T* widget = page.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Only the text changes: QLineEdit::setText does not emit editingFinished. Filling a field this
// way therefore never sends configChanged by itself.
void setText(FlashPanel& page, const char* field, const QString& text)
{
    child<QLineEdit>(page, field)->setText(text);
}

// The simulated ECU, optionally failing every transfer of block 2 after the first `failFrom` ones.
class FaultyEcu : public Drivers::DiagBackend {
public:
    // Wraps a SimDiagBackend built with 0 and the given response delay. Tests pick a delay that
    // makes a run long enough for what they watch: 2 ms for progress, 20 ms for cancelling, 800 ms
    // for pictures.
    explicit FaultyEcu(int responseDelayMs) : m_ecu(0, responseDelayMs) {}
    // Configuration passes straight through to the wrapped ECU.
    Drivers::DiagResult configure(const Core::Models::EcuPreset& preset) override { return m_ecu.configure(preset); }
    Drivers::DiagResult request(const std::vector<uint8_t>& request, bool functional) override
    {
        // While failBlock2 is set, a request of more than two bytes whose first byte is 0x36 and
        // second byte is 2 gets a Timeout result and never reaches the wrapped ECU. The page
        // reports this as "No response from the ECU" for the block at 0x00001400.
        if (failBlock2 && request.size() > 2 && request[0] == 0x36 && request[1] == 2) {
            Drivers::DiagResult timeout;
            timeout.status = Drivers::DiagStatus::Timeout;
            return timeout;
        }
        // Every other request, and every request while the flag is clear, goes to the wrapped ECU
        // unchanged.
        return m_ecu.request(request, functional);
    }
    // Reports success without sending anything.
    bool setTesterPresent(int) override { return true; }

    // Read on each request and flipped by the tests between runs; being atomic, the reads and
    // writes need no lock.
    std::atomic<bool> failBlock2{false};

private:
    Drivers::SimDiagBackend m_ecu;
};

// Formats the key that SimDiagBackend derives from its seed() as two-digit lowercase hex bytes
// separated by spaces. For example, bytes 0x0A and 0xFF give "0a ff " and then "0a ff" once the
// trailing space is trimmed.
QString simulatedKeyText()
{
    const auto key = Drivers::SimDiagBackend::keyForSeed(Drivers::SimDiagBackend::seed());
    QString text;
    for (uint8_t byte : key)
        text += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0'));
    return text.trimmed();
}

class FlashPanelTest : public ::testing::Test {
protected:
    // Every page answers each confirmation with yes, types the matching key at the prompt and
    // reads default diagnostics settings. A run therefore needs no user, and single tests replace
    // these hooks only where they examine them.
    void SetUp() override
    {
        TestSupport::guiApp();
        page = std::make_unique<FlashPanel>();
        page->resize(1100, 760);
        page->setConfirm([](const QString&) { return true; });
        page->setKeyPrompt([](const QString&) { return simulatedKeyText(); });
        page->setSettingsSource([] { return Core::Models::DiagnosticsConfig{}; });
    }

    bool waitForRunEnd()
    {
        // Events are processed inside the poll so that updates queued for the page reach it. The
        // result is false when waitUntil gives up before the run ends.
        return TestSupport::waitUntil([this] {
            QApplication::processEvents();
            return !page->isRunning();
        });
    }

    // The status label carries the run's outcome texts that the tests compare.
    QString status() { return child<QLabel>(*page, "flashStatus")->text(); }

    std::unique_ptr<FlashPanel> page;
};

TEST_F(FlashPanelTest, HexFieldsReportTheFirstBadOne)
{
    // An empty error means the field's own text is accepted. The only message left then comes from
    // the bad check routine ID set below.
    struct Case {
        const char* field;
        QString text;
        QString error; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"flashPreCheckRid", QStringLiteral("10000"), QStringLiteral("Pre-programming check routine ID must be a hex value up to FFFF.")},
        {"flashPreCheckRid", QStringLiteral("0x0203"), QString()},
        {"flashSecurityLevel", QStringLiteral("80"), QStringLiteral("Security level must be a hex value up to 7F.")},
        {"flashSecurityLevel", QStringLiteral(" 0X11 "), QString()},
        {"flashSecurityLevel", QStringLiteral("02"), QStringLiteral("The security level must be odd, for example 01 or 11.")},
        {"flashEraseRid", QStringLiteral("FF0G"), QStringLiteral("Erase routine ID must be a hex value up to FFFF.")},
        {"flashEraseRid", QString(), QStringLiteral("Erase routine ID must be a hex value up to FFFF.")},
        {"flashDataFormat", QStringLiteral("100"), QStringLiteral("Data format must be a hex value up to FF.")},
        {"flashCheckRid", QStringLiteral("-1"), QStringLiteral("Check routine ID must be a hex value up to FFFF.")},
    };
    for (const Case& c : cases) {
        // An empty configuration puts every field back to its default, so no case inherits text
        // from the one before it.
        page->applyConfig({});
        setText(*page, c.field, c.text);
        // A later bad field never replaces the first message.
        if (QLatin1String(c.field) != QLatin1String("flashCheckRid"))
            setText(*page, "flashCheckRid", QStringLiteral("zz"));
        // ok starts true so that EXPECT_FALSE proves readForm actually cleared it.
        bool ok = true;
        QString error;
        const FlashSequence sequence = page->readForm(&ok, &error);
        EXPECT_FALSE(ok) << c.field;
        // The accepted texts show that a 0x or 0X prefix and surrounding spaces are allowed. Those
        // cases fall through to the "zz" check field. In the "10000" case the pre-check message
        // wins over the later "zz", because only the first bad field is reported.
        const QString expected =
            c.error.isEmpty() ? QStringLiteral("Check routine ID must be a hex value up to FFFF.") : c.error;
        EXPECT_EQ(error, expected) << c.field << " " << c.text.toStdString();
        EXPECT_EQ(sequence.checkRid, 0xFF01) << "a bad field keeps its default";
    }
}

TEST_F(FlashPanelTest, EvenSecurityLevelIsAcceptedWithoutSecurityAccess)
{
    // The odd-level rule applies only while security access is on. With the checkbox cleared, 02
    // is read as level 2 and the form is valid.
    setText(*page, "flashSecurityLevel", QStringLiteral("02"));
    child<QCheckBox>(*page, "flashSecurity")->setChecked(false);
    bool ok = false;
    const FlashSequence sequence = page->readForm(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sequence.securityLevel, 2);
}

TEST_F(FlashPanelTest, CustomStepWithoutBytesIsNamedByItsRowAndStillKept)
{
    // Step 2 has an empty request. Reading fails with a message that numbers it from 1, yet
    // readForm still returns both rows with their flags exactly as applied.
    QJsonObject config;
    FlashSequence sequence;
    sequence.customSteps = {{FlashCustomStep::End, QStringLiteral("31 01 02 03"), true, false},
                            {FlashCustomStep::AfterDownload, QString(), false, true}};
    config.insert(QStringLiteral("sequence"), sequence.toJson());
    page->applyConfig(config);
    bool ok = true;
    QString error;
    const FlashSequence read = page->readForm(&ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("Custom step 2: the request must be hex bytes, for example 31 01 02 03."));
    // Keeping the bad row lets the user correct it rather than lose it.
    EXPECT_EQ(read.customSteps, sequence.customSteps);
}

TEST_F(FlashPanelTest, BinStartTexts)
{
    struct Case {
        QString text;
        bool loads;
        qint64 written; // -1: not in the configuration
    };
    // Both "0x08000000" and "08000000" load and are stored as 0x08000000. A trailing 'h' is
    // refused and nothing is stored. "0" loads, but no binStart key is written, so a zero start is
    // not kept in the configuration.
    const std::vector<Case> cases = {
        {QStringLiteral("0x08000000"), true, 0x08000000},
        {QStringLiteral("08000000"), true, 0x08000000},
        {QStringLiteral("08000000h"), false, -1},
        {QStringLiteral("0"), true, -1},
    };
    // A 1536-byte BIN file: 1536 / 1024 = 1.5, so the summary begins "1.5 KB".
    TestSupport::TemporaryFolder folder;
    const QString bin = QString::fromStdString(folder.path()) + "/app.bin";
    QFile file(bin);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, '\x5A'));
    file.close();
    for (const Case& c : cases) {
        setText(*page, "flashBinStart", c.text);
        QString error;
        EXPECT_EQ(page->loadFile(bin, &error), c.loads) << c.text.toStdString();
        if (!c.loads) {
            EXPECT_EQ(error, QStringLiteral("The BIN start address must be hex, for example 08000000."));
        }
        const QJsonObject config = page->configObject();
        // The key is present exactly when the case expects a written address (written >= 0).
        EXPECT_EQ(config.contains(QStringLiteral("binStart")), c.written >= 0) << c.text.toStdString();
        if (c.written >= 0) {
            EXPECT_EQ(config.value(QStringLiteral("binStart")).toVariant().toLongLong(), c.written);
        }
    }
    // After the refused "08000000h", the last case "0" loads the file again, so the summary still
    // shows its size.
    EXPECT_EQ(child<QLabel>(*page, "flashSummary")->text().left(6), QStringLiteral("1.5 KB"));
}

TEST_F(FlashPanelTest, SizeTexts)
{
    // 1023 stays in bytes and 1536 shows one decimal as 1.5 KB. 3 * 1048576 shows two decimals as
    // 3.00 MB. 1048575 is one byte short of a megabyte: 1048575 / 1024 = 1023.999, printed as
    // "1024.0 KB", so the unit follows the byte count, not the rounded figure.
    const std::vector<std::pair<uint64_t, QString>> cases = {
        {1000, QStringLiteral("1000 B")}, {1023, QStringLiteral("1023 B")}, {1536, QStringLiteral("1.5 KB")},
        {3 * 1048576, QStringLiteral("3.00 MB")}, {1048575, QStringLiteral("1024.0 KB")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(GUI::Widgets::flashSizeText(bytes), text) << bytes;
}

TEST_F(FlashPanelTest, FileOfTheProjectThatIsGoneStaysNamedAndStartIsOff)
{
    // A back-end is present, so Start stays off only because the file cannot be loaded.
    page->setBackend(std::make_shared<Drivers::SimDiagBackend>(0, 0), QString());
    QJsonObject config;
    config.insert(QStringLiteral("file"), QStringLiteral("/nonexistent/firmware.hex"));
    page->applyConfig(config);
    EXPECT_EQ(child<QLineEdit>(*page, "flashFilePath")->text(), QStringLiteral("/nonexistent/firmware.hex"));
    EXPECT_EQ(child<QLabel>(*page, "flashSummary")->text(),
              QStringLiteral("The file used last time cannot be loaded. Select it again."));
    EXPECT_FALSE(child<QPushButton>(*page, "flashStart")->isEnabled());
    // The path missing on disk still comes back in the configuration, so the project keeps naming
    // it.
    EXPECT_EQ(page->configObject().value(QStringLiteral("file")).toString(), QStringLiteral("/nonexistent/firmware.hex"));
}

TEST_F(FlashPanelTest, ConfigurationTravelsBackWithoutEmitting)
{
    FlashSequence sequence;
    sequence.securityLevel = 0x11;
    sequence.maxBlockLength = 0x102;
    sequence.customSteps = {{FlashCustomStep::BeforeProgramming, QStringLiteral("10 83"), true, true}};
    // The sequence, the file and the start address together make a configuration that configObject
    // must return unchanged.
    QJsonObject config{{QStringLiteral("sequence"), sequence.toJson()},
                       {QStringLiteral("file"), kFlashTwoSegments},
                       {QStringLiteral("binStart"), 0x1000}};
    QSignalSpy changes(page.get(), &FlashPanel::configChanged);
    page->applyConfig(config);
    // Applying a configuration fills the form without sending configChanged.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(page->configObject(), config);
    EXPECT_EQ(child<QTableWidget>(*page, "flashSegments")->rowCount(), 2);
    EXPECT_EQ(child<QLabel>(*page, "flashSummary")->text(), QStringLiteral("3.6 KB in 2 segment(s), CRC32 13A88287"));

    setText(*page, "flashSecurityLevel", QStringLiteral("21"));
    // setText alone emits nothing, so the signal a finished edit would send is raised here by
    // hand. It yields exactly one configChanged, whose sequence carries the new level 0x21.
    emit child<QLineEdit>(*page, "flashSecurityLevel")->editingFinished();
    ASSERT_EQ(changes.count(), 1);
    const QJsonObject emitted = changes.at(0).at(0).toJsonObject();
    EXPECT_EQ(FlashSequence::fromJson(emitted.value(QStringLiteral("sequence")).toObject()).securityLevel, 0x21);
}

TEST_F(FlashPanelTest, SequenceFileExportAndImport)
{
    TestSupport::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.path()) + "/flash_sequence.json";
    FlashSequence sequence;
    sequence.erase = false;
    sequence.customSteps = {{FlashCustomStep::End, QStringLiteral("11 03"), false, true}};
    // erase switched off and a custom step at End make the exported sequence differ from the
    // defaults, so the import below is seen to change the form.
    page->applyConfig({{QStringLiteral("sequence"), sequence.toJson()}});
    ASSERT_TRUE(page->exportSequence(path));

    // The form goes back to defaults before importing, so equality afterwards comes from the file.
    page->applyConfig({});
    QSignalSpy changes(page.get(), &FlashPanel::configChanged);
    ASSERT_TRUE(page->importSequence(path));
    EXPECT_EQ(page->readForm(), sequence);
    // An import sends configChanged once.
    EXPECT_EQ(changes.count(), 1);

    QString error;
    const QString notJson = QString::fromStdString(folder.path()) + "/list.json";
    QFile file(notJson);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2]");
    file.close();
    // A file holding a JSON array is refused and leaves the form as it was.
    EXPECT_FALSE(page->importSequence(notJson, &error));
    EXPECT_EQ(error, QStringLiteral("This is not a flash sequence file."));
    EXPECT_EQ(page->readForm(), sequence);

    // A folder that does not exist makes the export fail with the write message.
    EXPECT_FALSE(page->exportSequence(QStringLiteral("/nonexistent/folder/x.json"), &error));
    EXPECT_EQ(error, QStringLiteral("The file cannot be written."));
}

TEST_F(FlashPanelTest, WithoutBackEndTheHintShowsAndNothingStarts)
{
    // A loaded file without a back-end leaves Start off and shows the default hint.
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    EXPECT_FALSE(child<QPushButton>(*page, "flashStart")->isEnabled());
    EXPECT_EQ(child<QLabel>(*page, "flashHint")->text(),
              QStringLiteral("Connect MZR-NVB (or the simulated CAN device) on the Hardware page first."));
    // A null back-end with a reason shows that reason as the hint.
    page->setBackend(nullptr, QStringLiteral("Diagnostics need a CAN channel."));
    EXPECT_EQ(child<QLabel>(*page, "flashHint")->text(), QStringLiteral("Diagnostics need a CAN channel."));
    page->setBackend(std::make_shared<Drivers::SimDiagBackend>(0, 0), QString());
    EXPECT_TRUE(child<QPushButton>(*page, "flashStart")->isEnabled());
    // The addressing line reflects the defaults of DiagnosticsConfig, because SetUp's settings
    // source returns a default-constructed one.
    EXPECT_EQ(child<QLabel>(*page, "flashAddressing")->text(),
              QStringLiteral("CAN1 · request 7E0 · response 7E8 · functional 7DF (set on the Diagnostics page)"));
}

TEST_F(FlashPanelTest, RunWithTypedKeyFinishesWithProgress)
{
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    page->setBackend(std::make_shared<FaultyEcu>(2), QString());
    QString prompt;
    // The prompt text is captured so the requested level can be checked after the run.
    page->setKeyPrompt([&prompt](const QString& text) {
        prompt = text;
        return simulatedKeyText();
    });
    page->show();
    TestSupport::saveCapture(*page, QStringLiteral("flash_page_idle.png"));
    // startFlashing returns with the run already under way and the controls locked: Start off,
    // Cancel on, settings off.
    page->startFlashing();
    ASSERT_TRUE(page->isRunning());
    EXPECT_EQ(status(), QStringLiteral("Flashing…"));
    EXPECT_FALSE(child<QPushButton>(*page, "flashStart")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*page, "flashCancel")->isEnabled());
    EXPECT_FALSE(child<QWidget>(*page, "flashSettings")->isEnabled());

    // Handing over a back-end during the run changes nothing.
    page->setBackend(nullptr, QString());
    // The wait ends once the progress text carries a remaining-time estimate, so the running
    // picture shows one.
    ASSERT_TRUE(TestSupport::waitUntil([this] {
        QApplication::processEvents();
        return child<QLabel>(*page, "flashProgressText")->text().contains(QStringLiteral("s left"));
    }));
    TestSupport::saveCapture(*page, QStringLiteral("flash_page_running.png"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(status().startsWith(QStringLiteral("Flashing completed in "))) << status().toStdString();
    // Level 01 is the level the default sequence asks for.
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Seed (level 01): "))) << prompt.toStdString();
    EXPECT_TRUE(child<QPushButton>(*page, "flashStart")->isEnabled()) << "the back-end stayed";
    // The progress line ends at the full file size, 3.6 KB of 3.6 KB.
    EXPECT_TRUE(child<QLabel>(*page, "flashProgressText")->text().startsWith(QStringLiteral("3.6 KB / 3.6 KB")));
}

TEST_F(FlashPanelTest, FailedBlockOffersResumeUntilTheBackEndGoes)
{
    auto ecu = std::make_shared<FaultyEcu>(0);
    // Set before the run, so the second block's transfer fails on every attempt.
    ecu->failBlock2 = true;
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    page->setBackend(ecu, QString());
    page->startFlashing();
    ASSERT_TRUE(waitForRunEnd());
    // The failure names the step, the ECU's answer and the block address, then offers Resume.
    EXPECT_EQ(status(), QStringLiteral("Failed at \"Transfer data\": No response from the ECU (block at 0x00001400) · "
                                       "Resume continues from the failed block."));
    auto* resume = child<QPushButton>(*page, "flashResume");
    EXPECT_TRUE(resume->isEnabled());
    // A page made in each language, as the program makes it, failed the same way.
    TestSupport::forEachLanguageAndTheme([ecu](const char* language, const char* theme) {
        FlashPanel shown;
        shown.resize(1100, 760);
        shown.setConfirm([](const QString&) { return true; });
        shown.setKeyPrompt([](const QString&) { return simulatedKeyText(); });
        shown.setSettingsSource([] { return Core::Models::DiagnosticsConfig{}; });
        shown.applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
        shown.setBackend(ecu, QString());
        shown.show();
        shown.startFlashing();
        EXPECT_TRUE(TestSupport::waitUntil([&shown] {
            QApplication::processEvents();
            return !shown.isRunning();
        }));
        TestSupport::saveCapture(shown, QStringLiteral("flash_page_failed_%1_%2.png").arg(language, theme));
    });

    // With the fault cleared, Resume continues from the failed block instead of starting over, and
    // the log records its address.
    ecu->failBlock2 = false;
    resume->click();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(status().startsWith(QStringLiteral("Flashing completed in "))) << status().toStdString();
    EXPECT_TRUE(child<QPlainTextEdit>(*page, "flashLog")->toPlainText().contains(QStringLiteral("Resume from 0x00001400")));

    ecu->failBlock2 = true;
    // A fresh failing run makes Resume available again.
    page->startFlashing();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(resume->isEnabled());
    // Taking the back-end away and giving the same one back discards the kept run.
    page->setBackend(nullptr, QString());
    page->setBackend(ecu, QString());
    EXPECT_FALSE(resume->isEnabled()) << "removing the back-end discards the kept run";
}

TEST_F(FlashPanelTest, CancelAndNoKey)
{
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    // 20 ms per answer keeps the run going long enough for the cancel that follows to arrive
    // mid-run.
    page->setBackend(std::make_shared<FaultyEcu>(20), QString());
    page->startFlashing();
    page->cancelFlashing();
    // The status changes at once, before the run has actually stopped.
    EXPECT_EQ(status(), QStringLiteral("Cancelling after the current request…"));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(status(), QStringLiteral("Cancelled\nThe ECU may stay in the programming session; reset it before normal use."));

    // An empty answer at the key prompt ends the run at security access.
    page->setKeyPrompt([](const QString&) { return QString(); });
    page->startFlashing();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(status(), QStringLiteral("Failed at \"Security access\": No key was entered"));
}

// The simulated ECU behind a check of the key a supplier's library computed for it: the stand-in
// library's GenerateKeyEx gives seed ^ (0x50 + level), which this ECU accepts in place of its own
// key and counts.
class SupplierKeyEcu : public Drivers::DiagBackend {
public:
    Drivers::DiagResult configure(const Core::Models::EcuPreset& preset) override { return m_ecu.configure(preset); }
    Drivers::DiagResult request(const std::vector<uint8_t>& request, bool functional) override
    {
        // A key request of 0x27 0x02 whose key equals each seed byte XOR 0x51 (0x50 plus level 1)
        // counts as a library key. It is then replaced by the simulator's own key for the same
        // seed, so the wrapped ECU grants access.
        if (request.size() >= 2 && request[0] == 0x27 && request[1] == 0x02) {
            const auto seed = Drivers::SimDiagBackend::seed();
            std::vector<uint8_t> expected;
            for (uint8_t byte : seed)
                expected.push_back(static_cast<uint8_t>(byte ^ 0x51));
            if (std::vector<uint8_t>(request.begin() + 2, request.end()) == expected) {
                ++libraryKeys;
                const auto own = Drivers::SimDiagBackend::keyForSeed(seed);
                std::vector<uint8_t> translated{0x27, 0x02};
                translated.insert(translated.end(), own.begin(), own.end());
                return m_ecu.request(translated, functional);
            }
        }
        // Every non-empty request except an accepted library key is counted, so a declined run
        // shows as no change here.
        if (!request.empty())
            ++requests;
        return m_ecu.request(request, functional);
    }
    bool setTesterPresent(int) override { return true; }

    std::atomic<int> libraryKeys{0};
    std::atomic<int> requests{0};

private:
    // Built with no response delay.
    Drivers::SimDiagBackend m_ecu{0, 0};
};

// A project that names a seed-key library: the run asks before the library is loaded, computes
// the keys with it instead of asking the user, and a library once confirmed is not asked about
// again until its file changes.
TEST_F(FlashPanelTest, ProjectsSeedKeyLibraryComputesTheKeyOnceConfirmed)
{
    TestSupport::IsolatedSettings settings;
    TestSupport::TemporaryFolder folder;
    // keys.so receives a copy of the TARVO_SEEDKEY_EX library.
    const QString library = QString::fromStdString(folder.file("keys.so"));
    TestSupport::writeFile(library.toStdString(), TestSupport::readFile(TARVO_SEEDKEY_EX));
    Core::Models::DiagnosticsConfig config;
    config.useSeedKeyDll = true;
    config.seedKeyDll = library;
    // The lambda captures config by reference, so each run reads the library path written above.
    page->setSettingsSource([&config] { return config; });
    int typedKeys = 0;
    page->setKeyPrompt([&typedKeys](const QString&) {
        ++typedKeys;
        return simulatedKeyText();
    });
    auto ecu = std::make_shared<SupplierKeyEcu>();
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    page->setBackend(ecu, QString());

    struct Step {
        const char* name;
        std::string content; // written first when not empty
        bool libraryAsked;
        bool runAnswer; // the answer to the library question
        bool flashed;
    };
    // Trace: "declined" asks about the library, gets no and writes nothing. "confirmed" asks, gets
    // yes and flashes with one library key. The third run asks only the write question and
    // flashes. Overwriting the file with TARVO_SEEDKEY_OPT makes the page ask again, and that run
    // is declined.
    const Step steps[] = {
        {"declined", {}, true, false, false},
        {"confirmed", {}, true, true, true},
        {"confirmed before: no question", {}, false, true, true},
        {"changed file asks again", TestSupport::readFile(TARVO_SEEDKEY_OPT), true, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (!s.content.empty())
            TestSupport::writeFile(library.toStdString(), s.content);
        QStringList questions;
        // The first question is the write confirmation, always answered yes. A second question,
        // the library one, gets the step's runAnswer.
        page->setConfirm([&questions, &s](const QString& text) {
            questions << text;
            return questions.size() == 1 || s.runAnswer;
        });
        const int keysBefore = ecu->libraryKeys;
        const int requestsBefore = ecu->requests;
        page->startFlashing();
        ASSERT_TRUE(waitForRunEnd());
        // One question means the library was not asked about.
        ASSERT_EQ(questions.size(), s.libraryAsked ? 2 : 1);
        EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Write two_segments.hex to the ECU")))
            << questions[0].toStdString();
        if (s.libraryAsked) {
            EXPECT_EQ(questions[1], QStringLiteral("The project asks to load the seed-key DLL\n%1\n\nIt runs inside this "
                                                   "program with your rights. Load it only if you trust the project "
                                                   "and the file.")
                                        .arg(QDir::toNativeSeparators(library)));
        }
        if (s.flashed) {
            EXPECT_TRUE(status().startsWith(QStringLiteral("Flashing completed in "))) << status().toStdString();
            EXPECT_EQ(ecu->libraryKeys, keysBefore + 1);
        } else {
            EXPECT_EQ(status(), QStringLiteral("Seed-key DLL not loaded: Running this library was not allowed."));
            // The declined runs stop before any request reaches the ECU.
            EXPECT_EQ(ecu->requests, requestsBefore) << "nothing reached the ECU";
        }
    }
    // In no step, not even a declined one, does the run fall back to the typed-key prompt.
    EXPECT_EQ(typedKeys, 0);
}

// The page idle and mid-run in each language and theme, retranslated as the language changes
// while it is open.
TEST_F(FlashPanelTest, PicturesAndLanguageChangeWhileOpen)
{
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    page->show();
    auto* start = child<QPushButton>(*page, "flashStart");
    auto* hint = child<QLabel>(*page, "flashHint");
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage idle = TestSupport::saveCapture(*page, QStringLiteral("flash_page_idle_%1_%2.png").arg(language, theme));
        // More than three colours in the sampled capture shows the page was actually drawn.
        EXPECT_GT(TestSupport::sampledColours(idle, 8), 3u) << language << " " << theme;
        // The English texts match only in en_US, so every other language must translate the
        // button, the hint and the first column header.
        const bool english = QLatin1String(language) == QLatin1String("en_US");
        EXPECT_EQ(start->text() == QStringLiteral("Start flashing"), english) << language;
        EXPECT_EQ(hint->text() == QStringLiteral("Connect MZR-NVB (or the simulated CAN device) on the Hardware page first."),
                  english)
            << language;
        EXPECT_EQ(child<QTableWidget>(*page, "flashSegments")->horizontalHeaderItem(0)->text() == QStringLiteral("Start"),
                  english)
            << language;
    });
    QApplication::processEvents(); // the language change arrives as an event
    EXPECT_EQ(start->text(), QStringLiteral("Start flashing")) << "back in English";

    // Slow answers keep the run going while the pictures are taken, also on a loaded machine where
    // four pictures with their theme changes take seconds; the run is cancelled after them.
    page->setBackend(std::make_shared<FaultyEcu>(800), QString());
    page->startFlashing();
    ASSERT_TRUE(TestSupport::waitUntil([this] {
        QApplication::processEvents();
        return child<QLabel>(*page, "flashProgressText")->text().contains(QStringLiteral("s left"));
    }));
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        // Each picture is taken while the run is still going, thanks to the 800 ms answers.
        EXPECT_TRUE(page->isRunning()) << language << " " << theme;
        TestSupport::saveCapture(*page, QStringLiteral("flash_page_running_%1_%2.png").arg(language, theme));
    });
    page->cancelFlashing();
    ASSERT_TRUE(waitForRunEnd());
}

TEST_F(FlashPanelTest, PageGoneWhileTheKeyIsAskedFor)
{
    page->applyConfig({{QStringLiteral("file"), kFlashTwoSegments}});
    page->setBackend(std::make_shared<FaultyEcu>(0), QString());
    page->startFlashing();
    // The prompt is never answered: closing the page must not hang on the waiting run.
    page.reset();
    // Reaching this line means destroying the page returned.
    SUCCEED();
}

} // namespace
