/*
 * Builds a status bar whose permanent widgets show, left to right, a hidden bus-status label, the
 * connection state, the message counters, a progress bar that starts hidden and a clock that ticks
 * each second, with "|" labels between the later ones. The temporary message area shows "Ready"
 * when idle. A single-shot timer restores "Ready" after showStatusMessage's time-out and then
 * emits statusMessageTimeout, and any emptied message is replaced by it. Setters store their
 * values in members and rebuild the label texts from them, so a language change can rebuild those
 * texts.
 */
#include "gui/widgets/StatusBarWidget.h"

#include "gui/util/UiScale.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTime>
#include <QTimer>

namespace GUI::Widgets {

using GUI::Util::scaled;

namespace {

const char kRedBold[] = "color: #d32f2f; font-weight: bold;";
const char kAmberBold[] = "color: #c78a00; font-weight: bold;";
const char kGreenBold[] = "color: #4CAF50; font-weight: bold;";

} // namespace

StatusBarWidget::StatusBarWidget(QWidget* parent) : QStatusBar(parent)
{
    m_busStatusLabel = new QLabel(this);
    m_busStatusLabel->setObjectName(QStringLiteral("busStatusLabel"));
    m_busStatusLabel->hide();
    addPermanentWidget(m_busStatusLabel);

    m_connectionLabel = new QLabel(this);
    m_connectionLabel->setObjectName(QStringLiteral("connectionLabel"));
    addPermanentWidget(m_connectionLabel);
    addSeparator();

    m_messageCountLabel = new QLabel(this);
    m_messageCountLabel->setObjectName(QStringLiteral("messageCountLabel"));
    addPermanentWidget(m_messageCountLabel);
    addSeparator();

    m_progressBar = new QProgressBar(this);
    m_progressBar->setMinimumSize(scaled(150), scaled(20));
    m_progressBar->setMaximumSize(scaled(200), scaled(20));
    addPermanentWidget(m_progressBar);
    addSeparator();

    // This text shows until onUpdateTime below fills in the current time.
    m_clockLabel = new QLabel(QStringLiteral("00:00:00"), this);
    m_clockLabel->setObjectName(QStringLiteral("clockLabel"));
    m_clockLabel->setStyleSheet(QStringLiteral("color: #666666; font-family: monospace;"));
    addPermanentWidget(m_clockLabel);

    m_clockTimer = new QTimer(this);
    m_statusMessageTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &StatusBarWidget::onUpdateTime);
    connect(m_statusMessageTimer, &QTimer::timeout, this, &StatusBarWidget::onStatusMessageTimeout);
    setSizeGripEnabled(false);
    m_clockTimer->start(1000);
    m_statusMessageTimer->setSingleShot(true);

    // Called once now so the clock and labels are filled before the first one-second tick.
    onUpdateTime();
    updateConnectionLabel();
    updateMessageCountLabel();
    showMessage(tr("Ready"));
    m_progressBar->hide();
    // A menu entry's hover shows its (empty) status tip, which would leave the bar blank for
    // good: an emptied message gives way to the idle text.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        // Non-empty text is left alone, so the showMessage here raises messageChanged once more
        // without looping.
        if (text.isEmpty())
            showMessage(tr("Ready"));
    });
}

StatusBarWidget::~StatusBarWidget() = default;

QLabel* StatusBarWidget::addSeparator()
{
    auto* separator = new QLabel(QStringLiteral("|"), this);
    separator->setStyleSheet(QStringLiteral("color: #999999;"));
    addPermanentWidget(separator);
    return separator;
}

void StatusBarWidget::setConnectionStatus(bool connected, const QString& deviceName)
{
    m_connected = connected;
    m_deviceName = deviceName;
    updateConnectionLabel();
}

void StatusBarWidget::setMessageCounts(std::uint64_t total, std::uint64_t received, std::uint64_t sent)
{
    m_totalCount = total;
    m_receivedCount = received;
    m_sentCount = sent;
    updateMessageCountLabel();
}

void StatusBarWidget::showStatusMessage(const QString& text, int timeoutMs)
{
    showMessage(text);
    // A running timer must be stopped, or an earlier time-out would replace this new message with
    // "Ready".
    if (timeoutMs > 0)
        m_statusMessageTimer->start(timeoutMs);
    else
        m_statusMessageTimer->stop();
}

void StatusBarWidget::setBusStatus(const QString& text, const QString& toolTip, bool severe)
{
    m_busStatusLabel->setText(text);
    m_busStatusLabel->setToolTip(toolTip);
    // severe selects kRedBold; anything else selects kAmberBold.
    m_busStatusLabel->setStyleSheet(QString::fromLatin1(severe ? kRedBold : kAmberBold));
    // Empty text hides the label, which is how a warning is cleared.
    m_busStatusLabel->setVisible(!text.isEmpty());
}

void StatusBarWidget::updateConnectionLabel()
{
    if (m_connected) {
        // %1 takes the device name as given, so an empty name leaves "Connected: " with nothing
        // after it.
        m_connectionLabel->setText(tr("Connected: %1").arg(m_deviceName));
        m_connectionLabel->setStyleSheet(QString::fromLatin1(kGreenBold));
    } else {
        m_connectionLabel->setText(tr("Disconnected"));
        m_connectionLabel->setStyleSheet(QString::fromLatin1(kRedBold));
    }
}

void StatusBarWidget::updateMessageCountLabel()
{
    m_messageCountLabel->setText(tr("Messages: %1 (Rx: %2, Tx: %3)")
                                     .arg(QString::number(m_totalCount), QString::number(m_receivedCount),
                                          QString::number(m_sentCount)));
}

void StatusBarWidget::onUpdateTime()
{
    m_clockLabel->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

void StatusBarWidget::onStatusMessageTimeout()
{
    showMessage(tr("Ready"));
    emit statusMessageTimeout();
}

void StatusBarWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        updateConnectionLabel();
        updateMessageCountLabel();
        // Any current message is replaced by "Ready" so that it appears in the new language.
        showMessage(tr("Ready"));
    }
    QStatusBar::changeEvent(event);
}

} // namespace GUI::Widgets
