#include "gui/widgets/MessageSenderWidget.h"

#include "gui/widgets/PagePlaceholder.h"

#include <QEvent>
#include <QLabel>

namespace GUI::Widgets {

MessageSenderWidget::MessageSenderWidget(QWidget* parent) : QWidget(parent)
{
    m_line = addPlaceholderLine(this, QString());
    retranslateUi();
}

void MessageSenderWidget::setHardwareConnected(bool connected)
{
    m_hardwareConnected = connected;
    if (!connected)
        stopCyclic();
}

void MessageSenderWidget::setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& channels)
{
    m_channels = channels;
}

void MessageSenderWidget::setLinChannelRoles(const QSet<int>& slaveChannels)
{
    m_linSlaveChannels = slaveChannels;
}

void MessageSenderWidget::stopCyclic()
{
    ++m_stopCyclicCount;
    emit cyclicSendingStateChanged(false);
}

void MessageSenderWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void MessageSenderWidget::retranslateUi()
{
    m_line->setText(tr("The Transmit page (transmit list, sequences and LIN schedules) will replace this page."));
}

} // namespace GUI::Widgets
