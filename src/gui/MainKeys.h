// The main window's keys beyond its controls' own, for a person without a
// mouse:
//
// - S snoozes a ringing alarm, as the tray menu's "Snooze 10 Minutes" does,
//   and Escape stops it, as "Stop Alarm" does (the window's ringing side
//   reads both while a sound plays; when nothing rings, S is the list's own
//   key, which finds the row starting with S). Both keys show beside those
//   items of the tray menu.
// - Ctrl+H hides the program to the tray, as the window's minimise command
//   does.
#pragma once

#include <QKeySequence>

class TForm1;

// The keys as they show in the tray menu (and the README).
inline const QKeySequence kSnoozeKey{Qt::Key_S};
inline const QKeySequence kStopKey{Qt::Key_Escape};
inline const QKeySequence kHideKey{Qt::CTRL | Qt::Key_H};

// Installs the keys on the main window, once it has its tray icon and its
// ringing items (TForm1's constructor, after ConnectRinging). What it makes are
// children of the window.
void InstallMainKeys(TForm1* form);
