// The notification-area (tray) icon: hides the whole application to an icon
// and brings it back.
//
// - Visible: setting it adds the icon (the application's icon, the tooltip
//   Hint); where no notification area is present it throws
//   dormix::Exception("Cannot Create System Shell Notification Icon").
// - Minimize(): hides every window of the application, so that no task-bar
//   entry remains (the icon's own window stays, and its PopupMenu when open:
//   it belongs to the icon), then raises OnMinimize. Other open menus close.
// - The main window's minimise command (title-bar button or system menu)
//   goes through Minimize.
// - Restore(): shows the hidden windows again as they were, brings the main
//   window to the foreground, then raises OnRestore. A dialog that was open
//   (modal) when the application was hidden comes back as it was, still
//   modal, its command still waiting for it.
// - On an XEmbed notification area (the icon is a small window of its own
//   embedded in the panel) a left double-click on the icon restores and the
//   right button opens the PopupMenu at the pointer (on the press where the
//   tray reports no release); other clicks do nothing.
// - On a StatusNotifierItem host (KDE Plasma, Xfce 4.18, LXQt, GNOME with the
//   AppIndicator extension) the host draws the icon and reports its primary
//   click as one activation: that restores. The host shows the PopupMenu
//   itself, through D-Bus.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

class QMenu;
class TTrayHostWatch;

// The kinds of notification area that can show the icon.
enum class TTrayHost {
    // The icon is a window of the program's own, embedded in the panel.
    XEmbed,
    // The icon is registered over D-Bus; the host draws it and its menu.
    StatusNotifier,
};

class TTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    // Watches `mainWindow`'s minimise command; a child of it.
    explicit TTrayIcon(QWidget* mainWindow);
    ~TTrayIcon() override;

    bool Visible() const { return isVisible(); }
    void SetVisible(bool on);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    QMenu* PopupMenu() const { return contextMenu(); }
    void SetPopupMenu(QMenu* menu) { setContextMenu(menu); }

    // Does nothing while the application is hidden.
    void Minimize();
    void Restore();
    // The application is hidden by Minimize and not yet restored.
    bool Hidden() const { return hidden_; }
    // Modal windows hidden with the application: their commands still wait
    // for them.
    bool HoldsModalWindows() const;
    // Ends every modal window held hidden as cancelled (its command then
    // changes nothing); they stay hidden. Returns how many there were.
    int CancelHeldModalWindows();

    // The kind of notification area that shows the icon now, as Qt chose it
    // when the icon was made visible: XEmbed where the icon has its embedded
    // window, StatusNotifier where Qt registered it with the session bus's
    // org.kde.StatusNotifierWatcher instead. Never waits for the bus.
    TTrayHost Host() const;
    // Asked at an activation that would restore: when it returns true, the
    // activation was taken for something else (stopping a ringing alarm) and
    // nothing is restored. May be empty.
    std::function<bool()> ActivationTaken;

    // Whether an activation of the icon restores the application there.
    static bool RestoresOn(TTrayHost host, QSystemTrayIcon::ActivationReason reason);

    // Whether a notification area is there to take the icon: the application
    // object's answer (TApplication::SystemTrayAvailable).
    static bool SystemTrayAvailable();

    // The icon's own window, embedded in an XEmbed notification area: the
    // one top-level window that bypasses the window manager (the program
    // never makes such a window). Every other is the program's, which
    // Minimize hides.
    static bool IsOwnWindow(const QWidget* window);

signals:
    void OnMinimize();
    void OnRestore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HiddenWindow {
        QPointer<QWidget> Window;
        Qt::WindowStates State;
        // Shown modally by a command that waits for it.
        bool Modal = false;
    };

    void Activated(QSystemTrayIcon::ActivationReason reason);
    void ShowAgain(const HiddenWindow& hidden);

    QWidget* mainWindow_;
    // Whether the session bus has a StatusNotifierWatcher, kept up to date.
    TTrayHostWatch* hosts_; // child of this
    QList<HiddenWindow> hiddenWindows_;
    // The main window's state before the window system minimised it.
    Qt::WindowStates stateBeforeMinimize_;
    bool minimizePending_ = false;
    bool hidden_ = false;
};
