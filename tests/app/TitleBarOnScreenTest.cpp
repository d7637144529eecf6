// The title bar as a new user drives it on a virtual X screen, with clicks and keys only: a new
// project, Save Project As, the language switched to Chinese and the theme to dark at run time
// (the whole window changes at once), Help > About, and Ctrl+S. Every click lands where the
// program's UI test server places the button or menu entry, and every step waits for what the
// program shows; pictures of the whole screen at every step go to captures/ in the build folder.

#include "LiveProgram.h"

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

// The File button once it reads so: the whole title bar speaks that language.
bool fileMenuReads(LiveProgram& live, const QString& text)
{
    return live.waitFor([text](const QJsonObject& w) { return w.value("name") == "fileButton" && w.value("text") == text; });
}

// The program's log once it holds the line `count` times.
bool logged(const ProgramRun& program, const QString& line, int count = 1)
{
    return LiveProgram::waitUntil([&] { return program.logText().count(line) >= count; });
}

TEST(TitleBarOnScreen, ANewUserSwitchesLanguageAndThemeAndSavesFromTheTitleBar)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    const QString project = program.root() + "/titlebar.tws";
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.start()) << live.errorText().toStdString();
        ASSERT_TRUE(live.clickMenu("fileButton", {"New Project"}));
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - Untitled"));
        ASSERT_TRUE(live.screenshot("titlebar_new_project.png"));
        // File > Save Project As... asks for a file: the name replaces the suggested one.
        ASSERT_TRUE(live.saveNewProjectByHand("titlebar", "titlebar_save_as_dialog.png", "Save Project As..."));
        ASSERT_TRUE(live.screenshot("titlebar_saved_light_en.png"));
        // Tools > Language > Chinese: the whole window at once.
        ASSERT_TRUE(live.clickMenu("toolsButton", {"Language", QStringLiteral("\u7b80\u4f53\u4e2d\u6587")}));
        ASSERT_TRUE(fileMenuReads(live, QStringLiteral("\u6587\u4ef6")));
        ASSERT_TRUE(live.screenshot("titlebar_light_zh.png"));
        // The menus are in Chinese now: 工具 > 主题 > 深色.
        ASSERT_TRUE(live.clickMenu("toolsButton", {QStringLiteral("\u4e3b\u9898"), QStringLiteral("\u6df1\u8272")}));
        ASSERT_TRUE(logged(program, "Applied theme: dark"));
        ASSERT_TRUE(live.screenshot("titlebar_dark_zh.png"));
        // 帮助 > 关于, left open for the picture.
        ASSERT_TRUE(live.clickMenu("helpButton", {QStringLiteral("\u5173\u4e8e")}));
        ASSERT_TRUE(live.waitFor(named("AboutDialog")));
        ASSERT_TRUE(live.waitForActiveDialog());
        ASSERT_TRUE(live.screenshot("titlebar_about_dark_zh.png"));
        // Closed again; Ctrl+S saves the project where it is.
        ASSERT_TRUE(live.input({"key", "Escape"}));
        ASSERT_TRUE(live.waitFor(named("AboutDialog"), false));
        const int savedBefore = program.logText().count("Project saved");
        ASSERT_TRUE(live.pressKey("ctrl+s"));
        ASSERT_TRUE(logged(program, "Project saved", savedBefore + 1));
        ASSERT_TRUE(live.screenshot("titlebar_ctrl_s_dark_zh.png"));
        // 工具 > 语言 > English.
        ASSERT_TRUE(live.clickMenu("toolsButton", {QStringLiteral("\u8bed\u8a00"), "English"}));
        ASSERT_TRUE(fileMenuReads(live, "File"));
        ASSERT_TRUE(live.screenshot("titlebar_dark_en.png"));
        EXPECT_TRUE(live.closeWindow()) << live.errorText().toStdString();
    }
    EXPECT_TRUE(inOrder(program.logText(), {"Title bar menu action triggered: New Project", "New project created",
                                            "Title bar menu action triggered: Save Project As",
                                            "Project saved as: " + project, "Language loaded successfully: zh_CN",
                                            "Applied theme: dark", "Title bar menu action triggered: About",
                                            "Project saved", "Language loaded successfully: en_US"}))
        << program.logText().toStdString();
    ASSERT_TRUE(QFileInfo::exists(project));

    // Started again, the window comes back in the theme and language the user chose.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(fileMenuReads(again, "File"));
    ASSERT_TRUE(again.screenshot("titlebar_restarted_dark_en.png"));
    EXPECT_TRUE(again.closeWindow()) << again.errorText().toStdString();
    const QString log = program.logText();
    const QString restart = log.mid(log.lastIndexOf("Tarvo Studio starting..."));
    EXPECT_TRUE(restart.contains("Applied theme: dark")) << restart.toStdString();
    EXPECT_FALSE(restart.contains("Language loaded successfully: zh_CN")) << restart.toStdString();
}

} // namespace
