/*
 * Wraps text that looks like HTML as escaped, preformatted rich text, so a tool tip shows it
 * literally.
 */
#include "gui/util/PlainToolTip.h"

#include <QTextDocument>

namespace GUI::Util {

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace GUI::Util
