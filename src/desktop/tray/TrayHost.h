// The notification areas (system trays) the desktop offers, followed as they
// come and go, without asking Qt: Qt decides once per process, at its first
// look, whether an icon goes to a StatusNotifierItem host, so whoever waits
// for a notification area asks here and lets Qt look only then.
//
// Every answer is kept and brought up to date by the bus's and the X
// server's own notices; asking never waits for the bus.
#pragma once

#include <QObject>

#include <memory>

class QDBusPendingCallWatcher;

// The two kinds, as the desktop offers them now.
class TTrayHosts : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A StatusNotifierItem host: the session bus's org.kde.StatusNotifierWatcher
    // with a host registered (Qt takes the watcher only then).
    virtual bool StatusNotifierHost() = 0;
    // An XEmbed tray: an owner of the X selection _NET_SYSTEM_TRAY_S<screen>;
    // only on an X display.
    virtual bool XEmbedTray() = 0;

    // Either kind.
    bool Any() { return StatusNotifierHost() || XEmbedTray(); }

signals:
    // An answer may have changed.
    void Changed();
};

// The session bus and the X display of this process.
class TTrayHostWatch : public TTrayHosts {
    Q_OBJECT

public:
    // Starts following the session bus at once (its first answers come a
    // moment later, through the event loop); the X display from the first
    // XEmbedTray() on.
    explicit TTrayHostWatch(QObject* parent = nullptr);
    ~TTrayHostWatch() override;

    // org.kde.StatusNotifierWatcher is on the session bus: Qt registers an
    // icon made now as a StatusNotifierItem, otherwise it embeds a window of
    // its own.
    bool StatusNotifierWatcher() const { return watcher_; }
    bool StatusNotifierHost() override { return watcher_ && host_; }
    bool XEmbedTray() override;

private slots:
    // The watcher's signals, named as it sends them.
    void HostRegistered();
    void HostUnregistered();

private:
    class XEmbedSelection;

    void WatcherCame();
    void WatcherGone();
    void AskForHost();
    void Set(bool& answer, bool value);

    bool watcher_ = false;
    bool host_ = false;
    std::unique_ptr<XEmbedSelection> xembed_;
};
