#pragma once

#include <QColor>
#include <QMargins>
#include <QPoint>

#include <functional>

class QWidget;

namespace GUI::Util {

// Frameless top-level windows still move, resize and maximise like framed ones. The
// decisions (which part of the window a point hits, how far a maximised window overhangs
// its work area) are pure functions below; the window-system side applies them. The
// compositor here offers no border colour, shadow or rounded corners: the border colour
// asked for is kept on the window.

// True when a point (logical pixels, relative to the window's top-left corner) lies in
// the window's drag area: its title bar outside any button.
using CaptionTest = std::function<bool(const QPoint&)>;

// Hit-test results, numbered as the window system numbers them.
enum FrameHit : int {
    HitClient = 1,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// A window or work-area rectangle in physical pixels; right and bottom are exclusive.
struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What a press at cursor (physical screen pixels) on the window hits. The resize border is
// qRound(borderLogical x ratio) physical pixels wide and exists only for a resizable window
// that is not maximised; corners win over edges. Everywhere else the caption test decides
// between HitCaption and HitClient, with the point converted to logical window coordinates.
int frameHitTest(const FrameRect& window, const QPoint& cursor, double ratio, int borderLogical,
                 bool resizable, bool maximized, const CaptionTest& isCaption);

// How far a maximised window (physical pixels) overhangs the work area, per side, in
// logical pixels; never negative.
QMargins maximizedOverhang(const FrameRect& window, const FrameRect& workArea, double ratio);

// Gives a frameless top-level window its frame behaviour: moving by dragging the caption,
// resizing from its edges when resizable, double-click on the caption toggling maximised
// when it has minimise / maximise boxes. Called on every show; a window is set up once per
// native window. The caption test decides what counts as the drag area (none when empty).
void enableNativeFrame(QWidget* window, bool resizable, bool minMaxBoxes, CaptionTest captionTest = {});

// Called first from a window's nativeEvent. Returns true when it handled the message and
// wrote *result. On this platform the frame works through Qt's window events, so native
// messages are always left to Qt.
bool handleNativeFrameEvent(QWidget* window, void* message, long* result, const CaptionTest& isCaption);

// Margins by which a maximised window overhangs its screen's work area; zero otherwise.
QMargins nativeFrameMargins(QWidget* window);

// Stores the border colour asked for the window and applies it once the frame exists.
void setNativeBorderColor(QWidget* window, const QColor& color);

// The native window handle the frame was set up for; 0 when there is none.
quint64 nativeFrameHwnd(const QWidget* window);

} // namespace GUI::Util
