// At a UI scale above 1 the window's own style sheet carries scaled lengths, as the dialogs'
// sheet does: an unscaled window sheet would undo the scale of every page inside the window.

#include "gui/mainwindow/ProjectWindowFixture.h"

#include "gui/util/UiScale.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

using Access = GUI::MainWindow::MainWindowTestAccess;

class ScaledTheme : public TestSupport::ProjectWindowTest {
protected:
    static void SetUpTestSuite()
    {
        ProjectWindowTest::SetUpTestSuite();
        GUI::Util::initUiScale(144, 1);
    }
};

QString resourceText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

TEST_F(ScaledTheme, WindowSheetLengthsFollowTheUiScale)
{
    ASSERT_DOUBLE_EQ(GUI::Util::uiScale(), 1.5);
    startWindow();
    for (const QString theme : {"light", "dark"}) {
        SCOPED_TRACE(theme.toStdString());
        Access::applyTheme(*window, theme);
        const QString raw = resourceText(":/styles/" + theme + "_theme.qss");
        EXPECT_EQ(window->styleSheet(), GUI::Util::scaleQssBy(raw, 1.5));
        // The sheet has lengths, and none of them is left as written: "8px" became "12px".
        ASSERT_TRUE(raw.contains("border-radius: 8px"));
        EXPECT_TRUE(window->styleSheet().contains("border-radius: 12px"));
        EXPECT_NE(window->styleSheet(), raw);
    }
}

} // namespace
