/*
 * Builds the Signals page: two exclusive buttons switch a stack between the watch at index 0 and
 * the graph at index 1. The watch's plotToggled and signalActivated are wired to the graph's
 * setPlotted and setHighlight. The bus is handed to both views, and eventBus reads it back from
 * the watch.
 */
#include "gui/widgets/SignalsPanel.h"

#include "gui/widgets/SignalGraphPanel.h"
#include "gui/widgets/SignalWatchPanel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace GUI::Widgets {

SignalsPanel::SignalsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signalsPanel"));
    setupUi();
}

void SignalsPanel::setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus)
{
    // Both views get the same bus, which is why eventBus can read it from the watch alone.
    if (m_watch != nullptr)
        m_watch->setEventBus(bus);
    if (m_graph != nullptr)
        m_graph->setEventBus(bus);
}

const std::shared_ptr<Infrastructure::Events::EventBus>& SignalsPanel::eventBus() const
{
    return m_watch->eventBus();
}

void SignalsPanel::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_dataButton = new QPushButton(this);
    m_dataButton->setObjectName(QStringLiteral("sigViewDataBtn"));
    m_dataButton->setCheckable(true);
    m_dataButton->setChecked(true);
    m_graphButton = new QPushButton(this);
    m_graphButton->setObjectName(QStringLiteral("sigViewGraphBtn"));
    m_graphButton->setCheckable(true);
    // Exclusive, so checking one button unchecks the other; Data starts checked, matching the
    // stack's first page.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_dataButton);
    group->addButton(m_graphButton);
    row->addWidget(m_dataButton);
    row->addWidget(m_graphButton);
    row->addStretch();
    layout->addLayout(row);

    m_stack = new QStackedWidget(this);
    m_watch = new SignalWatchPanel(m_stack);
    m_graph = new SignalGraphPanel(m_stack);
    m_stack->addWidget(m_watch);
    m_stack->addWidget(m_graph);
    layout->addWidget(m_stack, 1);

    // The indexes follow the addWidget order above: 0 is the watch and 1 is the graph.
    connect(m_dataButton, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(0); });
    connect(m_graphButton, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(1); });
    connect(m_watch, &SignalWatchPanel::plotToggled, m_graph, &SignalGraphPanel::setPlotted);
    connect(m_watch, &SignalWatchPanel::signalActivated, m_graph, &SignalGraphPanel::setHighlight);
    retranslateUi();
}

void SignalsPanel::retranslateUi()
{
    m_dataButton->setText(tr("Data"));
    m_graphButton->setText(tr("Graph"));
}

void SignalsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
