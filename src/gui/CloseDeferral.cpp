#include "CloseDeferral.h"

#include "TrayIcon.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The program's modal windows that are open, each told to end as cancelled,
// those hidden with the application in the tray among them.
int RejectModalDialogs(TTrayIcon& tray) {
    int count = tray.CancelHeldModalWindows();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal()) {
            ++count;
            dialog->reject();
        }
    }
    return count;
}

} // namespace

TCloseDeferral::TCloseDeferral(QWidget& window, TTrayIcon& tray, std::function<bool()> closed)
    : QObject(&window), window_(window), tray_(tray), closed_(std::move(closed)) {}

bool TCloseDeferral::ModalWindowOpen() const {
    return QApplication::activeModalWidget() != nullptr || tray_.HoldsModalWindows();
}

void TCloseDeferral::Defer() {
    const int modal = RejectModalDialogs(tray_);
    if (pending_)
        return;
    pending_ = true;
    // Each modal window runs one loop level above its command's; the main
    // loop is level 1.
    loopLevel_ = std::max(1, QThread::currentThread()->loopLevel() - modal);
    QTimer::singleShot(0, this, &TCloseDeferral::Retry);
}

void TCloseDeferral::Retry() {
    if (closed_())
        return;
    if (ModalWindowOpen() || QThread::currentThread()->loopLevel() > loopLevel_) {
        // A command is still on its way back to the main loop.
        RejectModalDialogs(tray_);
        QTimer::singleShot(10, this, &TCloseDeferral::Retry);
        return;
    }
    pending_ = false;
    window_.close();
}
