// The firmware dialog against the stand-in of the maker's device library and packages in a
// temporary folder: what it finds and offers, whole updates and roll-backs with the texts the
// user reads, files that are no package, and a dialog that cannot be closed mid-update. The
// worker's waits move the stand-in's clock instead of waiting in real time.

#include "gui/dialogs/FirmwareUpdateDialog.h"

#include "gui/support/BoxAnswers.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "support/CoreTestApp.h"
#include "support/FirmwarePackages.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include "gui/util/I18nManager.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using GUI::Dialogs::FirmwareUpdateDialog;
using TestSupport::BoxAnswers;

// Shown in lblStatus when the chosen package has the same version as the device, which also leaves
// Start disabled.
const char* const kUpToDate = "The device firmware is already up to date.";

class FirmwareUpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::guiApp();
        TestSupport::startLogInTemporaryFolder();
        m_standin.reset(1); // one interface running 1.4.2
    }

    // Opening the gate once more lets a worker still parked in the sleep hook go on. This matters
    // when a test ended between hold() and release().
    void TearDown() override { release(); }

    // The fixture's folder is also the dialog's firmware folder. A package written before open()
    // is found by the dialog's own scan; one written later reaches it only through the chooser via
    // m_chosen. The QFile closes when it goes out of scope at return, so the bytes are on disk
    // before the dialog reads them.
    QString writePackage(const std::string& name, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString(m_folder.file(name));
        QFile file(path);
        // A failed open is recorded as a test failure, but the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The dialog over the temporary folder; every wait of its worker passes on the stand-in at
    // once, unless the test holds the worker (hold()).
    std::unique_ptr<FirmwareUpdateDialog> open()
    {
        FirmwareUpdateDialog::Environment environment;
        environment.firmwareFolder = QString::fromStdString(m_folder.path());
        environment.libraryPath = TestSupport::NvbStandin::path();
        environment.sleep = [this](std::chrono::milliseconds duration) {
            std::unique_lock<std::mutex> lock(m_gateMutex);
            // The predicate form returns straight away if release() already ran, and it also
            // survives spurious wake-ups.
            m_gateOpened.wait(lock, [this] { return !m_held; });
            m_standin.passTime(static_cast<uint32_t>(duration.count()));
        };
        // There is no parent; the returned unique_ptr is the only owner, so the dialog is
        // destroyed at the end of the test's scope.
        auto dialog = std::make_unique<FirmwareUpdateDialog>(nullptr, environment);
        // The chooser is replaced so no native dialog opens. It records the caption and filter as
        // "caption | filter" and returns m_chosen. An empty m_chosen behaves like a cancelled
        // choice.
        dialog->setFileChooser([this](QWidget*, const QString& caption, const QString&, const QString& filter) {
            m_chooserAsked = caption + " | " + filter;
            return m_chosen;
        });
        // The dialog is shown so that the close, Escape and visibility checks and the captures act
        // on a real window.
        dialog->show();
        return dialog;
    }

    // This must be called before Start. The worker only blocks at a sleep it enters after m_held
    // is set.
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_held = true;
    }
    // The flag is cleared under the lock, but notify_all runs after the lock is dropped. A woken
    // worker therefore does not block again on a mutex that is still held.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_gateMutex);
            m_held = false;
        }
        m_gateOpened.notify_all();
    }

    // The name is streamed into the failure message, so a renamed widget shows up by name in the
    // test output.
    template <typename T>
    static T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(QWidget& dialog, const char* label) { return child<QLabel>(dialog, label)->text(); }
    static bool startEnabled(QWidget& dialog) { return child<QPushButton>(dialog, "btnStart")->isEnabled(); }

    // Clicks Start and answers the confirmation with Yes and the closing box with OK; true once
    // the update has ended.
    bool runUpdate(FirmwareUpdateDialog& dialog, BoxAnswers& answers)
    {
        // BoxAnswers answers boxes in the order given. The wait ends only when the worker is done
        // and every prepared answer has been used up, so the closing result box has been seen. It
        // gives up after 20 s and returns false.
        child<QPushButton>(dialog, "btnStart")->click();
        return TestSupport::processEventsUntil([&] { return !dialog.isBusy() && answers.remaining() == 0; }, 20000);
    }

    TestSupport::TemporaryFolder m_folder;
    TestSupport::NvbStandin m_standin;
    QString m_chosen;
    QString m_chooserAsked;
    // This mutex guards m_held, which is read on the worker thread inside the sleep hook and
    // written on the test thread.
    std::mutex m_gateMutex;
    std::condition_variable m_gateOpened;
    bool m_held = false;
};

