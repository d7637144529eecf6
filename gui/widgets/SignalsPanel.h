#pragma once

#include "gui/widgets/StandInPage.h"

#include <memory>

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// Stand-in for the Signals page until signal watch and the signal graph are built: it keeps what
// the main window hands a Signals page, so that the window's side can be used and checked. GUI
// thread only.
class SignalsPanel : public StandInPage {
    Q_OBJECT

public:
    explicit SignalsPanel(QWidget* parent = nullptr)
        : StandInPage(parent, [] {
              return tr("The Signals page (signal watch and signal graph) will replace this page.");
          })
    {
    }

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus) { m_eventBus = std::move(bus); }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }

private:
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
};

} // namespace GUI::Widgets
