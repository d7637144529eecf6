/*
 * Gives a page a vertical layout with one centred, word-wrapped label between two equal stretches,
 * so the line sits mid-page, and returns the label so callers can change its text later.
 */
#include "gui/widgets/PagePlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace GUI::Widgets {

QLabel* addPlaceholderLine(QWidget* page, const QString& text)
{
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("placeholderLine"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    return label;
}

} // namespace GUI::Widgets