TEST_F(FirmwareUpdateDialogTest, WithoutPackageStartWaitsForAValidFile)
{
    auto dialog = open();
    EXPECT_EQ(dialog->objectName(), "FirmwareUpdateDialog");
    EXPECT_EQ(dialog->windowTitle(), "Firmware Update");
    EXPECT_EQ(text(*dialog, "lblDevice"), "MZR-NVB connected");
    EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "1.4.2");
    EXPECT_EQ(text(*dialog, "lblPackageVersion"), "No firmware package found");
    EXPECT_TRUE(text(*dialog, "lblStatus").isEmpty());
    EXPECT_FALSE(startEnabled(*dialog));
    // The minimum width scales with the font, so the check holds at any font size.
    EXPECT_GE(dialog->width(), 36 * dialog->fontMetrics().height());

    // A file that is no package, then a cancelled chooser: nothing changes.
    QByteArray wrongMagic = TestSupport::firmwarePackage(1, 6, 0);
    // Byte 1 of an otherwise valid 1.6.0 package is zeroed. Only this change separates the file
    // from a package the dialog accepts.
    wrongMagic[1] = 0;
    m_chosen = writePackage("not_a_package.bin", wrongMagic);
    {
        BoxAnswers answers({{"messageButtonOk"}});
        child<QPushButton>(*dialog, "btnChooseFile")->click();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].className, "GUI::Dialogs::MessageDialog");
        EXPECT_EQ(answers.seen[0].title, "Firmware Update");
        EXPECT_EQ(answers.seen[0].text, "The selected file is not a valid firmware package.");
    }
    // The chooser was asked exactly as recorded by the hook: caption first, then the filter.
    EXPECT_EQ(m_chooserAsked, "Choose Firmware File | Firmware (*.bin)");
    m_chosen.clear();
    // With an empty choice the earlier state remains: no package and Start disabled.
    child<QPushButton>(*dialog, "btnChooseFile")->click();
    EXPECT_EQ(text(*dialog, "lblPackageVersion"), "No firmware package found");
    EXPECT_FALSE(startEnabled(*dialog));

    m_chosen = writePackage("newer.bin", TestSupport::firmwarePackage(1, 6, 0));
    child<QPushButton>(*dialog, "btnChooseFile")->click();
    EXPECT_EQ(text(*dialog, "lblPackageVersion"), "1.6.0");
    EXPECT_EQ(child<QLabel>(*dialog, "lblPackageVersion")->toolTip(), QDir::toNativeSeparators(m_chosen));
    EXPECT_TRUE(text(*dialog, "lblStatus").isEmpty()) << "a newer package needs no note";
    EXPECT_TRUE(startEnabled(*dialog));
    // Choosing a package only offers it; nothing has been sent to the interface yet.
    EXPECT_TRUE(m_standin.calls("update_firmware").empty());
}

TEST_F(FirmwareUpdateDialogTest, OffersTheHighestVersionInTheFolder)
{
    const QString older = writePackage("a.bin", TestSupport::firmwarePackage(1, 4, 2));
    const QString newer = writePackage("b.bin", TestSupport::firmwarePackage(1, 10, 0));
    // Thirty-one bytes of one repeated value are not a package, so the folder scan must skip this
    // file rather than fail.
    writePackage("c.bin", QByteArray(31, '\x3D'));
    auto dialog = open();
    // Versions compare part by part as numbers. 1.10.0 therefore beats 1.4.2, where a text
    // comparison would rank "1.4" above "1.10".
    EXPECT_EQ(text(*dialog, "lblPackageVersion"), "1.10.0");
    EXPECT_EQ(child<QLabel>(*dialog, "lblPackageVersion")->toolTip(), QDir::toNativeSeparators(newer));
    EXPECT_TRUE(startEnabled(*dialog));

    // The device's own version offers nothing to do.
    m_chosen = older;
    child<QPushButton>(*dialog, "btnChooseFile")->click();
    // Choosing a file replaces the folder's pick even when it is older, which is why the label
    // falls back to 1.4.2.
    EXPECT_EQ(text(*dialog, "lblPackageVersion"), "1.4.2");
    EXPECT_EQ(text(*dialog, "lblStatus"), kUpToDate);
    EXPECT_FALSE(startEnabled(*dialog));
}

