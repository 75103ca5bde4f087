// dormix_tray_churn <times>: an XEmbed tray that comes and goes as fast as the
// X server lets it. Each time a new window takes the tray's selection,
// announces itself with the MANAGER message and is destroyed at once, so a
// watcher that follows the announcement finds the window gone now and then.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int times = argc > 1 ? std::atoi(argv[1]) : 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || times <= 0) {
        std::fprintf(stderr, "usage: dormix_tray_churn <times> (with DISPLAY set)\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    const Atom manager = XInternAtom(display, "MANAGER", False);
    for (int i = 0; i < times; ++i) {
        const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = manager;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = static_cast<long>(selection);
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, root, False, StructureNotifyMask, &event);
        // The window lives for one round trip to the server, about as long as
        // a watcher takes from asking for the owner to asking for its events.
        XSync(display, False);
        XDestroyWindow(display, window);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
