#pragma once

#include <QWidget>

#include <memory>

class QButtonGroup;
class QPushButton;
class QStackedWidget;

namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

class SignalGraphPanel;
class SignalWatchPanel;

// The Signals page: the signal watch ("Data") and the signal graph ("Graph") in one stack. Both
// views take decoded signals from the event bus by themselves and keep receiving whichever is
// shown; the watch tells the graph which signals to plot and which to emphasise. The page keeps
// no reference to the bus of its own. GUI thread only.
class SignalsPanel : public QWidget {
    Q_OBJECT

public:
    explicit SignalsPanel(QWidget* parent = nullptr);

    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus);
    // The bus the views listen on.
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const;

    SignalWatchPanel* watch() const { return m_watch; }
    SignalGraphPanel* graph() const { return m_graph; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();

    QPushButton* m_dataButton = nullptr;
    QPushButton* m_graphButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    SignalWatchPanel* m_watch = nullptr;
    SignalGraphPanel* m_graph = nullptr;
};

} // namespace GUI::Widgets
