/*
 * Checks the code editor's syntax colouring, its full-width line bands and its go-to-line bounds
 * against the palette from editorPalette. The colouring tests read the formats the highlighter
 * attached to each block's layout, turn them into a foreground colour, and compare it with the
 * palette colour for the role the table expects at that spot. They run once per palette through a
 * boolean parameter, false for light and true for dark. The band and go-to-line tests build their
 * own editor and use the light palette until they switch.
 */
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/CodeEditor.h"

#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using GUI::Widgets::CodeEditor;
using GUI::Widgets::EditorPalette;
using GUI::Widgets::editorPalette;

namespace {

// The format the highlighter gave the character at (line, column); an empty format where it gave none.
QTextCharFormat formatAt(const CodeEditor& editor, int line, int column)
{
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    QTextCharFormat found;
    // Where ranges overlap, the loop keeps the last one covering the column, so a later range
    // wins.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length)
            found = range.format;
    }
    return found;
}

QColor colourAt(const CodeEditor& editor, int line, int column)
{
    const QTextCharFormat format = formatAt(editor, line, column);
    // A format with no foreground brush gives an invalid QColor, the same value roleColour returns
    // for None, so uncoloured text compares equal to the None role.
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

enum Role { None, Keyword, String, Number, Comment, Decorator, Definition };

QColor roleColour(const EditorPalette& palette, Role role)
{
    switch (role) {
    case Keyword: return palette.keyword;
    case String: return palette.string;
    case Number: return palette.number;
    case Comment: return palette.comment;
    case Decorator: return palette.decorator;
    case Definition: return palette.definitionName;
    default: return QColor();
    }
}

// The trailing number on each line is its zero-based block number, which kCases refers to.
const char* const kScript = "import vyre\n"                       // 0
                            "  @vyre.on_frame(0x123)\n"            // 1
                            "def handler(frame):\n"                // 2
                            "    x = a @ b\n"                      // 3
                            "    classic = 12 + 3.5 + value2\n"    // 4
                            "    s = \"# not a comment if\"\n"     // 5
                            "    return None  # done if\n"         // 6
                            "class Reply:\n"                       // 7
                            "    '''doc with def\n"                // 8
                            "    still doc''' ; pass\n";           // 9

struct Case {
    const char* what;
    int line;
    int column;
    Role role;
};

// Columns are zero-based; in block 4, "    classic = 12 + 3.5 + value2", column 14 is the 1 of 12,
// column 19 the 3 of 3.5 and column 30 the final 2 of value2, and in block 9 column 19 is the p of
// pass after the quotes at 13 to 15.
const Case kCases[] = {
    {"keyword", 0, 0, Keyword},
    {"decorator after blanks, whole name", 1, 2, Decorator},
    {"decorator's dotted part", 1, 10, Decorator},
    {"def keyword", 2, 0, Keyword},
    {"defined function name", 2, 4, Definition},
    {"at sign after other text", 3, 10, None},
    {"name that begins with a keyword", 4, 4, None},
    {"decimal integer", 4, 14, Number},
    {"decimal with fraction", 4, 19, Number},
    {"digits at the end of a name", 4, 30, None},
    {"hexadecimal number", 1, 17, Number},
    {"hash inside a string", 5, 9, String},
    {"keyword inside a string", 5, 26, String},
    {"return keyword", 6, 4, Keyword},
    {"comment", 6, 18, Comment},
    {"keyword inside a comment", 6, 24, Comment},
    {"class keyword", 7, 0, Keyword},
    {"defined class name", 7, 6, Definition},
    {"triple-quoted string", 8, 10, String},
    {"triple-quoted string's second line", 9, 6, String},
    {"keyword after the triple-quoted string ends", 9, 19, Keyword},
};

class CodeEditorTest : public ::testing::TestWithParam<bool> {
protected:
    // Declared before editor so the application exists before the widget is built, since members
    // are initialised in declaration order.
    QApplication& app = TestSupport::guiApp();
    CodeEditor editor;
};

} // namespace

