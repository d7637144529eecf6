#pragma once

#include "core/hardware/HardwareSession.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;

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

    const QVector<int>& openCanChannels() const { return m_openCanChannels; }
    const QStringList& abortReasons() const { return m_abortReasons; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel* m_line = nullptr;
    QVector<int> m_openCanChannels;
    QStringList m_abortReasons;
};

} // namespace GUI::Widgets
