// Titles of the X11 display's top-level windows: the root window's children, visible
// or not, and the window manager's client list (the windows inside its frames).
#include <set>

#include "uninstaller/linux_platform.h"
#include "uninstaller/uninstaller.h"

// After Qt's and our headers: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

// Windows come and go while they are read; such errors only mean "no title".
int IgnoreXError(Display*, XErrorEvent*) {
    // The returned value is ignored by Xlib. What counts is that the handler returns, because the
    // default one ends the process on an error such as BadWindow.
    return 0;
}

// Reads at most 1024 units of 32 bits, so 4096 bytes. A missing property, another type or another
// width than 8 bits gives an empty text.
QString Utf8Property(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && actualType == type && format == 8) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
    }
    // Xlib can hand back a buffer even when the type or format was refused above, so it is freed
    // outside that check.
    if (data != nullptr) XFree(data);
    return text;
}

// Asks for the UTF-8 title first and falls back to the older WM_NAME, also when the first one
// exists but is empty.
QString WindowTitle(Display* display, Window window, Atom netWmName, Atom utf8String) {
    QString title = Utf8Property(display, window, netWmName, utf8String);
    if (title.isEmpty()) {
        XTextProperty property{};
        if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
            char** list = nullptr;
            int count = 0;
            // A positive result counts characters that could not be converted, and the list is
            // still usable; only negative results are errors.
            if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success &&
                list != nullptr) {
                if (count > 0 && list[0] != nullptr) title = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            }
            XFree(property.value);
        }
    }
    return title.left(kWindowTitleMax);
}

}  // namespace

bool X11DisplayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

std::vector<QString> X11WindowTitles() {
    std::vector<QString> titles;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return titles;
    auto* previous = XSetErrorHandler(IgnoreXError);

    const Window root = DefaultRootWindow(display);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);

    // A set, because a window without a frame is both a child of the root and in the client list.
    std::set<Window> windows;
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parentReturn, &children, &childCount) != 0 &&
        children != nullptr) {
        windows.insert(children, children + childCount);
        XFree(children);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, clientList, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32) {
        // Xlib delivers 32-bit items as an array of long, which takes 8 bytes each on 64-bit
        // Linux, so the list must not be read as 32-bit integers.
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        windows.insert(list, list + count);
    }
    if (data != nullptr) XFree(data);

    for (const Window window : windows) titles.push_back(WindowTitle(display, window, netWmName, utf8String));
    // The handler is process-wide. Waiting for the server here brings in late errors while
    // IgnoreXError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return titles;
}

}  // namespace velmora
