// Holding a window that was shown modally hidden while the command that showed
// it goes on waiting for it, showing it again as it was, or ending it as
// cancelled while hidden. The tray icon hides the whole program this way.
//
// These go past QDialog, to QWidget::setVisible: checked against Qt 6.4.2,
// QDialog::setVisible(false) (what hide() and close() call) ends the dialog's
// exec() as if cancelled, and QDialog's show runs the dialog's show handling
// afresh. A dialog hidden past QDialog is not counted as shown by QDialog, so
// reject() alone would not end its exec(): it is shown to Qt for a moment, off
// the screen (Qt::WA_DontShowOnScreen), and then rejected. Nothing else in the
// program goes past QDialog; tests/gui/ModalHoldTest.cpp checks each of the
// three on the Qt in use.
#pragma once

class QWidget;

namespace ModalHold {

// Hides `window`; a command waiting in its exec() goes on waiting.
void Hide(QWidget* window);
// Shows `window` again, modal as before, without a Show event (a dialog's
// show handler would fill its controls afresh): its contents stay.
void ShowAgain(QWidget* window);
// Ends a dialog hidden by Hide as cancelled (its exec() returns Rejected); it
// stays off the screen. Other windows are left alone.
void Cancel(QWidget* window);

} // namespace ModalHold
