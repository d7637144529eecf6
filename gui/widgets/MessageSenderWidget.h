#pragma once

// Message (and its database headers) name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#pragma pop_macro("signals")
#include "core/hardware/HardwareSession.h"
#include "core/projects/ProjectSectionRecords.h"

#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace Core::Models {
class Project;
}
namespace Drivers {
class BaseMessage;
}
namespace Core::Hardware {
class HardwareHub;
}
namespace Infrastructure::Events {
class EventBus;
}

namespace GUI::Widgets {

// Stand-in for the Transmit page until the transmit list, sequences and LIN schedules are built:
// it takes what the main window tells a Transmit page and keeps it, so that the window's side can
// be used and checked, and says on screen which page replaces it. GUI thread only.
class MessageSenderWidget : public QWidget {
    Q_OBJECT

public:
    explicit MessageSenderWidget(QWidget* parent = nullptr);

    void setHardwareConnected(bool connected);
    void setAvailableChannels(const QVector<Core::Hardware::ChannelRef>& channels);
    // Numbers of the LIN channels in the slave role.
    void setLinChannelRoles(const QSet<int>& slaveChannels);
    // Stops every cyclic run; the stand-in has none, so it only counts the request.
    void stopCyclic();
    void stopSequence() { ++m_stopSequenceCount; }

    // The transmit list, sequence and LIN schedule as a project hands them; kept and given back.
    void setProject(Core::Models::Project* project) { m_project = project; }
    void setHardwareHub(std::shared_ptr<Core::Hardware::HardwareHub> hub) { m_hub = std::move(hub); }
    void setEventBus(std::shared_ptr<Infrastructure::Events::EventBus> bus) { m_eventBus = std::move(bus); }
    using SendFunction = std::function<bool(std::shared_ptr<Drivers::BaseMessage>)>;
    using ConvertFunction = std::function<std::shared_ptr<Drivers::BaseMessage>(const Core::Bus::Message&)>;
    void setSequenceSender(SendFunction send, ConvertFunction convert)
    {
        m_send = std::move(send);
        m_convert = std::move(convert);
    }
    void setMessages(const QVector<Core::Models::TransmitMessageConfig>& messages) { m_messages = messages; }
    void setSequence(const QVector<Core::Models::SequenceStep>& steps, int loops)
    {
        stopSequence();
        m_sequence = steps;
        m_sequenceLoops = loops;
    }
    void setLinSchedule(const QString& name) { m_linSchedule = name; }
    const QVector<Core::Models::TransmitMessageConfig>& messages() const { return m_messages; }
    const QVector<Core::Models::SequenceStep>& sequence() const { return m_sequence; }
    int sequenceLoops() const { return m_sequenceLoops; }
    const QString& linSchedule() const { return m_linSchedule; }
    Core::Models::Project* project() const { return m_project; }
    const std::shared_ptr<Core::Hardware::HardwareHub>& hardwareHub() const { return m_hub; }
    const std::shared_ptr<Infrastructure::Events::EventBus>& eventBus() const { return m_eventBus; }
    const SendFunction& sendFunction() const { return m_send; }
    int stopSequenceCount() const { return m_stopSequenceCount; }

    bool hardwareConnected() const { return m_hardwareConnected; }
    const QVector<Core::Hardware::ChannelRef>& availableChannels() const { return m_channels; }
    const QSet<int>& linSlaveChannels() const { return m_linSlaveChannels; }
    int stopCyclicCount() const { return m_stopCyclicCount; }

signals:
    void messageSendRequested(Core::Bus::Message message);
    void messagesChanged();
    void cyclicSendingStateChanged(bool active);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel* m_line = nullptr;
    bool m_hardwareConnected = false;
    QVector<Core::Hardware::ChannelRef> m_channels;
    QSet<int> m_linSlaveChannels;
    int m_stopCyclicCount = 0;
    int m_stopSequenceCount = 0;
    Core::Models::Project* m_project = nullptr;
    std::shared_ptr<Core::Hardware::HardwareHub> m_hub;
    std::shared_ptr<Infrastructure::Events::EventBus> m_eventBus;
    SendFunction m_send;
    ConvertFunction m_convert;
    QVector<Core::Models::TransmitMessageConfig> m_messages;
    QVector<Core::Models::SequenceStep> m_sequence;
    int m_sequenceLoops = 1;
    QString m_linSchedule;
};

} // namespace GUI::Widgets
