/*
 * Gives a frameless top-level window the behaviour of a frame through Qt alone. enableNativeFrame
 * stores the window id as a property and puts a filter on the window's QWindow. The filter turns a
 * left press into a system move on the caption or a system resize on a border, toggles maximized
 * on a caption double-click, and shows resize cursors over the borders. frameHitTest decides which
 * part a point lies in, working in device pixels, with the caller's caption test deciding what
 * counts as caption. nativeFrameMargins reports how far a maximized window reaches past the
 * screen's available area.
 */
#include "gui/util/native_frame/NativeFrame.h"

#include "gui/util/UiScale.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace GUI::Util {

namespace {

// Holds the window id. Its presence also marks a window whose frame has been set up here.
const char* const kHandleProperty = "tarvoNativeFrameHwnd";
const char* const kBorderColorProperty = "tarvoNativeBorderColor";
const char* const kFilterName = "tarvoNativeFrameFilter";

// Maps a border hit to the edges that startSystemResize moves; caption, client and unknown codes
// give no edges.
Qt::Edges edgesForHit(int hit)
{
    switch (hit) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape cursorForHit(int hit)
{
    switch (hit) {
    case HitLeft:
    case HitRight: return Qt::SizeHorCursor;
    case HitTop:
    case HitBottom: return Qt::SizeVerCursor;
    case HitTopLeft:
    case HitBottomRight: return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

bool isMaximizedState(const QWidget* window)
{
    // Full screen counts as maximized too, so it also gets no resize borders.
    return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Applies the hit test to the window's own mouse events. It watches the QWindow, which
// sees every press before the widgets do, so a press on the border or the drag area never
// reaches the widget below it.
class NativeFrameFilter : public QObject {
public:
    // Parented to the window, so it is deleted with the window; the object name lets
    // enableNativeFrame find it again.
    NativeFrameFilter(QWidget* window, bool resizable, bool minMaxBoxes, CaptionTest captionTest)
        : QObject(window), window_(window), resizable_(resizable), minMaxBoxes_(minMaxBoxes),
          captionTest_(std::move(captionTest))
    {
        setObjectName(QString::fromLatin1(kFilterName));
    }

    // Moves the filter from the old QWindow to a new one when the handle changes; the same handle
    // twice changes nothing.
    void attach(QWindow* handle)
    {
        if (handle_ == handle)
            return;
        if (handle_)
            handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_)
            handle_->installEventFilter(this);
    }

    void configure(bool resizable, bool minMaxBoxes, CaptionTest captionTest)
    {
        resizable_ = resizable;
        minMaxBoxes_ = minMaxBoxes;
        captionTest_ = std::move(captionTest);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events of any object other than the current handle pass on untouched.
        if (watched != handle_)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            const int hit = hitAt(mouse->localPos());
            // Returning true consumes the press, so the widget under the caption or the border
            // never sees it.
            if (hit == HitCaption) {
                handle_->startSystemMove();
                return true;
            }
            if (hit != HitClient) {
                handle_->startSystemResize(edgesForHit(hit));
                return true;
            }
            // Presses of other buttons, and presses in the client area, go on to the widgets.
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || hitAt(mouse->localPos()) != HitCaption)
                return false;
            if (minMaxBoxes_) {
                if (window_->isMaximized())
                    window_->showNormal();
                else
                    window_->showMaximized();
            }
            // The double-click is consumed even when minMaxBoxes is off, so it never reaches a
            // widget under the caption.
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only moves with no button held change the cursor, so it keeps its shape during a
            // drag.
            if (mouse->buttons() == Qt::NoButton)
                updateCursor(hitAt(mouse->localPos()), mouse->pos());
            return false;
        }
        case QEvent::Leave:
            // (-1, -1) lies outside every window, so the window's own cursor comes back.
            restoreCursor(QPoint(-1, -1));
            return false;
        default:
            return false;
        }
    }

private:
    int hitAt(const QPointF& local) const
    {
        const double ratio = window_->devicePixelRatioF();
        // The test works in device pixels: at ratio 1.5 a window 800 wide becomes 1200, and a
        // pointer at local x 799.5 becomes 1199.
        const FrameRect rect{0, 0, qRound(window_->width() * ratio), qRound(window_->height() * ratio)};
        const QPoint cursor(qRound(local.x() * ratio), qRound(local.y() * ratio));
        // The border is 5 pixels at 96 DPI, multiplied by the UI scale here and then turned into
        // device pixels by frameHitTest.
        return frameHitTest(rect, cursor, ratio, scaled(5), resizable_, isMaximizedState(window_),
                            captionTest_);
    }

    void updateCursor(int hit, const QPoint& local)
    {
        const Qt::CursorShape shape = cursorForHit(hit);
        if (shape != Qt::ArrowCursor) {
            // The cursor is set only when the shape changes or the window still shows its own
            // cursor, so moving along one edge does not reset it at every event.
            if (!overridden_ || handle_->cursor().shape() != shape)
                handle_->setCursor(QCursor(shape));
            overridden_ = true;
        } else {
            restoreCursor(local);
        }
    }

    // Gives the window back the cursor of the widget under the pointer.
    void restoreCursor(const QPoint& local)
    {
        if (!overridden_)
            return;
        overridden_ = false;
        // The widget under the pointer gives the cursor; outside the window, or over no child, the
        // window's own cursor applies.
        const QWidget* under = window_->rect().contains(local) ? window_->childAt(local) : nullptr;
        handle_->setCursor(under ? under->cursor() : window_->cursor());
    }

    QWidget* window_;
    QWindow* handle_ = nullptr;
    bool resizable_;
    bool minMaxBoxes_;
    CaptionTest captionTest_;
    // True while the handle shows a resize cursor set here; restoreCursor acts only then.
    bool overridden_ = false;
};

} // namespace

