#pragma once

#include "gui/widgets/StandInPage.h"

#include <memory>

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// Stand-in for the Network Statistics page until the bus statistics are built: it keeps what the
// main window hands that page, so that the window's side can be used and checked. GUI thread only.
class NetworkStatsPanel : public StandInPage {
    Q_OBJECT

public:
    explicit NetworkStatsPanel(QWidget* parent = nullptr)
        : StandInPage(parent, [] {
              return tr("The Network Statistics page (per-channel and per-message bus statistics) will replace this page.");
          })
    {
    }

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus) { m_eventBus = std::move(bus); }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }

private:
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
};

} // namespace GUI::Widgets
