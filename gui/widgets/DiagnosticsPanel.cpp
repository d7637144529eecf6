#include "gui/widgets/DiagnosticsPanel.h"

#include "core/diagnostics/DiagBackend.h" // the stored back-end is destroyed here
#include "gui/widgets/PagePlaceholder.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVariant>

namespace GUI::Widgets {

DiagnosticsPanel::DiagnosticsPanel(QWidget* parent) : QWidget(parent)
{
    m_line = addPlaceholderLine(this, QString());
    m_unavailableLabel = new QLabel(this);
    m_unavailableLabel->setObjectName(QStringLiteral("diagUnavailableLabel"));
    m_unavailableLabel->setProperty("class", QStringLiteral("hint"));
    m_unavailableLabel->setAlignment(Qt::AlignCenter);
    m_unavailableLabel->setVisible(false);
    layout()->addWidget(m_unavailableLabel);
    retranslateUi();
}

void DiagnosticsPanel::setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QVector<int>& canChannels,
                                  const QString& unavailableText)
{
    m_backend = std::move(backend);
    m_canChannels = canChannels;
    m_unavailableText = unavailableText;
    ++m_setBackendCount;
    m_unavailableLabel->setText(unavailableText);
    m_unavailableLabel->setVisible(!m_backend && !unavailableText.isEmpty());
}

void DiagnosticsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void DiagnosticsPanel::retranslateUi()
{
    m_line->setText(tr("The Diagnostics page (UDS sessions, identifiers, trouble codes and routines) will replace "
                       "this page."));
}

} // namespace GUI::Widgets
