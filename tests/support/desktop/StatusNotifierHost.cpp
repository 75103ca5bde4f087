/*
 * Runs xfce4-panel as a status-notifier host on a given X display, in a private home that holds a
 * copy of the panel's system defaults. StartPanel, called by the constructor or later by the test,
 * starts the panel on bus_ and waits until the watcher name has an owner. The other methods talk
 * through bus_ to that watcher and to the items it lists. Items reads the registered items,
 * MenuPath and MenuEntries read an item's dbusmenu layout as dbus-send prints it, and
 * ClickMenuEntry looks up an entry by its label and sends it a click event.
 */
#include "StatusNotifierHost.h"

#include "Processes.h"
#include "XDisplay.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dormix::test {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
// The panel's own defaults; without a configuration of its own the panel
// asks a first-start question in a dialog.
constexpr const char* kPanelDefaults = "/etc/xdg/xfce4/panel/default.xml";

// copy_file with default options throws if the target already exists, so it runs once per fresh
// home, from the constructor.
void CopyPanelDefaults(const fs::path& home) {
    const fs::path channels = home / ".config/xfce4/xfconf/xfce-perchannel-xml";
    fs::create_directories(channels);
    fs::copy_file(kPanelDefaults, channels / "xfce4-panel.xml");
}

// Every quoted text of a dbus-send reply.
std::vector<std::string> Strings(const std::string& reply) {
    // For example, a reply line `string "org.x.App"` yields org.x.App.
    static const std::regex quoted(R"re(string "([^"]*)")re");
    std::vector<std::string> texts;
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), quoted);
         it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

} // namespace

StatusNotifierHost::StatusNotifierHost(const std::string& display, PanelStart start,
                                       std::chrono::milliseconds timeout)
    : display_(display) {
    CopyPanelDefaults(home_.Path());
    if (start == PanelStart::Now)
        StartPanel(timeout);
}

void StatusNotifierHost::StartPanel(std::chrono::milliseconds timeout) {
    const std::string home = home_.Path().string();
    // HOME and the XDG directories all point into the private home, so the panel reads the copied
    // defaults there. WAYLAND_DISPLAY and SESSION_MANAGER are taken out of the inherited
    // environment.
    const ChildEnvironment env{
        .set = {{"DISPLAY", display_},
                {"HOME", home},
                {"XDG_CONFIG_HOME", home + "/.config"},
                {"XDG_CACHE_HOME", home + "/.cache"},
                {"XDG_DATA_HOME", home + "/.local/share"},
                {"DBUS_SESSION_BUS_ADDRESS", bus_.Address()},
                // An X client even under a Wayland session.
                {"GDK_BACKEND", "x11"}},
        .unset = {"WAYLAND_DISPLAY", "SESSION_MANAGER"},
    };
    panel_ = StartProcess({"xfce4-panel"}, env, home_.File("panel.log"));
    // The panel counts as up once the watcher name has an owner. On a timeout it is stopped and
    // panel_ is reset, so the destructor does not signal it again.
    if (!WaitUntil([&] { return bus_.HasOwner(kWatcher); }, timeout)) {
        StopProcess(panel_);
        panel_ = -1;
        throw std::runtime_error("xfce4-panel did not register " + std::string(kWatcher));
    }
}

StatusNotifierHost::~StatusNotifierHost() {
    StopProcess(panel_);
}

std::vector<StatusNotifierItem> StatusNotifierHost::Items() const {
    const std::string reply =
        bus_.Call(kWatcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                  {"string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"});
    std::vector<StatusNotifierItem> items;
    for (const std::string& text : Strings(reply)) {
        // "SERVICE/PATH", or a bare service on the standard path.
        const auto slash = text.find('/');
        if (slash == std::string::npos)
            items.push_back({text, "/StatusNotifierItem"});
        else
            items.push_back({text.substr(0, slash), text.substr(slash)});
    }
    return items;
}

std::optional<StatusNotifierItem>
StatusNotifierHost::WaitForItem(std::chrono::milliseconds timeout) const {
    std::optional<StatusNotifierItem> item;
    // WaitUntil's result is not needed: item stays empty on a timeout and otherwise holds the
    // first registered item.
    WaitUntil(
        [&] {
            const auto items = Items();
            if (!items.empty())
                item = items.front();
            return item.has_value();
        },
        timeout);
    return item;
}

bool StatusNotifierHost::Activate(const StatusNotifierItem& item) const {
    // The two int32 arguments are the click's x and y.
    return bus_.Send(item.Service, item.Path, "org.kde.StatusNotifierItem.Activate",
                     {"int32:0", "int32:0"});
}

std::string StatusNotifierHost::MenuPath(const StatusNotifierItem& item) const {
    static const std::regex objectPath(R"re(object path "([^"]*)")re");
    // The Menu property's value is printed as an object path. A failed call or a reply without one
    // gives an empty string.
    const std::string reply =
        bus_.Call(item.Service, item.Path, "org.freedesktop.DBus.Properties.Get",
                  {"string:org.kde.StatusNotifierItem", "string:Menu"});
    std::smatch match;
    return std::regex_search(reply, match, objectPath) ? match[1].str() : std::string();
}

std::map<std::string, int> StatusNotifierHost::MenuEntries(const StatusNotifierItem& item) const {
    const std::string path = MenuPath(item);
    if (path.empty())
        return {};
    // Parent id 0, depth -1 for all levels, and only the label property requested.
    const std::string reply = bus_.Call(item.Service, path, "com.canonical.dbusmenu.GetLayout",
                                        {"int32:0", "int32:-1", "array:string:label"});
    // Each entry is a struct whose first member is its id; its "label"
    // property follows inside it.
    static const std::regex id(R"re(^\s*int32 (-?\d+)\s*$)re");
    static const std::regex label(R"re(^\s*variant\s+string "([^"]*)")re");
    std::map<std::string, int> entries;
    std::istringstream lines(reply);
    int current = -1;
    bool labelNext = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // A line holding only "int32 5" makes 5 the current id. A later `string "label"` line arms
        // labelNext, and the following `variant string "Quit"` line records Quit as 5. A repeated
        // label keeps the last id.
        if (std::regex_match(line, match, id))
            current = std::stoi(match[1]);
        else if (line.find("string \"label\"") != std::string::npos)
            labelNext = true;
        else if (labelNext && std::regex_search(line, match, label))
            entries[match[1]] = current;
        // labelNext stays set across the key line and clears on the first other line that holds a
        // variant, matched or not, so a label is taken only from the value right after its key.
        if (line.find("string \"label\"") == std::string::npos)
            labelNext = labelNext && line.find("variant") == std::string::npos;
    }
    return entries;
}

bool StatusNotifierHost::ClickMenuEntry(const StatusNotifierItem& item,
                                        const std::string& label) const {
    const std::string path = MenuPath(item);
    // MenuEntries looks up the menu path again itself; both lookups must succeed for a click to be
    // sent.
    const auto entries = MenuEntries(item);
    const auto entry = entries.find(label);
    if (path.empty() || entry == entries.end())
        return false;
    // AboutToShow is sent to the root entry, id 0, before the event; its reply is not checked.
    bus_.Call(item.Service, path, "com.canonical.dbusmenu.AboutToShow", {"int32:0"});
    // The arguments are the entry id, the event name, a data variant and a timestamp. The event is
    // sent without waiting for a reply.
    return bus_.Send(item.Service, path, "com.canonical.dbusmenu.Event",
                     {"int32:" + std::to_string(entry->second), "string:clicked", "variant:int32:0",
                      "uint32:0"});
}

} // namespace dormix::test
