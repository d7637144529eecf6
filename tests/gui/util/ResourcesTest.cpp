/*
 * Checks that the compiled-in Qt resources are complete. The expected paths are built from name
 * lists covering help pages, icons, the licence, script templates, style sheets and translation
 * catalogues. `missing()` reports any path that `QFile::exists` rejects. The first test checks the
 * lists before and after the registration functions run, the second checks that each resource
 * folder holds nothing beyond the names listed, and the third checks that both style sheets are
 * stored zlib-compressed. The first test depends on running in a process where nothing has
 * registered resources yet.
 */
#include "gui/util/Resources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QResource>
#include <QStringList>
#include <QTranslator>

namespace {

// Base names only; the folder test compares the whole `:/icons` listing against these names plus
// ".svg", so adding or removing an icon file needs the same change here.
const QStringList kIcons = {
    "about", "add", "ai_sparkle", "ai_sparkle_dark", "app_icon", "app_icon_light", "arrow_down", "arrow_down_light",
    "arrow_left", "arrow_right", "arrow_up", "arrow_up_light", "branch_closed", "branch_closed_light", "chart", "check",
    "check_dark", "clear", "close", "close_dark", "cloud_conflict", "cloud_download", "cloud_notdownloaded",
    "cloud_synced", "cloud_upload", "connect", "connected", "database", "dbc", "device", "diagnostics", "disconnect",
    "filter", "hardware", "load", "log", "maximize", "maximize_dark", "minimize", "minimize_dark", "monitor",
    "msg_error", "msg_info", "msg_question", "msg_warning", "msg_warning_light", "orchestration", "pause", "play",
    "project", "refresh", "remove", "replay", "restore", "restore_dark", "save", "script", "search", "send", "settings",
    "stop"};
// Each page is expected once per language, under `:/help/en_US` and `:/help/zh_CN`.
const QStringList kHelpPages = {"database", "device", "diagnostics", "faq", "filters", "firmware",
                                "interface", "logging", "monitor", "network-stats", "projects", "quick-start",
                                "settings", "shortcuts", "signals", "support", "transmit", "update"};
const QStringList kScriptTemplates = {"blank", "periodic", "reply", "signal", "test"};
// Full resource paths rather than names, because each one is handed as it stands to
// `QFile::exists` and `QTranslator::load`.
const QStringList kTranslations = {":/translations/tarvo_en_US.qm", ":/translations/tarvo_zh_CN.qm",
                                   ":/translations/qtbase_zh_CN.qm"};

// Every file the application resources hold, under its resource path.
QStringList applicationResourcePaths()
{
    QStringList paths;
    for (const char* language : {"en_US", "zh_CN"}) {
        for (const QString& page : kHelpPages)
            paths << QString(":/help/%1/%2.html").arg(language, page);
    }
    for (const QString& icon : kIcons)
        paths << ":/icons/" + icon + ".svg";
    paths << ":/legal/LICENSE.txt";
    for (const char* language : {"en_US", "zh_CN"}) {
        for (const QString& name : kScriptTemplates)
            paths << QString(":/script_templates/%1/%2.py").arg(language, name);
    }
    paths << ":/styles/light_theme.qss" << ":/styles/dark_theme.qss";
    return paths;
}

// Keeps the input order, so when a comparison with an empty list fails, it prints exactly the
// absent paths.
QStringList missing(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        if (!QFile::exists(path))
            result << path;
    }
    return result;
}

} // namespace

// Runs first in its own process: nothing here has registered a resource set before the checks.
TEST(Resources, BothSetsAreThereBeforeMainAndStayAfterRegisteringAgain)
{
    // Checked before any init call, so the resources must already be reachable without the
    // registration functions.
    EXPECT_EQ(missing(applicationResourcePaths()), QStringList());
    EXPECT_EQ(missing(kTranslations), QStringList());

    GUI::Util::initTranslationResources();
    GUI::Util::initResources();
    // A second registration must not leave any path unreachable; the same checks then run again
    // after it.
    GUI::Util::initResources();
    EXPECT_EQ(missing(applicationResourcePaths()), QStringList());
    EXPECT_EQ(missing(kTranslations), QStringList());
    // Existence alone does not show that a catalogue is usable; `load` returns false for a file it
    // cannot read as a translation.
    for (const QString& path : kTranslations) {
        QTranslator translator;
        EXPECT_TRUE(translator.load(path)) << path.toStdString();
    }
}

TEST(Resources, FoldersHoldExactlyTheNamedFiles)
{
    QStringList icons = QDir(":/icons").entryList(QDir::Files);
    QStringList expected;
    for (const QString& icon : kIcons)
        expected << icon + ".svg";
    // Both lists are sorted so that the comparison does not depend on the order of the directory
    // listing.
    icons.sort();
    expected.sort();
    EXPECT_EQ(icons, expected);
    // Only counts are compared here; with the first test's proof that every named path exists, an
    // equal count means the folder holds no extra file.
    EXPECT_EQ(QDir(":/help/en_US").entryList(QDir::Files).size(), kHelpPages.size());
    EXPECT_EQ(QDir(":/help/zh_CN").entryList(QDir::Files).size(), kHelpPages.size());
    EXPECT_EQ(QDir(":/script_templates/en_US").entryList(QDir::Files).size(), kScriptTemplates.size());
    EXPECT_EQ(QDir(":/script_templates/zh_CN").entryList(QDir::Files).size(), kScriptTemplates.size());
    EXPECT_EQ(QDir(":/translations").entryList(QDir::Files).size(), kTranslations.size());
}

TEST(Resources, StyleSheetsAreStoredZlibCompressed)
{
    for (const char* path : {":/styles/light_theme.qss", ":/styles/dark_theme.qss"}) {
        const QResource resource(path);
        ASSERT_TRUE(resource.isValid()) << path;
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::ZlibCompression) << path;
        // For a compressed resource, `size()` is the stored size, so an uncompressed size larger
        // than it shows the data really shrank.
        EXPECT_GT(resource.uncompressedSize(), resource.size()) << path;
    }
}
