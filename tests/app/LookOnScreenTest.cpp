// The program's look and its recent projects as a new user sets them on a virtual X screen: Chinese
// and the dark theme chosen from the Tools menu change the window at once, and come back after a
// restart with the last project; a recent project moved away while the program runs says so when
// chosen from File > Open Recent, and leaves the list.

#include "LiveProgram.h"

#include <QImage>
#include <QSettings>

using namespace AppTest;

namespace {

// Pixels of the title bar's dark background (#101820) in a picture of the window taken now.
int darkTitleBarPixels(LiveProgram& live, const QString& picture)
{
    if (!live.grab(picture))
        return -1;
    const QImage image(QStringLiteral(TARVO_BINARY_DIR "/captures/") + picture);
    return pixelsNear(image, QRect(0, 0, image.width(), 30), QColor(0x10, 0x18, 0x20));
}

WidgetTest titleBarMenu(const QString& text)
{
    return [text](const QJsonObject& w) {
        return w.value("name") == "toolsButton" && w.value("visible").toBool() && w.value("text") == text;
    };
}

} // namespace

TEST(LookOnScreen, LanguageAndThemeComeBackAfterARestartAndAMovedRecentProjectSaysSo)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    const QString old = program.root() + "/old.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        // A project saved twice under two names: both are recent projects.
        ASSERT_TRUE(live.click(named("createProjectBtn")));
        ASSERT_TRUE(live.input({"key", "ctrl+s"}));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "old.tws", "key", "Return"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - old.tws"));
        // File > Save Project As..., the fifth entry.
        ASSERT_TRUE(live.chooseFromMenu("fileButton", {"Down", "Down", "Down", "Down", "Down", "Return"}));
        ASSERT_TRUE(live.typeInto(named("fileNameEdit"), {"type", "look.tws", "key", "Return"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - look.tws"));
        EXPECT_LT(darkTitleBarPixels(live, "look_light_en.png"), 2000) << "dark only in its texts";

        // Tools > Language > the first entry (Chinese), then 工具 > 主题 > the second (dark).
        ASSERT_TRUE(live.chooseFromMenu("toolsButton", {"Up", "Right", "Return"}));
        ASSERT_TRUE(live.waitFor(titleBarMenu(QStringLiteral("工具"))));
        EXPECT_TRUE(live.waitFor(showing("QPushButton", QStringLiteral("加载"))));
        ASSERT_TRUE(live.chooseFromMenu("toolsButton", {"Up", "Up", "Right", "Down", "Return"}));
        EXPECT_GT(darkTitleBarPixels(live, "look_dark_zh.png"), 10000);
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QSettings settings(program.root() + "/config/Tarvo/TarvoStudio.conf", QSettings::IniFormat);
    EXPECT_EQ(settings.value("language").toString(), "zh_CN");
    EXPECT_EQ(settings.value("theme").toString(), "dark");

    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - look.tws"));
    EXPECT_TRUE(again.waitFor(titleBarMenu(QStringLiteral("工具"))));
    EXPECT_TRUE(again.waitFor(showing("QPushButton", QStringLiteral("加载"))));
    EXPECT_GT(darkTitleBarPixels(again, "look_dark_zh_restarted.png"), 10000);

    // 文件 > 最近打开 lists both; the moved one says it cannot be opened and leaves the list.
    ASSERT_TRUE(QFile::rename(old, program.root() + "/moved.tws"));
    const QStringList openRecent = {"Down", "Down", "Down", "Right"};
    ASSERT_TRUE(again.chooseFromMenu("fileButton", openRecent + QStringList{"Down", "Return"}));
    EXPECT_EQ(again.messageBoxText(), QStringLiteral("打开项目失败：") + old);
    again.grab("look_recent_moved.png");
    ASSERT_TRUE(again.closeMessageBox());
    EXPECT_TRUE(again.waitForTitle("Tarvo Studio - look.tws")) << "the open project stays open";
    ASSERT_TRUE(again.click(named("fileButton")));
    QStringList steps;
    for (const QString& key : openRecent)
        steps << "key" << key << "sleep" << "150";
    ASSERT_TRUE(again.input(steps));
    // Save As kept the project's name: the entry left is the one of look.tws, named "old" too.
    EXPECT_TRUE(again.waitFor(menuShowing({"old"}))) << "only the project still there";
    ASSERT_TRUE(again.input({"key", "Escape", "sleep", "150", "key", "Escape"}));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
