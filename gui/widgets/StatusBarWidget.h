#pragma once

#include <QStatusBar>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

namespace GUI::Widgets {

// The main window's status bar: a temporary message on the left that falls back to "Ready"
// after its time-out, and on the right the bus status warning (only while there is one), the
// connection state, the frame counters and a wall clock. GUI thread only.
class StatusBarWidget : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBarWidget(QWidget* parent = nullptr);
    ~StatusBarWidget() override;

    void setConnectionStatus(bool connected, const QString& deviceName);
    // 64-bit counts: at 10,000 frames/s a 32-bit count would overflow after about 60 hours.
    void setMessageCounts(std::uint64_t total, std::uint64_t received, std::uint64_t sent);
    // A time-out of 0 or less keeps the message until the next one.
    void showStatusMessage(const QString& text, int timeoutMs);
    void setBusStatus(const QString& text, const QString& toolTip, bool severe);

signals:
    void statusMessageTimeout();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onUpdateTime();
    void onStatusMessageTimeout();

private:
    QLabel* addSeparator();
    void updateConnectionLabel();
    void updateMessageCountLabel();

    QLabel* m_connectionLabel = nullptr;
    QLabel* m_messageCountLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    QLabel* m_busStatusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    bool m_connected = false;
    QString m_deviceName;
    std::uint64_t m_totalCount = 0;
    std::uint64_t m_receivedCount = 0;
    std::uint64_t m_sentCount = 0;
    QTimer* m_clockTimer = nullptr;
    QTimer* m_statusMessageTimer = nullptr;
};

} // namespace GUI::Widgets
