/*
 * Tests the about dialog through its widgets, found by object name, and through the free helpers
 * it uses for the operating-system line, the link date read from a program header and the build
 * date. Message boxes, opened URLs and the update tool are replaced by test doubles, so clicks can
 * be checked without blocking or leaving the process. Language switches go through the I18nManager
 * singleton, which the fixture sets back to English after each test. The last test saves a
 * screenshot of every tab for each language and theme.
 */
#include "gui/dialogs/AboutDialog.h"

#include "DialogTexts.h"
#include "UrlRecorder.h"
#include "TarvoPaths.h"
#include "gui/support/DialogCapture.h"
#include "gui/support/FakeMaintenanceTool.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/util/Deployment.h"
#include "gui/util/I18nManager.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>

#include <gtest/gtest.h>

using GUI::Dialogs::AboutDialog;

namespace {

// The application, with the version the start-up sets, before the dialog that shows it.
struct VersionedApp {
    // Makes sure the application object exists and sets the version that the dialog reads when it
    // is constructed.
    VersionedApp()
    {
        TestSupport::guiApp();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.7.0"));
    }
};

struct AboutFixture : ::testing::Test {
    // Sets the language back to English after each test, so a switch made in one test does not
    // change the texts that the next test checks.
    ~AboutFixture() override { I18nManager::instance().loadLanguage(QStringLiteral("en_US")); }

