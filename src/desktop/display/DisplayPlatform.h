// Which of Qt's display platforms the program runs on.
#pragma once

// Under a Wayland session (WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland")
// that also offers an X display (XWayland), chooses
// Qt's X11 platform ("xcb"): a Wayland client is never told that it was
// minimised, so it could not hide to the notification area, and it cannot
// place its own window, so the saved position would be lost. A platform the
// user chose with QT_QPA_PLATFORM is left alone. Call before the application
// object is made.
void PreferXWayland();
