// tarvo_x_input STEP...: user input for a program on an X display (Xvfb), one step after another.
//   key NAME       press and release the key of that X key name (F5, Return, Tab, ...); names
//                  joined by "+" hold the first ones as modifiers (ctrl+s, ctrl+shift+s)
//   type TEXT      the keys of the printable ASCII characters of TEXT one after another, with
//                  shift where the character needs it (capitals, "_", ":")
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

// Set by the error handler: the program may destroy a window (a closing popup, the focus moving
// to a new dialog) between our look-up and the event sent to it.
bool g_failed = false;

int noteError(Display*, XErrorEvent*)
{
    g_failed = true;
    return 0;
}

// Sends one event and lets the program take it before the next; false when the window was gone.
bool deliver(Display* display, Window target, long mask, XEvent& event)
{
    g_failed = false;
    XSendEvent(display, target, True, mask, &event);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !g_failed;
}

bool click(Display* display, int x, int y)
{
    const Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int localX = 0;
    int localY = 0;
    // A busy program may map its window a little later than asked: wait for it up to 5 s.
    Window target = windowAt(display, x, y, &localX, &localY);
    for (int attempt = 0; target == root && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        target = windowAt(display, x, y, &localX, &localY);
    }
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

// The key of one X key name, with the modifier state it is pressed in.
struct Stroke {
    KeyCode code = 0;
    unsigned int state = 0;
};

unsigned int modifierMask(const std::string& name)
{
    if (name == "ctrl")
        return ControlMask;
    if (name == "shift")
        return ShiftMask;
    if (name == "alt")
        return Mod1Mask;
    return 0;
}

// "ctrl+shift+s": the last name is the key, the others modifiers; false for an unknown name.
bool parseStroke(Display* display, const std::string& text, Stroke* stroke)
{
    std::string rest = text;
    std::size_t plus = 0;
    while (rest.size() > 1 && (plus = rest.find('+')) != std::string::npos) {
        const unsigned int mask = modifierMask(rest.substr(0, plus));
        if (mask == 0)
            return false;
        stroke->state |= mask;
        rest = rest.substr(plus + 1);
    }
    const KeySym symbol = XStringToKeysym(rest.c_str());
    stroke->code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return stroke->code != 0;
}

bool sendKey(Display* display, KeyCode code, unsigned int state);
bool press(Display* display, const Stroke& stroke);

bool key(Display* display, const char* name)
{
    Stroke stroke;
    return parseStroke(display, name, &stroke) && press(display, stroke);
}

// Sends the stroke, trying again for two seconds while no window takes keys (one still opening).
bool press(Display* display, const Stroke& stroke)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (sendKey(display, stroke.code, stroke.state))
            return true;
    }
    return false;
}

// Presses and releases the key in the focus window; false when there is none or it went away.
bool sendKey(Display* display, KeyCode code, unsigned int state)
{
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
        // Give that window's top level the X input focus, as a window manager would on a click:
        // a program takes its window as active only then, and shortcuts (ctrl+s) need an active
        // window.
        Window topLevel = focus;
        for (;;) {
            Window rootOf = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, topLevel, &rootOf, &parent, &children, &count))
                break;
            if (children != nullptr)
                XFree(children);
            if (parent == None || parent == rootOf)
                break;
            topLevel = parent;
        }
        g_failed = false;
        XSetInputFocus(display, topLevel, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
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
        press.state = state;
        press.same_screen = True;
        // A window gone at the release took the press and closed on it (a dialog's Return): the
        // key is sent. Sending it again would reach the next window, say the box the dialog led to.
        if (!deliver(display, focus, type == KeyPress ? KeyPressMask : KeyReleaseMask, event))
            return type == KeyRelease;
    }
    return true;
}

// The key and modifier state that type one printable ASCII character. Its keysym has the
// character's own code; a character on the key's shifted level ("A", "_", ":") needs shift, else
// it would come out as the unshifted one ("a", "-", ";").
bool strokeOf(Display* display, char c, Stroke* stroke)
{
    const KeySym symbol = static_cast<unsigned char>(c);
    if (symbol < 0x20 || symbol > 0x7e)
        return false;
    stroke->code = XKeysymToKeycode(display, symbol);
    if (stroke->code == 0)
        return false;
    int count = 0;
    KeySym* symbols = XGetKeyboardMapping(display, stroke->code, 1, &count);
    const bool unshifted = symbols != nullptr && count > 0 && symbols[0] == symbol;
    if (symbols != nullptr)
        XFree(symbols);
    stroke->state = unshifted ? 0 : ShiftMask;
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
    XSetErrorHandler(noteError);
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        if (step == "key" && i + 1 < argc) {
            if (!key(display, argv[++i])) {
                std::fprintf(stderr, "cannot press %s\n", argv[i]);
                status = 1;
            }
        } else if (step == "type" && i + 1 < argc) {
            for (const char* c = argv[++i]; *c != '\0' && status == 0; ++c) {
                Stroke stroke;
                if (!strokeOf(display, *c, &stroke) || !press(display, stroke)) {
                    std::fprintf(stderr, "cannot type %c\n", *c);
                    status = 1;
                }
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
            std::fprintf(stderr, "usage: %s [key NAME | type TEXT | click X Y | sleep MS]...\n", argv[0]);
            status = 2;
        }
    }
    XCloseDisplay(display);
    return status;
}
