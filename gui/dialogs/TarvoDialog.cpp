/*
 * Gives frameless dialogs a self-drawn title bar (icon, title, close and optional
 * minimize/maximize buttons) that sits in the top contents margin, outside the layout, plus an
 * optional painted footer band. Native frame handling is passed to GUI::Util helpers, and
 * isCaptionPoint tells them which points drag the window. The bar is re-placed on every resize and
 * on state changes once maximizing is enabled. On its first show, showEvent adjusts a hand-set
 * height, centres the dialog and fits it on screen.
 */
#include "gui/dialogs/TarvoDialog.h"

#include "gui/util/ScreenFit.h"
#include "gui/util/UiScale.h"
#include "gui/util/native_frame/NativeFrame.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>

namespace GUI::Dialogs {

using GUI::Util::scaled;

TarvoDialog::TarvoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("tarvoDialogTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);

    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(scaled(10), 0, scaled(1), 0);
    titleLayout->setSpacing(scaled(8));

    m_iconLabel = new QLabel(m_titleBar);
    m_iconLabel->setFixedSize(scaled(16), scaled(16));
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("tarvoDialogTitle"));
    m_closeButton = makeTitleButton(QStringLiteral("tarvoDialogClose"));

    titleLayout->addWidget(m_iconLabel, 0);
    titleLayout->addWidget(m_titleLabel, 1);
    titleLayout->addWidget(m_closeButton);

    // The virtual reject, so that a subclass records how it was closed.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { reject(); });

    // Keeps the top 32 scaled pixels free for the title bar, so layout content is never placed
    // under it.
    setContentsMargins(0, scaled(32), 0, 0);
    layoutTitleBar();
    // m_darkThemeWritten is not set here, so the first setDarkTheme call always applies its icons,
    // even if it asks for false.
    applyDarkTheme(false);
}

TarvoDialog::~TarvoDialog() = default;

QToolButton* TarvoDialog::makeTitleButton(const QString& objectName)
{
    auto* button = new QToolButton(m_titleBar);
    button->setObjectName(objectName);
    button->setFixedSize(scaled(40), scaled(30));
    button->setIconSize(QSize(scaled(12), scaled(12)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TarvoDialog::setFrameColor(const QColor& color)
{
    if (color == m_frameColor)
        return;
    m_frameColor = color;
    GUI::Util::setNativeBorderColor(this, color);
}

void TarvoDialog::setDarkTheme(bool dark)
{
    // Runs the first time even when dark equals the stored default; after that it runs only when
    // the value changes.
    if (m_darkThemeWritten && dark == m_darkTheme)
        return;
    m_darkTheme = dark;
    m_darkThemeWritten = true;
    applyDarkTheme(dark);
}

void TarvoDialog::setFooterColor(const QColor& color)
{
    m_footerColor = color;
    update();
}

void TarvoDialog::setFooterLineColor(const QColor& color)
{
    m_footerLineColor = color;
    update();
}

void TarvoDialog::setFooterRow(QBoxLayout* footer)
{
    auto* top = qobject_cast<QBoxLayout*>(layout());
    // Only a footer that is a direct item of the dialog's top box layout is accepted.
    if (!top || !footer || top->indexOf(footer) < 0)
        return;
    m_footerRow = footer;

    QMargins margins = top->contentsMargins();
    margins.setBottom(scaled(12));
    top->setContentsMargins(margins);

    // A spacer carries no layout spacing of its own, so content and footer row end up
    // exactly 2 x 12 px apart.
    const int gap = 2 * scaled(12) - std::max(top->spacing(), 0);
    // Example: with scaled(12) = 12 and layout spacing 6, gap is 18, giving 24 px in total. A
    // style-default spacing of -1 counts as 0, and a spacing of 24 or more adds no spacer.
    if (gap > 0)
        top->insertSpacing(top->indexOf(footer), gap);
    update();
}

void TarvoDialog::enableMinimizeMaximize()
{
    auto* titleLayout = qobject_cast<QHBoxLayout*>(m_titleBar->layout());
    // Returns if the buttons already exist, so repeated calls add nothing.
    if (m_maximizeButton || !titleLayout)
        return;
    m_minimizeButton = makeTitleButton(QStringLiteral("tarvoDialogMin"));
    m_maximizeButton = makeTitleButton(QStringLiteral("tarvoDialogMax"));
    const int closeIndex = titleLayout->indexOf(m_closeButton);
    titleLayout->insertWidget(closeIndex, m_maximizeButton);
    // Both go in at the close button's index, maximize first, so the order becomes minimize,
    // maximize, close.
    titleLayout->insertWidget(closeIndex, m_minimizeButton);

    connect(m_minimizeButton, &QToolButton::clicked, this, [this] { showMinimized(); });
    connect(m_maximizeButton, &QToolButton::clicked, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    // Gives the new buttons the icon variant for the current theme.
    applyDarkTheme(m_darkTheme);
}

void TarvoDialog::layoutTitleBar()
{
    // Only when maximizing is enabled is the bar inset by the native frame margins, and the
    // contents margins follow the same inset.
    const QMargins m = m_maximizeButton ? GUI::Util::nativeFrameMargins(this) : QMargins();
    m_titleBar->setGeometry(m.left(), m.top(), width() - m.left() - m.right(), scaled(32));
    m_titleBar->raise();
    if (m_maximizeButton)
        setContentsMargins(m.left(), m.top() + scaled(32), m.right(), m.bottom());
}

bool TarvoDialog::isCaptionPoint(const QPoint& p) const
{
    if (!m_titleBar->geometry().contains(p))
        return false;
    // Points over a title-bar button are not caption, so clicks reach the button instead of
    // dragging the window.
    return !qobject_cast<QAbstractButton*>(m_titleBar->childAt(m_titleBar->mapFrom(this, p)));
}

void TarvoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame allows resizing only when the minimum and maximum sizes differ.
    const bool resizable = minimumSize() != maximumSize();
    GUI::Util::enableNativeFrame(this, resizable, m_maximizeButton != nullptr,
                                 [this](const QPoint& p) { return isCaptionPoint(p); });

    // The native frame is set up on every show; the resizing and centring below run only once.
    if (m_shownOnce)
        return;
    m_shownOnce = true;

    // For a dialog resized by hand whose layout is not fixed-size, a height above the layout's
    // minimum is increased by the title bar's 32 scaled pixels.
    if (testAttribute(Qt::WA_Resized) && (!layout() || layout()->sizeConstraint() != QLayout::SetFixedSize)) {
        const int h = layout() ? layout()->totalMinimumSize().height() : 0;
        if (height() > h)
            resize(width(), height() + scaled(32));
    }

    if (centerOnFirstShow) {
        QRect target;
        // Centres the dialog on the parent window's frame, otherwise on the primary screen's
        // available area, then keeps it on screen.
        if (parentWidget())
            target = parentWidget()->window()->frameGeometry();
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            target = screen->availableGeometry();
        if (target.isValid()) {
            QRect frame = frameGeometry();
            frame.moveCenter(target.center());
            move(frame.topLeft());
        }
        GUI::Util::fitOnScreen(this);
    }
}

bool TarvoDialog::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (GUI::Util::handleNativeFrameEvent(this, message, result,
                                          [this](const QPoint& p) { return isCaptionPoint(p); }))
        return true;
    return QWidget::nativeEvent(eventType, message, result);
}

void TarvoDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        // The label mirrors windowTitle, so setWindowTitle is the way to change the shown title.
        m_titleLabel->setText(windowTitle());
    } else if (event->type() == QEvent::WindowStateChange && m_maximizeButton) {
        // The maximize/restore icon and the native margins depend on the window state.
        applyDarkTheme(m_darkTheme);
        layoutTitleBar();
    }
    QDialog::changeEvent(event);
}

void TarvoDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutTitleBar();
}

void TarvoDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!m_footerRow || !m_footerColor.isValid())
        return;
    // The band starts 12 scaled pixels above the footer row and runs to the bottom edge. An
    // invalid (default) footer colour paints nothing.
    const int y = m_footerRow->geometry().top() - scaled(12);
    QPainter painter(this);
    painter.fillRect(QRect(0, y, width(), height() - y), m_footerColor);
    if (m_footerLineColor.isValid()) {
        QPen pen(m_footerLineColor);
        // A cosmetic pen stays one device pixel wide under any transform.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(0, y, width(), y);
    }
}

void TarvoDialog::applyDarkTheme(bool dark)
{
    // The dark theme uses light icons and the light theme uses dark ones; the "_dark" suffix picks
    // the variant for the light theme.
    const QIcon appIcon(dark ? QStringLiteral(":/icons/app_icon_light.svg") : QStringLiteral(":/icons/app_icon.svg"));
    m_iconLabel->setPixmap(appIcon.pixmap(m_iconLabel->size()));
    m_closeButton->setIcon(QIcon(dark ? QStringLiteral(":/icons/close.svg") : QStringLiteral(":/icons/close_dark.svg")));
    if (m_maximizeButton) {
        const QString suffix = dark ? QString() : QStringLiteral("_dark");
        m_minimizeButton->setIcon(QIcon(QStringLiteral(":/icons/minimize%1.svg").arg(suffix)));
        m_maximizeButton->setIcon(QIcon(isMaximized() ? QStringLiteral(":/icons/restore%1.svg").arg(suffix)
                                                      : QStringLiteral(":/icons/maximize%1.svg").arg(suffix)));
    }
}

void TarvoDialog::fitHeightToContents()
{
    if (layout() == nullptr)
        return;
    // The title bar lives in the contents margins, outside the layout.
    layout()->activate();
    const QMargins margins = contentsMargins();
    // A minimum width set by hand overrides the layout's own, and would let a row of long
    // captions (or their translation) be squeezed until the style's padding cuts them.
    setMinimumWidth(std::max(minimumWidth(), layout()->minimumSize().width() + margins.left() + margins.right()));
    const int inner = width() - margins.left() - margins.right();
    // Example: with a width of 400 and zero side margins, a height-for-width layout is asked for
    // its height at 400. Otherwise its minimum height is used, and the top margin (including the
    // title bar) and the bottom margin are added.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(inner) : -1;
    setMinimumHeight((height > 0 ? height : layout()->minimumSize().height()) + margins.top() + margins.bottom());
    resize(width(), minimumHeight());
}

} // namespace GUI::Dialogs
