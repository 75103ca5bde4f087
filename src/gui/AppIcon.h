// The program's icon in its seven sizes, each decoded from the resources the
// first time a window or the tray asks for it, and only once; and the hook for
// what waits until the first window is on the screen.
#pragma once

#include <QIcon>

#include <functional>

class QWidget;

// The one application icon; building it decodes nothing.
QIcon ApplicationIcon();

// Runs `action` once, when `window` has first been exposed (it is on the
// screen): for what the first window does not need.
void WhenFirstExposed(QWidget* window, std::function<void()> action);
