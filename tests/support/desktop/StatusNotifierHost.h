// A real StatusNotifierItem tray host for tests: xfce4-panel 4.18, whose
// notification area hosts StatusNotifierItems (and XEmbed icons), on a given
// X display with a private session bus and a private home folder. A window
// manager must already run on the display (the panel hosts no items without
// one). The fixture stops the panel and the bus again.
//
// It drives an item as the panel does: the primary click is the item's
// org.kde.StatusNotifierItem.Activate, and the item's menu is the one it
// exports over com.canonical.dbusmenu (AboutToShow, then the Event "clicked"
// on an entry's id from GetLayout).
#pragma once

#include "SessionBus.h"
#include "TestFiles.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dormix::test {

// An item as the watcher lists it: the bus name that serves it and its path.
struct StatusNotifierItem {
    std::string Service;
    std::string Path;
};

// When the panel starts: with the fixture, or only at StartPanel (the bus is
// there from the start, as at a log-in before the panel is up).
enum class PanelStart { Now, Later };

class StatusNotifierHost {
public:
    // Throws std::runtime_error when the panel's watcher does not appear on
    // the bus in time.
    explicit StatusNotifierHost(const std::string& display, PanelStart start = PanelStart::Now,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~StatusNotifierHost();
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    const SessionBus& Bus() const { return bus_; }
    // Starts the panel of a fixture made with PanelStart::Later and waits
    // for its watcher; throws std::runtime_error when it does not appear.
    void StartPanel(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The items registered with the panel's org.kde.StatusNotifierWatcher.
    std::vector<StatusNotifierItem> Items() const;
    // The first item to register, or none when none has in time.
    std::optional<StatusNotifierItem> WaitForItem(std::chrono::milliseconds timeout) const;

    // The host's primary click on the item. True when the call was sent.
    bool Activate(const StatusNotifierItem& item) const;
    // The entries of the item's menu: label and dbusmenu id.
    std::map<std::string, int> MenuEntries(const StatusNotifierItem& item) const;
    // Opens the item's menu and clicks the entry with this label, as the
    // panel does. False when there is no such entry.
    bool ClickMenuEntry(const StatusNotifierItem& item, const std::string& label) const;

private:
    std::string MenuPath(const StatusNotifierItem& item) const;

    std::string display_;
    TempDir home_;
    SessionBus bus_;
    pid_t panel_ = -1;
};

} // namespace dormix::test
