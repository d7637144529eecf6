#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

namespace GUI::Widgets {

// The colours of the script editor for one theme.
struct EditorPalette {
    QColor keyword;
    QColor string;
    QColor number;
    QColor comment;
    QColor decorator;
    QColor definitionName;
    QColor gutterBackground;
    QColor gutterText;
    QColor errorLineBackground;
    QColor errorText;
    QColor currentLineBackground;
};

EditorPalette editorPalette(bool dark);

// Python syntax colours: keywords, numbers, decorators and defined names by pattern; strings
// and comments by a small scanner that knows which quote opened a string, so a '#' inside a
// string is no comment. Triple-quoted strings carry over block boundaries.
class PythonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    struct HighlightingRule {
        QRegularExpression pattern;
        QTextCharFormat format;
        int captureGroup = 0;
    };

    explicit PythonHighlighter(QTextDocument* document, bool dark = false);

    void applyTheme(bool dark);
    const QVector<HighlightingRule>& rules() const { return m_rules; }
    QTextCharFormat stringFormat() const { return m_stringFormat; }
    QTextCharFormat commentFormat() const { return m_commentFormat; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QVector<HighlightingRule> m_rules;
    QTextCharFormat m_stringFormat;
    QTextCharFormat m_commentFormat;
};

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    void setDarkTheme(bool dark);
    bool darkTheme() const { return m_darkTheme; }
    void setErrorLine(int line);
    int errorLine() const { return m_errorLine; }
    void goToLine(int line);
    void updateExtraSelections();
    PythonHighlighter* highlighter() const { return m_highlighter; }

    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLineNumberArea(const QRect& rect, int dy);

    QWidget* m_lineNumberArea = nullptr;
    PythonHighlighter* m_highlighter = nullptr;
    int m_errorLine = 0;
    bool m_darkTheme = false;
};

} // namespace GUI::Widgets
