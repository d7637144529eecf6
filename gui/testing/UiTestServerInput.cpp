/*
 * Turns UI test server requests into mouse, wheel and key input on named widgets and returns a
 * JSON reply for each. Widgets are found by object name with findWidget. Mouse commands share
 * mouseCommand, which builds the reply first and then lets each handler's lambda send its events
 * synchronously to the widget or its scroll area's viewport. Button clicks and keys are deferred
 * to the event loop, so their replies go out before the input takes effect.
 */
#include "gui/testing/UiTestServer.h"

#include "gui/testing/UiTestServerSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <initializer_list>

// Qt's own entry to the shortcut system, the one its test library uses to deliver keys.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace GUI::Testing {

using namespace Detail;

namespace {

// One synthetic mouse event: point is in the target's own coordinates, button is the one that
// changed, held is the set still down after the event.
struct MouseStep {
    QEvent::Type type;
    QPoint point;
    Qt::MouseButton button;
    Qt::MouseButtons held;
};

// Scroll areas take mouse input on their viewport, not on the frame widget itself, so events go
// there.
QWidget* eventTarget(QWidget* widget)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    return area ? area->viewport() : widget;
}

void sendMouse(QWidget* target, std::initializer_list<MouseStep> steps)
{
    for (const MouseStep& step : steps) {
        // The global position is derived from the local point through mapToGlobal, so both always
        // agree for the target's current placement.
        QMouseEvent event(step.type, QPointF(step.point), QPointF(target->mapToGlobal(step.point)), step.button,
                          step.held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
}

QJsonObject mouseReply(const char* member, const QString& name)
{
    QJsonObject answer = success();
    answer.insert(QLatin1String(member), name);
    return answer;
}

// Runs from the event loop after handleKey has replied; the QPointer turns a widget deleted in the
// meantime into a silent no-op.
void deliverKey(QPointer<QWidget> target, int key, Qt::KeyboardModifiers modifiers, bool named)
{
    if (!target)
        return;
    // Shortcuts are resolved against the active window, so the target's window is made active
    // first.
    if (target->window() != QApplication::activeWindow())
        QApplication::setActiveWindow(target->window());
    if (named)
        target->setFocus(Qt::OtherFocusReason);
    // Only the low 32 bits of the millisecond clock are kept, so the stamp wraps roughly every
    // 49.7 days.
    const auto stamp = static_cast<ulong>(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    // A true result means a shortcut consumed the key, and then no press or release reaches the
    // widget.
    if (qt_sendShortcutOverrideEvent(target, stamp, key, modifiers, QString(), false, 1))
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), false, 1);
    QCoreApplication::sendEvent(target, &press);
    // The press handler may have deleted the widget, and the QPointer is then null.
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), false, 1);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

QJsonObject UiTestServer::handleClick(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    QWidget* widget = findWidget(name);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return failure(QStringLiteral("not a button: ") + name);
    // Queued, so this reply is returned before the button's click handlers run.
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    return mouseReply("clicked", name);
}

namespace {

// Looks the widget up and hands its event target and the reply to deliver, which sends the
// events before the reply goes out.
template <typename Deliver>
QJsonObject mouseCommand(const QJsonObject& request, const char* member, Deliver deliver)
{
    const QString name = argString(request, "object");
    QWidget* widget = UiTestServer::findWidget(name);
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    QJsonObject answer = mouseReply(member, name);
    deliver(eventTarget(widget), answer);
    return answer;
}

QPoint pointArg(const QJsonObject& request, const char* x, const char* y)
{
    return QPoint(argInt(request, x, 0), argInt(request, y, 0));
}

} // namespace

// Press then release at one point with the left button, the minimum Qt needs to register a click.
QJsonObject UiTestServer::handleClickAt(const QJsonObject& request)
{
    return mouseCommand(request, "clickedAt", [&](QWidget* target, QJsonObject&) {
        const QPoint at = pointArg(request, "x", "y");
        sendMouse(target, {{QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton},
                           {QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton}});
    });
}

QJsonObject UiTestServer::handleDoubleClickAt(const QJsonObject& request)
{
    return mouseCommand(request, "doubleClickedAt", [&](QWidget* target, QJsonObject&) {
        const QPoint at = pointArg(request, "x", "y");
        // Qt's own order for a real double click: a full click, then the double-click event and a
        // second release.
        sendMouse(target, {{QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton},
                           {QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton},
                           {QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton},
                           {QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton}});
    });
}

QJsonObject UiTestServer::handleDrag(const QJsonObject& request)
{
    return mouseCommand(request, "draggedOn", [&](QWidget* target, QJsonObject&) {
        const QPoint from = pointArg(request, "x1", "y1");
        const QPoint to = pointArg(request, "x2", "y2");
        // A single move jumps straight to the end point; during it no button changes but the left
        // one stays held.
        sendMouse(target, {{QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton},
                           {QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton},
                           {QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton}});
    });
}

QJsonObject UiTestServer::handleWheel(const QJsonObject& request)
{
    return mouseCommand(request, "wheeledAt", [&](QWidget* target, QJsonObject& answer) {
        const QPoint at = pointArg(request, "x", "y");
        // A missing delta defaults to 120, one wheel notch in Qt's eighths of a degree; a delta
        // that is present but not a number reads as 0.
        const int delta = request.contains(QLatin1String("delta")) ? argInt(request, "delta", 0) : 120;
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(0, 0), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
        QCoreApplication::sendEvent(target, &event);
        answer.insert(QStringLiteral("delta"), delta);
    });
}

QJsonObject UiTestServer::handleKey(const QJsonObject& request)
{
    const QString keyText = argString(request, "key");
    // Only the first chord is used, so for "Ctrl+S" the combination is ControlModifier plus Key_S,
    // split below into key and modifiers.
    const QKeySequence sequence(keyText, QKeySequence::NativeText);
    if (sequence.isEmpty())
        return failure(QStringLiteral("bad key: ") + keyText);
    const int combination = sequence[0];
    const int key = combination & ~int(Qt::KeyboardModifierMask);
    const auto modifiers = Qt::KeyboardModifiers(combination & int(Qt::KeyboardModifierMask));

    const QString name = argString(request, "object");
    // Without a name the key goes to the focus widget; an unknown name or no focus falls back to
    // m_targetWindow, and only a found named widget is given focus.
    QWidget* target = name.isEmpty() ? QApplication::focusWidget() : findWidget(name);
    const bool named = target && !name.isEmpty();
    if (!target)
        target = m_targetWindow;
    if (!target)
        return failure(QStringLiteral("no target widget"));
    QPointer<QWidget> guarded(target);
    // The timer is bound to the target, so it is dropped if the widget is destroyed before it
    // fires.
    QTimer::singleShot(0, target, [guarded, key, modifiers, named] { deliverKey(guarded, key, modifiers, named); });
    QJsonObject answer = success();
    answer.insert(QStringLiteral("key"), keyText);
    answer.insert(QStringLiteral("target"), target->objectName());
    return answer;
}

} // namespace GUI::Testing