TEST_F(FirmwareUpdateDialogTest, DeviceStatusAfterRefresh)
{
    writePackage("older.bin", TestSupport::firmwarePackage(1, 3, 0));
    auto dialog = open();
    EXPECT_EQ(text(*dialog, "lblStatus"),
              "The selected firmware is older than the device firmware. Installing it rolls the device back.");
    // A roll-back only adds a note; Start stays enabled.
    EXPECT_TRUE(startEnabled(*dialog));

    struct Case {
        const char* name;
        uint32_t devices;
        const char* device;
        const char* current;
        bool start;
    };
    const Case cases[] = {
        {"two interfaces", 2, "More than one device is connected. Keep only the device to be updated connected.", "-",
         false},
        {"none", 0, "No MZR-NVB device found. Connect the device and click Refresh.", "-", false},
        {"one again", 1, "MZR-NVB connected", "1.4.2", true},
    };
    for (const Case& c : cases) {
        m_standin.reset(c.devices);
        child<QPushButton>(*dialog, "btnRefresh")->click();
        EXPECT_EQ(text(*dialog, "lblDevice"), c.device) << c.name;
        EXPECT_EQ(text(*dialog, "lblCurrentVersion"), c.current) << c.name;
        EXPECT_EQ(startEnabled(*dialog), c.start) << c.name;
    }
}

TEST_F(FirmwareUpdateDialogTest, UpdateEndsWithTheNewVersion)
{
    const QString package = writePackage("tarvo_1_5_0.bin", TestSupport::firmwarePackage(1, 5, 0));
    auto dialog = open();
    // The capture starts before Start is clicked, so it holds the started and finished lines the
    // worker writes.
    TestSupport::LogCapture log;
    BoxAnswers answers({{"messageButtonYes"}, {"messageButtonOk"}});
    ASSERT_TRUE(runUpdate(*dialog, answers));

    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[0].title, "Firmware Update");
    EXPECT_EQ(answers.seen[0].text, "Update the device firmware from 1.4.2 to 1.5.0?");
    EXPECT_EQ(answers.seen[0].info,
              "The update takes about one to two minutes. Do not unplug the device during the update.");
    EXPECT_EQ(answers.seen[1].text, "Update succeeded. The device firmware is now 1.5.0.");
    EXPECT_EQ(text(*dialog, "lblStatus"), "Update succeeded. The device firmware is now 1.5.0.");
    EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "1.5.0");
    auto* progress = child<QProgressBar>(*dialog, "progressBar");
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 100);
    // After success the device equals the package version, which is the up-to-date case, so Start
    // turns off.
    EXPECT_FALSE(startEnabled(*dialog)) << "now up to date";
    EXPECT_TRUE(child<QPushButton>(*dialog, "btnClose")->isEnabled());
    EXPECT_EQ(m_standin.calls("update_firmware").size(), 1u);

    const std::vector<std::string> lines = log.texts();
    // The started line holds both versions and the package's full path exactly as written.
    const std::string started = "Firmware update started: 1.4.2 -> 1.5.0 (" + package.toStdString() + ")";
    EXPECT_NE(std::find(lines.begin(), lines.end(), started), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Firmware update finished: Update succeeded. The device firmware is now 1.5.0."),
              lines.end());
}