int frameHitTest(const FrameRect& w, const QPoint& cursor, double ratio, int borderLogical, bool resizable,
                 bool maximized, const CaptionTest& isCaption)
{
    const int x = cursor.x();
    const int y = cursor.y();
    // A maximized or fixed-size window has no borders, so every point in it goes to the caption
    // test.
    if (resizable && !maximized) {
        // With a 5-pixel border at ratio 2, b is 10: in a window from 0 to 1000, x below 10 is
        // left and x from 990 on is right.
        const int b = qRound(borderLogical * ratio);
        const bool left = x < w.left + b;
        const bool right = x >= w.right - b;
        // Corners are tried first: a point that lies in both a horizontal band and a side band is
        // a corner, not an edge.
        if (y < w.top + b) {
            if (left) return HitTopLeft;
            if (right) return HitTopRight;
        }
        // In the bottom band, left and right already mean corners; outside it they mean the side
        // edges.
        if (y >= w.bottom - b) {
            if (left) return HitBottomLeft;
            if (right) return HitBottomRight;
        } else {
            if (left) return HitLeft;
            if (right) return HitRight;
        }
        if (y < w.top + b) return HitTop;
        if (y >= w.bottom - b) return HitBottom;
    }
    // The caption test gets logical coordinates from the window's top left; at ratio 2, device
    // point (400, 30) becomes (200, 15). A ratio of zero or less counts as 1.
    const double r = ratio > 0 ? ratio : 1.0;
    const QPoint local(qRound((x - w.left) / r), qRound((y - w.top) / r));
    // Without a caption test nothing is caption, so the whole interior stays client.
    return isCaption && isCaption(local) ? HitCaption : HitClient;
}

QMargins maximizedOverhang(const FrameRect& window, const FrameRect& work, double ratio)
{
    const double r = ratio > 0 ? ratio : 1.0;
    // Each side is how far the window reaches past the work area, divided by the ratio and never
    // negative: a window at -8 with the area at 0 overhangs by 8 on the left.
    auto side = [r](int d) { return std::max(0, qRound(d / r)); };
    return QMargins(side(work.left - window.left), side(work.top - window.top), side(window.right - work.right),
                    side(window.bottom - work.bottom));
}

quint64 nativeFrameHwnd(const QWidget* window)
{
    if (!window)
        return 0;
    const QVariant stored = window->property(kHandleProperty);
    if (!stored.isValid())
        return 0;
    // A value stored as quint64 reads back directly. Any other type is converted, and one that
    // cannot be gives 0, as do a null window and a window never set up.
    if (stored.userType() == QMetaType::ULongLong)
        return stored.toULongLong();
    bool ok = false;
    const quint64 value = stored.toULongLong(&ok);
    return ok ? value : 0;
}

void enableNativeFrame(QWidget* window, bool resizable, bool minMaxBoxes, CaptionTest captionTest)
{
    if (!window)
        return;
    // winId creates the native window when there is none yet, so the QWindow exists before the
    // filter is attached to it.
    const quint64 handle = static_cast<quint64>(window->winId());
    // A repeat call for the same handle returns without reconfiguring. Once the handle has
    // changed, the existing filter is reconfigured and moved to the new QWindow.
    if (handle != 0 && nativeFrameHwnd(window) == handle)
        return;
    window->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle));

    // Only this file creates a child of that name, so the cast is safe.
    auto* filter = static_cast<NativeFrameFilter*>(
        window->findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly));
    if (filter)
        filter->configure(resizable, minMaxBoxes, std::move(captionTest));
    else
        filter = new NativeFrameFilter(window, resizable, minMaxBoxes, std::move(captionTest));
    filter->attach(window->windowHandle());
    // The compositor here offers no border colour, shadow or rounded corners; the colour
    // stays stored for the window's own use.
}

bool handleNativeFrameEvent(QWidget* window, void* message, long* result, const CaptionTest& isCaption)
{
    (void)window;
    (void)message;
    (void)result;
    (void)isCaption;
    return false;
}

QMargins nativeFrameMargins(QWidget* window)
{
    // Only a window set up here that is maximized gets margins; any other gets none.
    if (nativeFrameHwnd(window) == 0 || !window->isMaximized())
        return {};
    const QWindow* handle = window->windowHandle();
    const QScreen* screen = handle ? handle->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Qt reports both rectangles in logical pixels, so no ratio applies.
    const QRect frame = window->frameGeometry();
    const QRect work = screen->availableGeometry();
    // Right and bottom are passed as left plus width and top plus height, one past the last pixel,
    // unlike QRect::right().
    return maximizedOverhang(FrameRect{frame.left(), frame.top(), frame.left() + frame.width(),
                                       frame.top() + frame.height()},
                             FrameRect{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()},
                             1.0);
}

void setNativeBorderColor(QWidget* window, const QColor& color)
{
    // A null window is ignored, as in the other entry points.
    if (!window)
        return;
    window->setProperty(kBorderColorProperty, color);
}

} // namespace GUI::Util
