// tarvo_x_input STEP...: user input for a program on an X display (Xvfb), one step after another.
//   key NAME       press and release the key of that X key name (F5, Return, Tab, ...)
//   click X Y      move the pointer to screen position X,Y and click the left button there
//   sleep MS       wait that many milliseconds
// The events go to the window under the pointer (clicks) or to the focus window (keys; the
// window under the pointer when nothing holds the focus).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The innermost window at a screen position, and the position inside it.
Window windowAt(Display* display, int x, int y, int* localX, int* localY)
{
    const Window root = DefaultRootWindow(display);
    Window parent = root;
    int px = x;
    int py = y;
    for (;;) {
        Window child = None;
        int cx = 0;
        int cy = 0;
        if (!XTranslateCoordinates(display, root, parent, x, y, &cx, &cy, &child))
            break;
        px = cx;
        py = cy;
        if (child == None)
            break;
        parent = child;
    }
    *localX = px;
    *localY = py;
    return parent;
}

// Sends one event and lets the program take it before the next.
void deliver(Display* display, Window target, long mask, XEvent& event)
{
    XSendEvent(display, target, True, mask, &event);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool click(Display* display, int x, int y)
{
    const Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int localX = 0;
    int localY = 0;
    const Window target = windowAt(display, x, y, &localX, &localY);
    if (target == root)
        return false;
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        XButtonEvent& button = event.xbutton;
        button.type = type;
        button.display = display;
        button.window = target;
        button.root = root;
        button.subwindow = None;
        button.time = CurrentTime;
        button.x = localX;
        button.y = localY;
        button.x_root = x;
        button.y_root = y;
        button.state = type == ButtonRelease ? Button1Mask : 0;
        button.button = Button1;
        button.same_screen = True;
        deliver(display, target, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, event);
    }
    return true;
}

bool key(Display* display, const char* name)
{
    const KeySym symbol = XStringToKeysym(name);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        // Without a window manager nothing may hold the focus: the window under the pointer
        // takes the key, as with focus-follows-mouse.
        Window rootReturn = None;
        Window childReturn = None;
        int x = 0;
        int y = 0;
        int localX = 0;
        int localY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &childReturn, &x, &y, &localX, &localY, &mask);
        focus = windowAt(display, x, y, &localX, &localY);
        if (focus == DefaultRootWindow(display))
            return false;
    }
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        XKeyEvent& press = event.xkey;
        press.type = type;
        press.display = display;
        press.window = focus;
        press.root = DefaultRootWindow(display);
        press.subwindow = None;
        press.time = CurrentTime;
        press.keycode = code;
        press.same_screen = True;
        deliver(display, focus, type == KeyPress ? KeyPressMask : KeyReleaseMask, event);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        if (step == "key" && i + 1 < argc) {
            if (!key(display, argv[++i])) {
                std::fprintf(stderr, "cannot press %s\n", argv[i]);
                status = 1;
            }
        } else if (step == "click" && i + 2 < argc) {
            const int x = std::atoi(argv[i + 1]);
            const int y = std::atoi(argv[i + 2]);
            i += 2;
            if (!click(display, x, y)) {
                std::fprintf(stderr, "no window at %d,%d\n", x, y);
                status = 1;
            }
        } else if (step == "sleep" && i + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: %s [key NAME | click X Y | sleep MS]...\n", argv[0]);
            status = 2;
        }
    }
    XCloseDisplay(display);
    return status;
}
