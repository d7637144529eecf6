/*
 * Tests the process-wide theme manager and the two built-in sheets. `manager()` brings up the GUI
 * application, log capture and a 1.5 UI scale before first touching `ThemeManager::instance()`, so
 * the sheets it holds are already scaled. The manager tests load themes by exact name and check
 * the `themeChanged` signal, the application's style sheet and the log. The sheet tests read the
 * raw resources, cut them into selector lists with `selectors()`, and compare the two themes'
 * rules, required selectors, dialog properties and referenced icons. The current theme and
 * `qApp`'s sheet carry over between tests, so tests load a theme first or clear the sheet
 * afterwards.
 */
#include "gui/util/ThemeManager.h"
#include "gui/util/UiScale.h"
#include "gui/support/GuiTestApp.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextStream>

#include <gtest/gtest.h>

using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Every test of this program runs at UI scale 1.5, set before the manager reads its sheets.
ThemeManager& manager()
{
    TestSupport::guiApp();
    LogCapture::forWholeProcess();
    // 144 DPI at device pixel ratio 1 gives a scale of 1.5; this runs before `instance()` so the
    // first construction reads the sheets at that scale.
    GUI::Util::initUiScale(144, 1);
    return ThemeManager::instance();
}

// Returns an empty string when the resource cannot be opened, so callers' `contains` checks fail
// instead of reading anything. The text is decoded as UTF-8.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

// The selectors of a sheet in order, comments removed.
QStringList selectors(QString sheet)
{
    // Comments are removed first, with a non-greedy match across lines, so braces inside a comment
    // do not produce a selector.
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QStringList result;
    // Each capture is the text between one rule's closing brace and the next opening brace.
    // `simplified()` collapses a selector split over lines, such as
    // `"QToolButton#tarvoDialogMin,\n QToolButton#tarvoDialogMax"`, into the one-space form used
    // in the required list.
    QRegularExpression rule(QStringLiteral("([^{}]+)\\{[^}]*\\}"));
    auto it = rule.globalMatch(sheet);
    while (it.hasNext())
        result << it.next().captured(1).simplified();
    return result;
}

TEST(ThemeManager, ReadsBothBuiltInThemes)
{
    ThemeManager& themes = manager();
    EXPECT_EQ(themes.availableThemes(), (QStringList{"dark", "light"}));
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Debug, "Default themes initialized: 2"));
}