    template <typename T>
    T* child(const char* name)
    {
        // findChild searches all descendants and gives null when no child has that name; text()
        // dereferences the result directly.
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    QTabWidget* tabs() { return child<QTabWidget>("tabWidget"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QString text(const char* editName) { return child<QTextEdit>(editName)->toPlainText(); }

    // Declared before dialog, and members are constructed in declaration order, so the version is
    // set before AboutDialog's constructor runs.
    VersionedApp app;
    AboutDialog dialog;
};

TEST_F(AboutFixture, OpensAt720By532AndCannotShrinkBelowItsForm)
{
    dialog.show();
    QApplication::processEvents();
    // The opening size is 32 pixels taller than the minimum, so the user can still shrink the
    // dialog vertically down to 500.
    EXPECT_EQ(dialog.size(), QSize(720, 532));
    EXPECT_EQ(dialog.minimumSize(), QSize(720, 500));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About TarvoStudio"));
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_TRUE(button("closeButton")->isDefault());
}

TEST(AboutDialogTexts, OperatingSystemLine)
{
    const struct {
        const char* product;
        const char* kernel;
        const char* expected;
    } cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)"},
        {"Windows 11 Version 23H2", "10.0.22631", "Windows 11 Version 23H2 (10.0.22631)"},
        {"Unknown system", "", "Unknown system"},
    };
    // The kernel version follows the product name in parentheses; an empty kernel leaves the
    // product name on its own.
    for (const auto& c : cases)
        EXPECT_EQ(GUI::Dialogs::operatingSystemText(c.product, c.kernel), QString::fromUtf8(c.expected)) << c.product;
}

// The first bytes of a program file with a PE header at peOffset holding the time stamp.
QByteArray programHead(int size, quint32 peOffset, quint32 signature, quint32 stamp)
{
    // The buffer starts zeroed, so any field that put cannot fit reads as 0.
    QByteArray head(size, '\0');
    auto put = [&head](qint64 at, quint32 value) {
        // Writes only fields that fit completely, so a short head loses its trailing fields
        // instead of growing.
        if (at + 4 <= head.size())
            qToLittleEndian(value, head.data() + at);
    };
    // Offset 60 holds the header position; the signature sits at that position and the time stamp
    // 8 bytes after it.
    put(60, peOffset);
    put(peOffset, signature);
    // Widened to 64 bits to match the type of put's position parameter.
    put(qint64(peOffset) + 8, stamp);
    return head;
}

TEST(AboutDialogTexts, BuildDateFromTheProgramHeader)
{
    const quint32 stamp = 1718539200; // 2024-06-16 12:00 UTC
    // The expected date is the stamp converted to local time, so the test holds in any time zone.
    const QString localDate = QDateTime::fromSecsSinceEpoch(stamp, Qt::UTC).toLocalTime().toString("yyyy-MM-dd");
    const struct {
        const char* name;
        QByteArray head;
        QString expected;
    } cases[] = {
        {"good stamp", programHead(4096, 128, 0x00004550, stamp), localDate},
        {"header at the last possible place", programHead(140, 128, 0x00004550, stamp), localDate},
        {"too short for the header offset", programHead(63, 40, 0x00004550, stamp), QString()},
        {"header beyond the bytes read", programHead(136, 128, 0x00004550, stamp), QString()},
        {"offset far outside", programHead(4096, 0xFFFFFFF0u, 0x00004550, stamp), QString()},
        {"no signature (an ELF file)", programHead(4096, 128, 0x464C457F, stamp), QString()},
        {"zero stamp", programHead(4096, 128, 0x00004550, 0), QString()},
        {"empty", QByteArray(), QString()},
    };
    // Worked cases: with 140 bytes and the header at 128, the stamp fills bytes 136 to 139 and
    // fits. With 136 bytes the stamp is never written, and with 63 bytes the offset field at 60 is
    // missing, so both give an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(GUI::Dialogs::peLinkDate(c.head), c.expected) << c.name;
}

TEST_F(AboutFixture, AboutTabShowsVersionAndTheConfiguredBuildDate)
{
    // This program is no Windows program: the date comes from the build's configuration.
    const QString date = GUI::Util::Deployment::configuredBuildDate();
    // The configured date must parse as yyyy-MM-dd, and executableBuildDate must return it
    // unchanged on this platform.
    ASSERT_TRUE(QDate::fromString(date, "yyyy-MM-dd").isValid()) << date.toStdString();
    EXPECT_EQ(GUI::Dialogs::executableBuildDate(), date);
    EXPECT_EQ(child<QLabel>("appNameLabel")->text(), QStringLiteral("TarvoStudio"));
    EXPECT_EQ(child<QLabel>("versionLabel")->text(), QStringLiteral("Version 1.7.0"));
    EXPECT_EQ(child<QLabel>("buildDateLabel")->text(), "Build Date: " + date);
    EXPECT_FALSE(child<QLabel>("buildDateLabel")->isHidden());
    EXPECT_FALSE(child<QLabel>("iconLabel")->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(AboutFixture, SystemInfoShowsTheRunningQtAndCopiesAsPlainText)
{
    const QString info = text("systemInfoText");
    EXPECT_TRUE(info.contains("Qt version: " + QString::fromLatin1(qVersion()))) << info.toStdString();
    EXPECT_TRUE(info.contains("Operating system: "
                              + GUI::Dialogs::operatingSystemText(QSysInfo::prettyProductName(),
                                                                  QSysInfo::kernelVersion())));
    EXPECT_TRUE(info.contains(QStringLiteral("Program: TarvoStudio 1.7.0, %1-bit").arg(QSysInfo::WordSize)));

    // Cleared first, so the compared text can only come from the click.
    QGuiApplication::clipboard()->clear();
    // Captures the next message box instead of letting it block; its title and text are read after
    // the click.
    const auto seen = TestSupport::captureNextDialog();
    button("copyInfoButton")->click();
    EXPECT_EQ(seen->title, QStringLiteral("Copy Info"));
    EXPECT_EQ(seen->text, QStringLiteral("System information has been copied to the clipboard."));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, info);
    EXPECT_TRUE(copied.startsWith("System Information"));
    // No '<' in the copy means it is plain text, without markup.
    EXPECT_FALSE(copied.contains('<')) << copied.toStdString();
}

TEST_F(AboutFixture, LicenseButtonShowsTheFifthTabFromAnyTab)
{
    // Starts from every tab in turn, so the button must switch to the license tab from wherever
    // the user is.
    for (int start = 0; start < tabs()->count(); ++start) {
        tabs()->setCurrentIndex(start);
        button("licenseButton")->click();
        EXPECT_EQ(tabs()->currentWidget()->objectName(), QStringLiteral("licenseTab")) << start;
    }
    const QString license = text("licenseText");
    EXPECT_TRUE(license.startsWith("TARVO STUDIO END-USER LICENCE AGREEMENT")) << license.left(80).toStdString();
    EXPECT_TRUE(license.endsWith("See the Third Party tab and the licenses folder of the installation directory."));
}

TEST_F(AboutFixture, NoticesAndReleaseNotes)
{
    // A test program lies deeper in the build folder than the program, so the notices are not
    // beside it; the build puts them where the program looks.
    EXPECT_TRUE(text("thirdPartyText").startsWith("The list of third-party open-source components"));
    // Read from the build directory set by the build configuration; the file must name each
    // bundled component.
    const QString notices = GUI::Dialogs::readTextFile(TARVO_BINARY_DIR "/licenses/THIRD_PARTY_NOTICES.txt");
    for (const char* component : {"Qt 5.15", "spdlog", "{fmt}", "zlib", "QtKeychain", "libdeflate"})
        EXPECT_TRUE(notices.contains(component)) << component;

    EXPECT_TRUE(text("changelogText").startsWith("Version 1.7.0\n- "));
    const QString url = GUI::Util::Deployment::downloadUrl();
    // The label is a rich-text link whose target and visible text are the same download URL.
    EXPECT_EQ(child<QLabel>("updateUrlLabel")->text(), QStringLiteral("Update URL: <a href=\"%1\">%1</a>").arg(url));
}

TEST_F(AboutFixture, WebsiteOpensTheMakersSiteOutside)
{
    // Records the URLs the dialog asks to open instead of opening them; exactly one URL, the
    // website, is expected.
    TestSupport::UrlRecorder recorder;
    button("websiteButton")->click();
    EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl(GUI::Util::Deployment::websiteUrl())}));
}

