#include "gui/widgets/ReplayPanel.h"

#include "gui/widgets/PagePlaceholder.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace GUI::Widgets {

ReplayPanel::ReplayPanel(QWidget* parent) : QWidget(parent)
{
    m_line = addPlaceholderLine(this, QString());
    retranslateUi();
}

void ReplayPanel::setOpenCanChannels(const QVector<Core::Hardware::ChannelRef>& channels)
{
    QVector<int> numbers = Core::Hardware::canChannelIndices(channels);
    std::sort(numbers.begin(), numbers.end());
    m_openCanChannels = numbers;
}

void ReplayPanel::abortSendToBus(const QString& reason)
{
    m_abortReasons.append(reason);
}

void ReplayPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void ReplayPanel::retranslateUi()
{
    m_line->setText(tr("The Replay page (log files replayed to the view or to the bus) will replace this page."));
}

} // namespace GUI::Widgets