TEST_F(FirmwareUpdateDialogTest, InterfaceThatKeepsItsFirmwareIsReported)
{
    struct Case {
        const char* name;
        QByteArray package;
        const char* question;
        const char* message;
    };
    const Case cases[] = {
        {"refused roll-back", TestSupport::firmwarePackage(1, 3, 0), "Roll the device firmware back from 1.4.2 to 1.3.0?",
         "The device kept firmware 1.4.2: it does not allow rolling back to 1.3.0, because that version is below the "
         "security level the device requires. Please contact support."},
        {"failed verification", TestSupport::firmwarePackage(1, 5, 0),
         "Update the device firmware from 1.4.2 to 1.5.0?",
         "The device restarted but its firmware is still 1.4.2: the new firmware did not pass verification and the "
         "device kept its previous firmware. Please contact support."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_standin.reset(1);
        // Whatever it is sent, the interface comes back running 1.4.2.
        m_standin.setValue(1, 41, {1, 4, 2});
        // The folder is emptied and remade so the dialog's scan sees only this case's package.
        QDir(QString::fromStdString(m_folder.path())).removeRecursively();
        QDir().mkpath(QString::fromStdString(m_folder.path()));
        writePackage("package.bin", c.package);
        auto dialog = open();
        BoxAnswers answers({{"messageButtonYes"}, {"messageButtonOk"}});
        ASSERT_TRUE(runUpdate(*dialog, answers));
        ASSERT_EQ(answers.seen.size(), 2);
        EXPECT_EQ(answers.seen[0].text, c.question);
        EXPECT_EQ(answers.seen[1].text, c.message);
        EXPECT_EQ(text(*dialog, "lblStatus"), c.message);
        EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "1.4.2");
        // An interface that keeps its firmware is still connected and still differs from the
        // package, so a retry is offered.
        EXPECT_TRUE(startEnabled(*dialog)) << "the user may try again";
    }
}

TEST_F(FirmwareUpdateDialogTest, RollBackAsksWithNoAsTheDefault)
{
    writePackage("older.bin", TestSupport::firmwarePackage(1, 3, 0));
    auto dialog = open();
    // Declining ends there; nothing reaches the interface.
    BoxAnswers answers({{"messageButtonNo"}});
    // The confirmation is answered with No, so the worker is never started.
    child<QPushButton>(*dialog, "btnStart")->click();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].info,
              "Only do this when advised by technical support. If the selected version is below the security level "
              "the device requires, the device refuses it and keeps its current firmware.\n\nThe update takes about "
              "one to two minutes. Do not unplug the device during the update.");
    // The dialog is not busy and nothing reached the interface, so declining left no state behind.
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(m_standin.calls("update_firmware").empty());
    EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "1.4.2");
}

TEST_F(FirmwareUpdateDialogTest, FailedTransferShowsTheCodesText)
{
    struct Case {
        const char* name;
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"other hardware", 0x40000,
         "This firmware is not for this device's hardware. Nothing was installed; the device still runs its previous "
         "firmware."},
        {"library refused the file", 0x20000, "The selected file is not a valid firmware package."},
        {"USB failure", 0x2000,
         "Communication with the device failed. The device still runs its previous firmware; you can try again."},
    };
    writePackage("newer.bin", TestSupport::firmwarePackage(1, 5, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_standin.reset(1);
        m_standin.failFirmwareUpdate(c.status, 2);
        auto dialog = open();
        BoxAnswers answers({{"messageButtonYes"}, {"messageButtonOk"}});
        ASSERT_TRUE(runUpdate(*dialog, answers));
        ASSERT_EQ(answers.seen.size(), 2);
        EXPECT_EQ(answers.seen[1].text, c.message);
        // After a failed transfer the progress bar is back at 0 rather than left part-way.
        EXPECT_EQ(child<QProgressBar>(*dialog, "progressBar")->value(), 0);
        EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "1.4.2");
    }
}

TEST_F(FirmwareUpdateDialogTest, InterfaceThatDoesNotComeBack)
{
    writePackage("newer.bin", TestSupport::firmwarePackage(1, 5, 0));
    m_standin.setFirmwareRestart(0, TestSupport::NvbStandin::kForever);
    auto dialog = open();
    BoxAnswers answers({{"messageButtonYes"}, {"messageButtonOk"}});
    ASSERT_TRUE(runUpdate(*dialog, answers));
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[1].text, "The firmware was sent, but the device did not reconnect in time. Unplug and "
                                    "reconnect the device, then click Refresh to check the version.");
    EXPECT_EQ(text(*dialog, "lblDevice"), "No MZR-NVB device found. Connect the device and click Refresh.");
    EXPECT_EQ(text(*dialog, "lblCurrentVersion"), "-");
    // With no device found, the dialog also clears the current version and disables Start, the
    // same as a Refresh with nothing connected.
    EXPECT_FALSE(startEnabled(*dialog));
}

