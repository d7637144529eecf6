#pragma once

#include "core/hardware/HardwareSession.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace Drivers {
class BaseMessage;
}
namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// Stand-in for the Replay page until log-file replay is built: it keeps the open CAN channels
// and the abort requests the main window sends, so that the window's side can be used and
// checked, and says on screen which page replaces it. GUI thread only.
class ReplayPanel : public QWidget {
    Q_OBJECT

public:
    explicit ReplayPanel(QWidget* parent = nullptr);

    // Keeps the sorted numbers of the open CAN channels.
    void setOpenCanChannels(const QVector<Core::Hardware::ChannelRef>& channels);
    void abortSendToBus(const QString& reason);
    // Stops a replay of either kind (to the view or to the bus); the stand-in only counts it.
    void stopReplay() { ++m_stopReplayCount; }
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus) { m_eventBus = std::move(bus); }
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    void setSendFunction(SendFunction send) { m_send = std::move(send); }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    const SendFunction& sendFunction() const { return m_send; }
    int stopReplayCount() const { return m_stopReplayCount; }

    const QVector<int>& openCanChannels() const { return m_openCanChannels; }
    const QStringList& abortReasons() const { return m_abortReasons; }

signals:
    // The replayed file's first frame time on the steady clock, in nanoseconds.
    void fileTimeZeroChanged(qlonglong steadyNs);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel* m_line = nullptr;
    QVector<int> m_openCanChannels;
    QStringList m_abortReasons;
    int m_stopReplayCount = 0;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    SendFunction m_send;
};

} // namespace GUI::Widgets
