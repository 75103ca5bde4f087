/*
 * Routes each tray action to the chosen host: on a StatusNotifierItem desktop it goes through the
 * panel fixture over D-Bus, on the others through the program's own tray helpers. The constructor
 * makes exactly one bus owner and hands its address to the program, so the program and the host
 * share the private bus.
 */
#include "TrayDesktop.h"

#include <chrono>
#include <stdexcept>

namespace dormix::test {

// The final "?" is reached only for a value outside the enum.
const char* TrayHostName(TrayHost host) {
    switch (host) {
    case TrayHost::None:
        return "none";
    case TrayHost::XEmbed:
        return "XEmbed (trayer)";
    case TrayHost::StatusNotifier:
        return "StatusNotifierItem (xfce4-panel)";
    }
    return "?";
}

// Trayer is requested only for XEmbed; the panel fixture brings its own bus, so bus_ is made only
// when there is no panel.
TrayDesktop::TrayDesktop(TrayHost host, PanelStart panel)
    : host_(host), program_({.trayHost = host == TrayHost::XEmbed}) {
    if (host == TrayHost::StatusNotifier)
        sni_.emplace(program_.X().Display(), panel);
    else
        bus_.emplace();
    program_.Environment()["DBUS_SESSION_BUS_ADDRESS"] =
        sni_ ? sni_->Bus().Address() : bus_->Address();
}

StatusNotifierItem TrayDesktop::Item() const {
    const auto item = sni_->WaitForItem(std::chrono::seconds(15));
    if (!item)
        throw std::runtime_error("the program registered no StatusNotifierItem");
    return *item;
}

// On the panel this waits up to 15 seconds for a registration, so a false answer costs that long.
bool TrayDesktop::IconShown() const {
    if (host_ == TrayHost::StatusNotifier)
        return sni_->WaitForItem(std::chrono::seconds(15)).has_value();
    return program_.TrayIcon() != 0;
}

void TrayDesktop::PrimaryClick() const {
    if (host_ == TrayHost::StatusNotifier)
        sni_->Activate(Item());
    else
        program_.ClickTrayIcon("1", 2);
}

// The XEmbed path reports every label as found; only the panel can answer false.
bool TrayDesktop::HostMenu(const std::string& item) const {
    if (host_ == TrayHost::StatusNotifier)
        return sni_->ClickMenuEntry(Item(), item);
    program_.TrayMenu(item);
    return true;
}

// The panel draws the icon itself, so here hidden means the window is unmapped and the program
// lists no windows at all.
bool TrayDesktop::HiddenToTray(unsigned long window) const {
    if (host_ != TrayHost::StatusNotifier)
        return program_.HiddenToTray(window);
    return !program_.X().Mapped(window) && program_.Windows().empty();
}

} // namespace dormix::test
