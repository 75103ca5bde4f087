// A close asked for while a modal window of the program is open (shown, or
// hidden in the tray with the program): the modal windows end as cancelled,
// and the close is asked again once their commands have returned to the main
// loop.
#pragma once

#include <QObject>

#include <functional>

class QWidget;
class TTrayIcon;

class TCloseDeferral : public QObject {
public:
    // `closed` tells that the window has closed meanwhile: nothing is asked.
    TCloseDeferral(QWidget& window, TTrayIcon& tray, std::function<bool()> closed);

    // A modal window of the program is open, shown or hidden in the tray.
    bool ModalWindowOpen() const;
    // Cancels the modal windows and asks for the close again later.
    void Defer();
    // A close is deferred and not yet asked again.
    bool Pending() const { return pending_; }

private:
    void Retry();

    QWidget& window_;
    TTrayIcon& tray_;
    std::function<bool()> closed_;
    bool pending_ = false;
    int loopLevel_ = 0;
};