TEST(ThemeManager, NamesAreCaseSensitive)
{
    ThemeManager& themes = manager();
    const QString before = themes.currentTheme();
    QSignalSpy changed(&themes, &ThemeManager::themeChanged);
    // Names that differ only in case, an unknown name and an empty name must each be rejected and
    // each logged as an error.
    for (const QString& name : {QStringLiteral("Dark"), QStringLiteral("LIGHT"), QStringLiteral("blue"), QString()}) {
        EXPECT_FALSE(themes.loadTheme(name)) << name.toStdString();
        EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Error, "Theme not available: " + name.toStdString()));
    }
    EXPECT_EQ(themes.currentTheme(), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ThemeManager, LoadAppliesOnceAndSignalsOnlyOnChange)
{
    ThemeManager& themes = manager();
    ASSERT_TRUE(themes.loadTheme("light"));
    // The spy is attached after the first load, so whether that load changed the theme or not, it
    // is not counted.
    QSignalSpy changed(&themes, &ThemeManager::themeChanged);

    ASSERT_TRUE(themes.loadTheme("dark"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "dark");
    EXPECT_EQ(qApp->styleSheet(), themes.styleSheet());
    EXPECT_TRUE(themes.styleSheet().contains("qproperty-darkTheme: true"));

    // A second load of the current theme neither applies the sheet again nor signals.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(themes.loadTheme("dark"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Debug, "Theme already loaded: dark"));

    ASSERT_TRUE(themes.loadTheme("light"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(themes.currentTheme(), "light");
    EXPECT_TRUE(themes.styleSheet().contains("qproperty-darkTheme: false"));
    EXPECT_EQ(qApp->styleSheet(), themes.styleSheet());
}

TEST(ThemeManager, SheetsAreScaledWhenRead)
{
    ThemeManager& themes = manager();
    ASSERT_TRUE(themes.loadTheme("light"));
    const QString raw = readResource(":/styles/light_theme.qss");
    ASSERT_TRUE(raw.contains("min-width: 76px"));
    // 76 × 1.5 = 114.
    EXPECT_TRUE(themes.styleSheet().contains("min-width: 114px"));
    EXPECT_FALSE(themes.styleSheet().contains("min-width: 76px"));
    // The whole held sheet must equal the scaled raw text, so reading changes nothing except the
    // px lengths.
    EXPECT_EQ(themes.styleSheet(), GUI::Util::scaleQssBy(raw, 1.5));
}

TEST(ThemeManager, ApplyToApplication)
{
    ThemeManager& themes = manager();
    // A null application must only log a warning.
    themes.applyToApplication(nullptr);
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Warning, "Cannot apply theme: app is null or style sheet is empty"));

    ASSERT_TRUE(themes.loadTheme("light"));
    // Cleared so that only `applyToApplication` can make the two sheets equal again.
    qApp->setStyleSheet(QString());
    themes.applyToApplication(qApp);
    EXPECT_EQ(qApp->styleSheet(), themes.styleSheet());
    EXPECT_TRUE(LogCapture::forWholeProcess().contains(Level::Info, "Applied theme: light"));
}

// A row squeezed below what its buttons ask: each theme still gives a short caption the theme's
// least width and a long one its whole caption, whether the row was made before the theme came
// (polished again) or after (polished once).
TEST(ThemeSheets, ButtonsKeepTheLeastWidthAndTheirWholeCaption)
{
    ThemeManager& themes = manager();
    // Both buttons are children of `widget` and are deleted with it; `earlier` exists before any
    // theme in the loop is loaded, while `later` is built after each theme is applied.
    struct Row {
        QWidget widget;
        QPushButton* shortButton = new QPushButton(QStringLiteral("OK"), &widget);
        QPushButton* longButton = new QPushButton(QStringLiteral("Read all diagnostic trouble codes"), &widget);
        Row()
        {
            auto* layout = new QHBoxLayout(&widget);
            layout->addWidget(shortButton);
            layout->addWidget(longButton);
        }
    };
    Row earlier;
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        ASSERT_TRUE(themes.loadTheme(theme));
        themes.applyToApplication(qApp);
        Row later;
        for (Row* row : {&earlier, &later}) {
            row->widget.show();
            // A width of 10 squeezes the row far below its buttons' size hints; `processEvents`
            // lets layout and polishing run before the widths are read.
            row->widget.resize(10, row->widget.height());
            QApplication::processEvents();
            EXPECT_GE(row->longButton->width(), row->longButton->sizeHint().width());
            // At scale 1.5, the short button must reach `scaled(104)` = 156, and the long
            // caption's hint must exceed `scaled(106)` = 159, so the long button's width comes
            // from its caption and not from the least width.
            EXPECT_GT(row->longButton->sizeHint().width(), GUI::Util::scaled(76 + 2 * 14 + 2));
            EXPECT_GE(row->shortButton->width(), GUI::Util::scaled(76 + 2 * 14));
        }
    }
    // Cleared so later tests do not start with the last theme already applied to `qApp`.
    qApp->setStyleSheet(QString());
}

TEST(ThemeSheets, SameRulesInSameOrder)
{
    manager();
    const QStringList light = selectors(readResource(":/styles/light_theme.qss"));
    const QStringList dark = selectors(readResource(":/styles/dark_theme.qss"));
    // Guards the exact count below: a parse that found almost nothing stops here first.
    ASSERT_GT(light.size(), 100);
    // The full set: a rule lost or split in one edit shows up here even when both sheets change alike.
    EXPECT_EQ(light.size(), 159);
    // The comparison is order-sensitive, so the two sheets may differ only inside the braces.
    EXPECT_EQ(light, dark);
}

