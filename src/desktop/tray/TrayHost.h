// The notification areas (system trays) the desktop offers, found without
// asking Qt: Qt decides once per process, at its first look, whether an icon
// goes to a StatusNotifierItem host, so whoever waits for a notification area
// asks here and lets Qt look only then.
#pragma once

// The two kinds, as the desktop offers them now.
class TTrayHosts {
public:
    virtual ~TTrayHosts() = default;

    // A StatusNotifierItem host: the session bus's org.kde.StatusNotifierWatcher
    // with a host registered (Qt takes the watcher only then).
    virtual bool StatusNotifierHost() = 0;
    // An XEmbed tray: an owner of the X selection _NET_SYSTEM_TRAY_S<screen>;
    // only on an X display.
    virtual bool XEmbedTray() = 0;

    // Either kind.
    bool Any() { return StatusNotifierHost() || XEmbedTray(); }
};

// The session bus and the X display of this process.
class TDesktopTrayHosts : public TTrayHosts {
public:
    bool StatusNotifierHost() override;
    bool XEmbedTray() override;
};

// Whether org.kde.StatusNotifierWatcher is on the session bus: Qt registers
// an icon made now as a StatusNotifierItem, otherwise it embeds a window of
// its own.
bool StatusNotifierWatcherPresent();
