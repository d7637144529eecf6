// The title bar as a new user drives it on a virtual X screen, with clicks and keys only: a new
// project, Save Project As, the language switched to Chinese and the theme to dark at run time
// (the whole window changes at once), Help > About, and Ctrl+S. Pictures of every step go to
// captures/ in the build folder.

#include "ProgramRun.h"

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

bool canDriveAScreen()
{
    return !QStandardPaths::findExecutable("xvfb-run").isEmpty() && QFileInfo::exists(kXInput);
}

// Places are those of the 1400x900 window centred on the 1600x1000 screen: the menu buttons on
// the title bar at y 66, their entries below them, submenus to the right of their menu.
TEST(TitleBarOnScreen, ANewUserSwitchesLanguageAndThemeAndSavesFromTheTitleBar)
{
    if (!canDriveAScreen())
        GTEST_SKIP() << "xvfb-run or tarvo_x_input is missing";
    ProgramRun program;
    program.env().insert("TARVO_XVFB_AFTER_STEPS", "key Escape key Escape");
    const QVector<Phase> steps = {
        // File > New Project.
        {{"click", "800", "500", "click", "172", "66", "sleep", "800", "click", "207", "101", "sleep", "1000"},
         "titlebar_new_project.png"},
        // File > Save Project As... asks for a file: the name replaces the suggested one.
        {{"click", "172", "66", "sleep", "800", "click", "225", "227", "sleep", "2500", "key", "End"},
         "titlebar_save_as_dialog.png"},
        {{"key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace",
          "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace", "key", "BackSpace",
          "key", "BackSpace", "key", "BackSpace", "type", "titlebar", "key", "Return", "sleep", "1500"},
         "titlebar_saved_light_en.png"},
        // Tools > Language > Chinese: the whole window at once.
        {{"click", "335", "66", "sleep", "800", "click", "350", "198", "sleep", "800", "click", "520", "198",
          "sleep", "1500"},
         "titlebar_light_zh.png"},
        // The menus are in Chinese now: 工具 > 主题 > 深色.
        {{"click", "331", "66", "sleep", "800", "click", "339", "170", "sleep", "800", "click", "470", "199",
          "sleep", "1500"},
         "titlebar_dark_zh.png"},
        // 帮助 > 关于, left open for the picture.
        {{"click", "382", "66", "sleep", "800", "click", "410", "130", "sleep", "1500"}, "titlebar_about_dark_zh.png"},
        // Closed again; Ctrl+S saves the project where it is.
        {{"key", "Escape", "sleep", "500", "click", "800", "500", "key", "ctrl+s", "sleep", "1000"},
         "titlebar_ctrl_s_dark_zh.png"},
        // 工具 > 语言 > English.
        {{"click", "331", "66", "sleep", "800", "click", "339", "199", "sleep", "800", "click", "470", "228",
          "sleep", "1500"},
         "titlebar_dark_en.png"},
    };
    const RunResult run = runPhasesOnVirtualScreen(program, steps, 50000);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errorText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
    const QString project = program.root() + "/titlebar.tws";
    EXPECT_TRUE(inOrder(program.logText(), {"Title bar menu action triggered: New Project", "New project created",
                                            "Title bar menu action triggered: Save Project As",
                                            "Project saved as: " + project, "Language loaded successfully: zh_CN",
                                            "Applied theme: dark", "Title bar menu action triggered: About",
                                            "Project saved", "Language loaded successfully: en_US"}))
        << program.logText().toStdString();
    ASSERT_TRUE(QFileInfo::exists(project));

    // Started again, the window comes back in the theme and language the user chose.
    program.logText();
    const RunResult again = runPhasesOnVirtualScreen(program, {{{}, "titlebar_restarted_dark_en.png"}}, 6000);
    EXPECT_EQ(again.exitCode, 0) << again.errorText.toStdString();
    const QString log = program.logText();
    const QString restart = log.mid(log.lastIndexOf("Tarvo Studio starting..."));
    EXPECT_TRUE(restart.contains("Applied theme: dark")) << restart.toStdString();
    EXPECT_FALSE(restart.contains("Language loaded successfully: zh_CN")) << restart.toStdString();
}

} // namespace
