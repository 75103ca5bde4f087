// The main window's keys beyond its controls' own, for a person without a
// mouse:
//
// - S snoozes a ringing alarm, as the tray menu's "Snooze 10 Minutes" does
//   (Escape stops it, as "Stop Alarm" does; TRinging takes that key). Both
//   keys show beside those items of the tray menu.
// - Ctrl+H hides the program to the tray, as the window's minimise command
//   does.
//
// While an alarm rings, the window takes no other input (TRinging), so the
// snooze key is read before that: S does nothing else then, and when nothing
// rings it is the list's own key again (it finds the row starting with S).
#pragma once

#include <QKeySequence>

class TForm1;

// The keys as they show in the tray menu (and the README).
inline const QKeySequence kSnoozeKey{Qt::Key_S};
inline const QKeySequence kStopKey{Qt::Key_Escape};
inline const QKeySequence kHideKey{Qt::CTRL | Qt::Key_H};

// Installs the keys on the main window, once it has its tray icon and its
// ringing (TForm1's constructor, after ConnectRinging). What it makes are
// children of the window.
void InstallMainKeys(TForm1* form);
