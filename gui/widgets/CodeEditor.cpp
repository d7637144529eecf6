/*
 * Gives the script editor Python syntax colours, a line-number gutter, a band on the current line
 * and a band on an error line, all coloured from one of two palettes. PythonHighlighter colours
 * each block in two passes. First, pattern rules run. Then a scanner for strings and comments
 * overwrites them and carries an unclosed triple-quoted string into the next block through the
 * block state. CodeEditor owns the highlighter and the gutter widget, and reserves the gutter's
 * width as a left viewport margin. It places the gutter over that margin on resize and scrolls or
 * repaints it on each updateRequest. Theme and error-line changes both rebuild the extra
 * selections and repaint the gutter.
 */
#include "gui/widgets/CodeEditor.h"

#include <QPainter>
#include <QTextBlock>

#include <algorithm>

namespace GUI::Widgets {

namespace {

// Each keyword becomes a whole-word pattern in applyTheme, so the "if" in "ifdef" or the "in" in
// "index" stays uncoloured.
const char* const kKeywords[] = {
    "False", "None",   "True",     "and",   "as",     "assert", "async", "await",  "break",
    "class", "continue", "def",    "del",   "elif",   "else",   "except", "finally", "for",
    "from",  "global", "if",       "import", "in",    "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",    "return", "try",   "while",  "with",   "yield",
};

// Block states of the string scanner: inside a triple-quoted string opened by ''' or """.
enum BlockState { Normal = 0, InSingleTriple = 1, InDoubleTriple = 2 };

// Only the foreground is set; the comment format gets its italics added afterwards in applyTheme.
QTextCharFormat colourFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// The line-number gutter: paints through the editor, which knows the block geometry.
class LineNumberArea : public QWidget {
public:
    // Parented to the editor, which therefore deletes it; its hinted width follows
    // lineNumberAreaWidth.
    explicit LineNumberArea(CodeEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return QSize(m_editor->lineNumberAreaWidth(), 0); }

protected:
    // Painting goes through the editor because the block geometry calls it needs
    // (firstVisibleBlock, blockBoundingGeometry, contentOffset) are protected members of
    // QPlainTextEdit.
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    CodeEditor* m_editor;
};

} // namespace

// The initialisers are positional and must follow EditorPalette's member order, keyword through
// currentLineBackground; reordering the struct would silently swap colours.
EditorPalette editorPalette(bool dark)
{
    if (dark) {
        return {QColor("#c792ea"), QColor("#e6b450"), QColor("#f78c6c"), QColor("#6b7a8c"),
                QColor("#15C8C8"), QColor("#82aaff"), QColor("#131c28"), QColor("#9aa7b8"),
                QColor("#3a1d24"), QColor("#ff7b84"), QColor("#16202c")};
    }
    return {QColor("#7a3e9d"), QColor("#8a5a00"), QColor("#b4521c"), QColor("#8792a0"),
            QColor("#0b7a7a"), QColor("#2f5fb3"), QColor("#f5f7fa"), QColor("#5c6773"),
            QColor("#fdecee"), QColor("#b42330"), QColor("#f2fbfb")};
}

PythonHighlighter::PythonHighlighter(QTextDocument* document, bool dark) : QSyntaxHighlighter(document)
{
    applyTheme(dark);
}

// The rules are rebuilt from scratch, so switching themes repeatedly adds no duplicates; the
// caller must rehighlight for the new colours to appear.
void PythonHighlighter::applyTheme(bool dark)
{
    const EditorPalette palette = editorPalette(dark);
    m_rules.clear();
    for (const char* keyword : kKeywords) {
        m_rules.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(keyword))),
                        colourFormat(palette.keyword), 0});
    }
    // Hex literals, or decimal integers with an optional fraction; the \b on both sides keeps the
    // digit in an identifier such as "x2" uncoloured.
    m_rules.append({QRegularExpression(QStringLiteral("\\b(0[xX][0-9A-Fa-f]+|\\d+(\\.\\d+)?)\\b")),
                    colourFormat(palette.number), 0});
    // Only a decorator at the start of a line counts; its dotted name, as in "@app.route(", is
    // coloured up to the parenthesis.
    m_rules.append({QRegularExpression(QStringLiteral("^\\s*@[\\w.]+")), colourFormat(palette.decorator), 0});
    // Capture group 1 colours only the name after def or class, while the keyword itself keeps its
    // colour from the keyword rule.
    m_rules.append({QRegularExpression(QStringLiteral("\\b(?:def|class)\\s+(\\w+)")),
                    colourFormat(palette.definitionName), 1});
    m_stringFormat = colourFormat(palette.string);
    m_commentFormat = colourFormat(palette.comment);
    m_commentFormat.setFontItalic(true);
}