TEST_F(AboutFixture, CheckUpdatesWithoutAToolExplainsWhy)
{
    const auto seen = TestSupport::captureNextDialog();
    button("updateButton")->click();
    EXPECT_EQ(seen->title, QStringLiteral("Check for Updates"));
    EXPECT_EQ(seen->text, "This build was not deployed via the installer, so it cannot check for updates "
                          "automatically.\nPlease download the latest version from "
                              + GUI::Util::Deployment::downloadUrl() + ".");
    // After the message the button is enabled and labelled as before, since no check ran.
    EXPECT_TRUE(button("updateButton")->isEnabled());
    EXPECT_EQ(button("updateButton")->text(), QStringLiteral("Check Updates"));
}

TEST_F(AboutFixture, CheckUpdatesWithAToolReportsTheResultAndRestoresTheButton)
{
    const struct {
        const char* script;
        const char* title;
        const char* textStart;
    } cases[] = {
        {"exit 0", "Check for Updates", "You are using the latest version."},
        {"exit 1", "Check for Updates", "Unable to check for updates."},
        // The user declines the update: the dialog stays open.
        {"echo '<update version=\"1.8.0\"/>'", "Update Available", "A new version is available."},
    };
    // Shown without its modality, so that the recorder answers only the boxes it opens.
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Each case runs the fake tool with its own shell script: exit 0 means up to date, exit 1
        // means a failed check, and an update element in the output means an update is available.
        TestSupport::FakeMaintenanceTool tool(c.script);
        TestSupport::DialogRecorder boxes;
        button("updateButton")->click();
        // While the tool runs, the button is disabled and shows the busy label.
        EXPECT_FALSE(button("updateButton")->isEnabled());
        EXPECT_EQ(button("updateButton")->text(), QStringLiteral("Checking..."));
        // Waits up to 10 s for the first message box; the short wait after it gives the dialog
        // time to handle events that follow the box before the button is checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen().isEmpty(); }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(boxes.seen().first().title, QString::fromLatin1(c.title));
        EXPECT_TRUE(boxes.seen().first().text.startsWith(c.textStart)) << boxes.seen().first().text.toStdString();
        EXPECT_TRUE(button("updateButton")->isEnabled());
        EXPECT_EQ(button("updateButton")->text(), QStringLiteral("Check Updates"));
        // Every result, the declined update included, leaves the dialog open.
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(AboutFixture, ClosingDuringACheckDropsTheResult)
{
    TestSupport::FakeMaintenanceTool tool("sleep 0.3; exit 0");
    TestSupport::DialogRecorder boxes;
    {
        // Destroyed while the tool still sleeps for 0.3 s; 800 ms later no message box may have
        // appeared, so the finished check must not reach a deleted dialog.
        AboutDialog shortLived;
        shortLived.findChild<QPushButton*>("updateButton")->click();
    }
    QTest::qWait(800);
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST_F(AboutFixture, LanguageSwitchRefillsEveryTab)
{
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("zh_CN")));
    QApplication::processEvents();
    // Lists texts that are still in English; only the product name may stay untranslated.
    EXPECT_EQ(TestSupport::untranslated(dialog, {"TarvoStudio"}), QStringList());
    EXPECT_EQ(child<QLabel>("versionLabel")->text(), QStringLiteral("版本 1.7.0"));
    EXPECT_TRUE(text("systemInfoText").startsWith(QStringLiteral("系统信息")));
    EXPECT_TRUE(text("systemInfoText").contains(QString::fromLatin1(qVersion())));
    EXPECT_TRUE(text("thirdPartyText").startsWith(QStringLiteral("第三方开源组件")));
    EXPECT_TRUE(text("licenseText").endsWith(QStringLiteral("licenses 文件夹。")));
    EXPECT_TRUE(text("changelogText").startsWith(QStringLiteral("版本 1.7.0\n- 硬件页面")));
    EXPECT_TRUE(child<QLabel>("updateUrlLabel")->text().startsWith(QStringLiteral("更新地址：")));
    EXPECT_TRUE(TestSupport::hasChinese(child<QLabel>("copyrightLabel")->text()));

    // Switching back must refill the texts in English, tab titles included.
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("en_US")));
    QApplication::processEvents();
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("System Info"));
    EXPECT_TRUE(text("systemInfoText").startsWith("System Information"));
    EXPECT_TRUE(text("changelogText").startsWith("Version 1.7.0"));
}

TEST(AboutDialogCapture, EveryTabInBothThemesAndLanguages)
{
    // This is not a fixture test, so the version is set here.
    VersionedApp versioned;
    TestSupport::forEachLanguageAndTheme([](const char* language, const char* theme) {
        // Indexed by tab number, so the dialog may have at most these five tabs.
        const char* tabNames[] = {"about", "system", "third_party", "updates", "license"};
        AboutDialog dialog;
        dialog.show();
        auto* tabs = dialog.findChild<QTabWidget*>("tabWidget");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QString name = QStringLiteral("about_%1_%2_%3.png").arg(tabNames[i], theme, language);
            const QImage image = TestSupport::saveCapture(dialog, name);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // Requires more than 8 distinct sampled colours, so a blank or flat capture fails.
            EXPECT_GT(TestSupport::sampledColours(image, 4), 8u) << name.toStdString();
        }
    });
}

} // namespace
