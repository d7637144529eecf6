/*
 * Shows one placeholder line whose text comes from the given function, and calls that function
 * again on each language change so the line follows the current translation.
 */
#include "gui/widgets/StandInPage.h"

#include "gui/widgets/PagePlaceholder.h"

#include <QEvent>
#include <QLabel>

#include <utility>

namespace GUI::Widgets {

StandInPage::StandInPage(QWidget* parent, std::function<QString()> lineText)
    : QWidget(parent), m_lineText(std::move(lineText))
{
    m_line = addPlaceholderLine(this, m_lineText());
}

void StandInPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_line->setText(m_lineText());
}

} // namespace GUI::Widgets