TEST_P(CodeEditorTest, ColoursEveryKindOfTextInItsPalettesColour)
{
    const bool dark = GetParam();
    editor.setPlainText(QString::fromUtf8(kScript));
    editor.setDarkTheme(dark);
    const EditorPalette palette = editorPalette(dark);
    for (const Case& c : kCases) {
        const QColor expected = roleColour(palette, c.role);
        EXPECT_EQ(colourAt(editor, c.line, c.column), expected) << c.what;
    }
    // The comment at block 6, column 18 must be italic as well as coloured.
    EXPECT_TRUE(formatAt(editor, 6, 18).fontItalic());
}

TEST_P(CodeEditorTest, ThemeSwitchRecoloursTheWholeDocument)
{
    const bool dark = GetParam();
    editor.setPlainText(QString::fromUtf8(kScript));
    editor.setDarkTheme(dark);
    // Switching twice checks that a theme change recolours text already highlighted, not only text
    // highlighted later.
    editor.setDarkTheme(!dark);
    const EditorPalette other = editorPalette(!dark);
    // The last line as much as the first: no block keeps the old palette.
    EXPECT_EQ(colourAt(editor, 0, 0), other.keyword);
    EXPECT_EQ(colourAt(editor, 9, 19), other.keyword);
    EXPECT_EQ(colourAt(editor, 7, 6), other.definitionName);
}

INSTANTIATE_TEST_SUITE_P(BothPalettes, CodeEditorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; });

TEST(CodeEditorBands, CurrentLineAndErrorLineBands)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    CodeEditor editor;
    editor.setPlainText("a = 1\nb = 2\nc = 3\n");
    const EditorPalette light = editorPalette(false);

    // Besides collecting the band colours in order, every band must span the full width.
    auto backgrounds = [&editor] {
        QList<QColor> out;
        for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
            EXPECT_TRUE(selection.format.property(QTextFormat::FullWidthSelection).toBool());
            out << selection.format.background().color();
        }
        return out;
    };

    // Error lines are one-based: 0 sets no error band, leaving only the current-line band, while 2
    // puts the error band on block 1.
    editor.setErrorLine(0);
    EXPECT_EQ(backgrounds(), (QList<QColor>{light.currentLineBackground}));

    editor.setErrorLine(2);
    EXPECT_EQ(backgrounds(), (QList<QColor>{light.currentLineBackground, light.errorLineBackground}));
    EXPECT_EQ(editor.extraSelections().at(1).cursor.blockNumber(), 1);

    // A line the document does not have gets no band.
    editor.setErrorLine(40);
    EXPECT_EQ(backgrounds().size(), 1);

    // A read-only editor drops the current-line band, so only an error band can remain, and none
    // once the error line is 0.
    editor.setReadOnly(true);
    editor.setErrorLine(3);
    EXPECT_EQ(backgrounds(), (QList<QColor>{light.errorLineBackground}));
    editor.setErrorLine(0);
    EXPECT_TRUE(backgrounds().isEmpty());

    // The theme change made while read-only still applies: once editable again, both bands take
    // the dark palette's colours.
    editor.setDarkTheme(true);
    editor.setReadOnly(false);
    editor.setErrorLine(1);
    EXPECT_EQ(backgrounds(),
              (QList<QColor>{editorPalette(true).currentLineBackground, editorPalette(true).errorLineBackground}));
}

TEST(CodeEditorBands, GoToLineLimits)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    CodeEditor editor;
    editor.setPlainText("one\ntwo\nthree");
    // Lines are one-based: 3 lands on block 2, and 0 or below lands on the first block; the cursor
    // always ends at the start of the block.
    const struct {
        int line;
        int expectedBlock;
    } cases[] = {{3, 2}, {0, 0}, {2, 1}, {1, 0}, {-5, 0}};
    for (const auto& c : cases) {
        editor.goToLine(c.line);
        EXPECT_EQ(editor.textCursor().blockNumber(), c.expectedBlock) << c.line;
        EXPECT_EQ(editor.textCursor().positionInBlock(), 0) << c.line;
    }
    editor.goToLine(2);
    editor.goToLine(4); // past the end: stays
    EXPECT_EQ(editor.textCursor().blockNumber(), 1);
}
