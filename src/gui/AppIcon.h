// The program's icon in its seven sizes, each decoded from the resources the
// first time a window or the tray asks for it, and only once.
#pragma once

#include <QIcon>

class QWidget;

// The one application icon; building it decodes nothing.
QIcon ApplicationIcon();

// Makes ApplicationIcon the application's window icon once `window` has first
// been exposed: every window carries all seven sizes, so the start does not
// wait for them.
void SetApplicationIconWhenExposed(QWidget* window);