void PythonHighlighter::highlightBlock(const QString& text)
{
    // Rules are applied in order, so where matches overlap the later rule's format wins.
    for (const HighlightingRule& rule : std::as_const(m_rules)) {
        auto matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // capturedStart is -1 when the group took no part in the match, and such matches are
            // skipped.
            const int start = match.capturedStart(rule.captureGroup);
            if (start >= 0)
                setFormat(start, match.capturedLength(rule.captureGroup), rule.format);
        }
    }

    // Strings and comments last: what lies inside them is neither keyword nor number.
    int state = std::max(previousBlockState(), 0);
    // i is the scan position; state, clamped from -1 (a block with no previous state), says
    // whether this block begins inside a triple-quoted string.
    int i = 0;
    const int length = text.size();
    // Returns the index just past the next closing triple quote at or after from, or -1 if the
    // string stays open in this block; for the text abc"""x searched from 0, the closing quotes
    // start at 3 and it returns 6.
    auto tripleEnd = [&](int from, QChar quote) {
        const QString closing(3, quote);
        const int end = text.indexOf(closing, from);
        return end < 0 ? -1 : end + 3;
    };
    // A block that continues a triple-quoted string is coloured up to and including the closing
    // quotes; if they are absent, the whole block is coloured and the state is passed on
    // unchanged.
    if (state != Normal) {
        const int end = tripleEnd(0, state == InSingleTriple ? QChar('\'') : QChar('"'));
        if (end < 0) {
            setFormat(0, length, m_stringFormat);
            setCurrentBlockState(state);
            return;
        }
        setFormat(0, end, m_stringFormat);
        i = end;
        state = Normal;
    }
    while (i < length) {
        const QChar c = text.at(i);
        // A '#' reached here lies outside every string, because the scan jumps over strings whole,
        // so it starts a comment running to the line's end.
        if (c == '#') {
            setFormat(i, length - i, m_commentFormat);
            break;
        }
        if (c != '\'' && c != '"') {
            ++i;
            continue;
        }
        // Three equal quotes open a triple string; the search for its closing begins after the
        // opening three, so the opening quotes cannot close it.
        if (text.midRef(i, 3) == QString(3, c)) {
            const int end = tripleEnd(i + 3, c);
            if (end < 0) {
                setFormat(i, length - i, m_stringFormat);
                // The state records which quote opened the string, so a ''' inside a """ string
                // does not end it on a later line.
                setCurrentBlockState(c == '\'' ? InSingleTriple : InDoubleTriple);
                return;
            }
            setFormat(i, end - i, m_stringFormat);
            i = end;
            continue;
        }
        int j = i + 1;
        while (j < length && text.at(j) != c) {
            j += text.at(j) == '\\' ? 2 : 1;
        }
        const int end = std::min(j + 1, length);
        setFormat(i, end - i, m_stringFormat);
        i = end;
    }
    // When this final state differs from the previous highlighting of the block,
    // QSyntaxHighlighter goes on to rehighlight the following block.
    setCurrentBlockState(Normal);
}

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("codeEditor"));
    m_lineNumberArea = new LineNumberArea(this);
    // Starts with the light palette, matching m_darkTheme's initial false.
    m_highlighter = new PythonHighlighter(document(), false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    // A tab stop is four space widths of the monospace font.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    // The gutter widens with the digit count, so its margin is recomputed whenever the block count
    // changes.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(lineNumberAreaWidth(), 0, 0, 0); });
    // updateRequest fires when the viewport scrolls or repaints, and the gutter follows it.
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    updateExtraSelections();
}

void CodeEditor::setDarkTheme(bool dark)
{
    m_darkTheme = dark;
    m_highlighter->applyTheme(dark);
    m_highlighter->rehighlight();
    updateExtraSelections();
    m_lineNumberArea->update();
}

void CodeEditor::setErrorLine(int line)
{
    m_errorLine = line;
    updateExtraSelections();
    m_lineNumberArea->update();
}

void CodeEditor::goToLine(int line)
{
    // line is 1-based; anything below 1 goes to the first line, and a line past the end leaves the
    // cursor where it is.
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus(Qt::OtherFocusReason);
}

void CodeEditor::updateExtraSelections()
{
    const EditorPalette palette = editorPalette(m_darkTheme);
    QList<QTextEdit::ExtraSelection> selections;
    // The current-line band appears only while the editor is editable.
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection current;
        current.format.setBackground(palette.currentLineBackground);
        current.format.setProperty(QTextFormat::FullWidthSelection, true);
        current.cursor = textCursor();
        // With no selection, the FullWidthSelection format paints the cursor's whole line instead
        // of any selected text.
        current.cursor.clearSelection();
        selections.append(current);
    }
    // m_errorLine is 1-based; 0 or less means no error line, and a number past the last block
    // shows no band.
    if (m_errorLine > 0) {
        const QTextBlock block = document()->findBlockByNumber(m_errorLine - 1);
        if (block.isValid()) {
            QTextEdit::ExtraSelection error;
            error.format.setBackground(palette.errorLineBackground);
            error.format.setProperty(QTextFormat::FullWidthSelection, true);
            error.cursor = QTextCursor(block);
            selections.append(error);
        }
    }
    setExtraSelections(selections);
}

int CodeEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void CodeEditor::paintLineNumbers(QPaintEvent* event)
{
    const EditorPalette palette = editorPalette(m_darkTheme);
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), palette.gutterBackground);
    QTextBlock block = firstVisibleBlock();
    // top and bottom are the first visible block's edges in viewport coordinates; each step of the
    // loop moves them down by the next block's height.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // The loop stops once a block starts below the paint rectangle; hidden blocks are skipped, but
    // their numbers are still counted.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int number = block.blockNumber() + 1;
            painter.setPen(number == m_errorLine ? palette.errorText : palette.gutterText);
            // Numbers are right-aligned, 6 px in from the gutter's right edge.
            painter.drawText(0, top, m_lineNumberArea->width() - 6, fontMetrics().height(), Qt::AlignRight,
                             QString::number(number));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void CodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The gutter covers the left strip of contentsRect, which is the viewport margin set aside for
    // it.
    m_lineNumberArea->setGeometry(QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
}

void CodeEditor::updateLineNumberArea(const QRect& rect, int dy)
{
    // On a scroll, the gutter's existing pixels are shifted by dy; otherwise only the horizontal
    // strip the editor updated is repainted.
    if (dy != 0)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
}

} // namespace GUI::Widgets
