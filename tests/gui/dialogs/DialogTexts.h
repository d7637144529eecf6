#pragma once

// What a person reads in a dialog, for checks that a language switch reached every text.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace TestSupport {

inline bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// The window title and the texts of every label, button, field placeholder and tab title.
inline QStringList visibleTexts(const QWidget& dialog)
{
    QStringList texts{dialog.windowTitle()};
    for (const auto* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const auto* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const auto* edit : dialog.findChildren<QLineEdit*>())
        texts << edit->placeholderText();
    for (const auto* tabs : dialog.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    texts.removeAll(QString());
    return texts;
}

// The texts among them without a Chinese character, less those that stay as they are.
inline QStringList untranslated(const QWidget& dialog, const QStringList& unchanged)
{
    QStringList result;
    for (const QString& text : visibleTexts(dialog)) {
        if (!hasChinese(text) && !unchanged.contains(text))
            result << text;
    }
    return result;
}

} // namespace TestSupport
