#include "TrayIcon.h"

#include "AppIcon.h"
#include "Application.h"
#include "Exception.h"
#include "ModalHold.h"
#include "TrayHost.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

TTrayIcon::TTrayIcon(QWidget* mainWindow)
    : QSystemTrayIcon(mainWindow), mainWindow_(mainWindow), hosts_(new TTrayHostWatch(this)) {
    setIcon(ApplicationIcon());
    connect(this, &QSystemTrayIcon::activated, this, &TTrayIcon::Activated);
    mainWindow_->installEventFilter(this);
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::SystemTrayAvailable() {
    if (const auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
        return app->SystemTrayAvailable();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetVisible(bool on) {
    if (on && !SystemTrayAvailable())
        throw dormix::Exception(
            QT_TRANSLATE_NOOP("Exception", "Cannot Create System Shell Notification Icon"));
    setVisible(on);
}

bool TTrayIcon::IsOwnWindow(const QWidget* window) {
    // Qt makes the window it embeds in an XEmbed tray bypass the window
    // manager; the program's own windows never do.
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip &&
           window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

void TTrayIcon::Minimize() {
    minimizePending_ = false;
    // Hidden already (the start-up hide comes after the user hid the
    // program): what was opened since from the icon's menu, a dialog or the
    // box of a failed close, stays on the screen and answers.
    if (hidden_)
        return;
    // The modal window on top comes back last, so that it is on top again.
    QWidget* const topModal = QApplication::activeModalWidget();
    QList<HiddenWindow> plain;
    QList<HiddenWindow> modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The icon stays, and so does its own menu: the minimise command may
        // be carried out only after the user has already opened it.
        if (!window->isVisible() || window == static_cast<QWidget*>(contextMenu()))
            continue;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip) {
            // Open menus and tooltips go and do not come back.
            window->close();
            continue;
        }
        if (IsOwnWindow(window))
            continue;
        // Each window comes back in the state it had before it was minimised.
        Qt::WindowStates state = window->windowState();
        if (window == mainWindow_ && (state & Qt::WindowMinimized))
            state = stateBeforeMinimize_;
        state &= ~(Qt::WindowMinimized | Qt::WindowActive);
        if (window->isModal()) {
            // QDialog's own hide would end the dialog as cancelled and lose
            // what the user typed: the window alone is hidden, and its
            // command goes on waiting for it.
            ModalHold::Hide(window);
            if (window == topModal)
                modal.append({window, state, true});
            else
                modal.prepend({window, state, true});
            continue;
        }
        plain.append({window, state, false});
        window->hide();
    }
    hiddenWindows_ += plain;
    hiddenWindows_ += modal;
    hidden_ = true;
    emit OnMinimize();
}

void TTrayIcon::ShowAgain(const HiddenWindow& hidden) {
    QWidget* const window = hidden.Window;
    // The state first: a window the window system had minimised is shown
    // normal (or maximised) again, not as an icon.
    if (window->windowState() != hidden.State)
        window->setWindowState(hidden.State);
    if (!hidden.Modal) {
        window->show();
        return;
    }
    // Shown as it was hidden, past QDialog, and without its show handler
    // (which fills a dialog's controls afresh): its contents stay as they are
    // and it is modal again.
    ModalHold::ShowAgain(window);
    window->raise();
    window->activateWindow();
}

void TTrayIcon::Restore() {
    minimizePending_ = false;
    hidden_ = false;
    const QList<HiddenWindow> windows = std::exchange(hiddenWindows_, {});
    for (const HiddenWindow& hidden : windows)
        if (!hidden.Window.isNull() && !hidden.Modal)
            ShowAgain(hidden);
    // The main window in the foreground, below the dialogs that were open.
    if (mainWindow_->windowState() & Qt::WindowMinimized)
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    for (const HiddenWindow& hidden : windows)
        if (!hidden.Window.isNull() && hidden.Modal)
            ShowAgain(hidden);
    emit OnRestore();
}

bool TTrayIcon::HoldsModalWindows() const {
    return std::any_of(hiddenWindows_.begin(), hiddenWindows_.end(),
                       [](const HiddenWindow& h) { return h.Modal && !h.Window.isNull(); });
}

int TTrayIcon::CancelHeldModalWindows() {
    QList<QPointer<QWidget>> held;
    for (auto it = hiddenWindows_.begin(); it != hiddenWindows_.end();) {
        if (it->Modal) {
            held.prepend(it->Window);
            it = hiddenWindows_.erase(it);
        } else {
            ++it;
        }
    }
    // The one on top first.
    int count = 0;
    for (const QPointer<QWidget>& window : held) {
        if (window.isNull())
            continue;
        ModalHold::Cancel(window);
        ++count;
    }
    return count;
}

TTrayHost TTrayIcon::Host() const {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.begin(), windows.end(), IsOwnWindow))
        return TTrayHost::XEmbed;
    return hosts_->StatusNotifierWatcher() ? TTrayHost::StatusNotifier : TTrayHost::XEmbed;
}

bool TTrayIcon::RestoresOn(TTrayHost host, QSystemTrayIcon::ActivationReason reason) {
    switch (host) {
    case TTrayHost::XEmbed:
        // Qt reports a left click as Trigger, and a second one soon after as
        // DoubleClick as well.
        return reason == QSystemTrayIcon::DoubleClick;
    case TTrayHost::StatusNotifier:
        // The host's primary activation (its Activate call) arrives as
        // Trigger; a host never reports a double-click.
        return reason == QSystemTrayIcon::Trigger;
    }
    return false;
}

void TTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    // The menu is opened by the icon itself (the PopupMenu), or by the host.
    if (!RestoresOn(Host(), reason))
        return;
    if (ActivationTaken && ActivationTaken())
        return;
    Restore();
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool nowMinimized = (mainWindow_->windowState() & Qt::WindowMinimized) != 0;
        const bool wasMinimized = (change->oldState() & Qt::WindowMinimized) != 0;
        if (nowMinimized && !wasMinimized && !hidden_ && !minimizePending_) {
            // The main window's minimise command hides the whole application,
            // once the window system's own handling of it is done.
            stateBeforeMinimize_ = change->oldState();
            minimizePending_ = true;
            QTimer::singleShot(0, this, [this] {
                if (minimizePending_)
                    Minimize();
            });
        }
    }
    return QSystemTrayIcon::eventFilter(watched, event);
}