TEST_F(FirmwareUpdateDialogTest, CloseIsIgnoredWhileBusy)
{
    writePackage("newer.bin", TestSupport::firmwarePackage(1, 5, 0));
    auto dialog = open();
    // The gate is closed before Start, so the worker stops at its first sleep.
    hold();
    BoxAnswers answers({{"messageButtonYes"}, {"messageButtonOk"}});
    child<QPushButton>(*dialog, "btnStart")->click();
    auto* progress = child<QProgressBar>(*dialog, "progressBar");
    // The transfer went through; the worker waits for the interface to restart.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return progress->maximum() == 0; }, 10000));
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_EQ(text(*dialog, "lblStatus"), "The device is restarting and installing the new firmware...");
    for (const char* name : {"btnStart", "btnRefresh", "btnChooseFile", "btnClose"})
        EXPECT_FALSE(child<QPushButton>(*dialog, name)->isEnabled()) << name;
    // Captures are taken while the worker is held, so every language and theme is pictured in the
    // restarting state.
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        TestSupport::saveCapture(*dialog, QStringLiteral("firmware_dialog_restarting_%1_%2.png").arg(language, theme));
    });

    // Three ways to close the dialog are tried: close(), Escape and reject(). While the worker is
    // busy none of them may hide it.
    EXPECT_FALSE(dialog->close());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &escape);
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    // result() is still its initial value, which equals Rejected, because the dialog was never
    // finished.
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << "never finished";

    // Opening the gate lets the held worker finish the update. The prepared Yes and OK answers are
    // then used up, which ends the wait below.
    release();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !dialog->isBusy() && answers.remaining() == 0; }, 20000));
    EXPECT_EQ(text(*dialog, "lblStatus"), "Update succeeded. The device firmware is now 1.5.0.");
    // Once the worker is done, the same close() that was refused now succeeds.
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
}

// The dialog made in each language and theme, and one that is open when the language changes.
TEST_F(FirmwareUpdateDialogTest, PicturesAndLanguageChange)
{
    writePackage("tarvo_1_5_0.bin", TestSupport::firmwarePackage(1, 5, 0));
    TestSupport::forEachLanguageAndTheme([this](const char* language, const char* theme) {
        auto dialog = open();
        const QImage picture =
            TestSupport::saveCapture(*dialog, QStringLiteral("firmware_dialog_%1_%2.png").arg(language, theme));
        EXPECT_GT(TestSupport::sampledColours(picture, 4), 3u) << language << " " << theme;
        // Only the Chinese pictures are also checked for texts that differ from the English ones.
        if (QLatin1String(language) == QLatin1String("zh_CN")) {
            EXPECT_NE(text(*dialog, "lblDeviceCaption"), "Device:");
            EXPECT_NE(text(*dialog, "lblDevice"), "MZR-NVB connected");
        }
    });

    auto dialog = open();
    // The language is switched while the dialog is open. processEvents lets the change
    // notifications reach it before its texts are read.
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("zh_CN")));
    QApplication::processEvents();
    const QString chineseCaption = text(*dialog, "lblDeviceCaption");
    const QString chineseTitle = dialog->windowTitle();
    const QString chineseDevice = text(*dialog, "lblDevice");
    // Switching back to English tests that the texts follow the language both ways, not only away
    // from the language the dialog was built in.
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("en_US")));
    QApplication::processEvents();
    EXPECT_NE(chineseCaption, "Device:");
    EXPECT_NE(chineseTitle, "Firmware Update");
    EXPECT_NE(chineseDevice, "MZR-NVB connected");
    EXPECT_EQ(text(*dialog, "lblDeviceCaption"), "Device:");
    EXPECT_EQ(dialog->windowTitle(), "Firmware Update");
    EXPECT_EQ(text(*dialog, "lblDevice"), "MZR-NVB connected");
}

} // namespace