TEST(ThemeSheets, CarryTheSelectorsTheProgramReliesOn)
{
    manager();
    // Written in the form `selectors()` produces: whitespace collapsed and names as they stand in
    // the sheet.
    const QStringList required = {
        "GUI--Dialogs--TarvoDialog",
        "#tarvoDialogTitleBar",
        "#tarvoDialogTitle",
        "QToolButton#tarvoDialogClose:hover",
        "QToolButton#tarvoDialogMin, QToolButton#tarvoDialogMax",
        "#tarvoDialogFooter",
        "#tarvoDialogFooter QPushButton[tarvoDefault=\"true\"]",
        "#tarvoMessageText",
        "#tarvoMessageInfo, #tarvoInputLabel",
        "QPushButton#tarvoMessageDetailsToggle",
        "QPlainTextEdit#tarvoMessageDetails",
        "QFrame#scriptErrorBar",
        "QPushButton[class=\"primary\"]",
        "QPushButton[class=\"success\"]",
        "QPushButton[class=\"warning\"]",
        "QPushButton[class=\"danger\"]",
        "QLabel[class=\"hint\"]",
        "QLabel[class=\"status\"]",
        "QLabel[class=\"status-connected\"]",
        "QLabel[class=\"status-disconnected\"]",
        "QLabel[class=\"status-warning\"]",
        "QLabel[class=\"message-count\"]",
        "QLabel[class=\"script-modified\"]",
    };
    for (const char* path : {":/styles/light_theme.qss", ":/styles/dark_theme.qss"}) {
        const QStringList found = selectors(readResource(path));
        for (const QString& selector : required)
            EXPECT_TRUE(found.contains(selector)) << path << ": " << selector.toStdString();
    }
}

TEST(ThemeSheets, DialogPropertiesPerTheme)
{
    manager();
    const struct {
        const char* path;
        // Searched in the raw, unscaled sheet, each value including its semicolon.
        const char* values[4];
    } cases[] = {
        {":/styles/light_theme.qss",
         {"qproperty-frameColor: transparent;", "qproperty-footerColor: #eceff3;", "qproperty-footerLineColor: #e2e6ec;",
          "qproperty-darkTheme: false;"}},
        {":/styles/dark_theme.qss",
         {"qproperty-frameColor: #1e2a39;", "qproperty-footerColor: #131c28;", "qproperty-footerLineColor: #2a3645;",
          "qproperty-darkTheme: true;"}},
    };
    for (const auto& c : cases) {
        const QString sheet = readResource(c.path);
        for (const char* value : c.values)
            EXPECT_TRUE(sheet.contains(value)) << c.path << ": " << value;
    }
}

TEST(ThemeSheets, EveryReferencedIconExistsAndRenders)
{
    manager();
    // Captures the resource path inside `url(...)`, only for paths under `:/icons/`.
    QRegularExpression url(QStringLiteral("url\\((:/icons/[^)]+)\\)"));
    for (const char* path : {":/styles/light_theme.qss", ":/styles/dark_theme.qss"}) {
        auto it = url.globalMatch(readResource(path));
        int count = 0;
        while (it.hasNext()) {
            const QString icon = it.next().captured(1);
            ++count;
            EXPECT_TRUE(QFile::exists(icon)) << path << ": " << icon.toStdString();
            // A null 16×16 pixmap means `QIcon` could not draw the file even though it exists.
            EXPECT_FALSE(QIcon(icon).pixmap(16, 16).isNull()) << icon.toStdString();
        }
        // More than five references per sheet, so a pattern that stopped matching cannot pass with
        // no icons checked.
        EXPECT_GT(count, 5) << path;
    }
}

} // namespace
