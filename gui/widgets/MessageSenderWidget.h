#pragma once

// Message (and its database headers) name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#pragma pop_macro("signals")
#include "core/hardware/HardwareSession.h"

#include <QSet>
#include <QVector>
#include <QWidget>

class QLabel;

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

    bool hardwareConnected() const { return m_hardwareConnected; }
    const QVector<Core::Hardware::ChannelRef>& availableChannels() const { return m_channels; }
    const QSet<int>& linSlaveChannels() const { return m_linSlaveChannels; }
    int stopCyclicCount() const { return m_stopCyclicCount; }

signals:
    void messageSendRequested(Core::Bus::Message message);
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
};

} // namespace GUI::Widgets
