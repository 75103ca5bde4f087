// The installed program (tests/support/program) on a desktop with a chosen
// kind of notification area, and a private session bus in every case, so
// that no notification area of the machine's own session takes the icon:
// trayer (XEmbed), xfce4-panel (StatusNotifierItem) or none. It clicks the
// icon and its menu the way each host does.
#pragma once

#include "InstalledProgram.h"
#include "SessionBus.h"
#include "StatusNotifierHost.h"

#include <optional>
#include <string>

namespace dormix::test {

enum class TrayHost { None, XEmbed, StatusNotifier };

const char* TrayHostName(TrayHost host);

class TrayDesktop {
public:
    // With PanelStart::Later a StatusNotifierItem desktop has its bus but no
    // panel until StartPanel.
    explicit TrayDesktop(TrayHost host, PanelStart panel = PanelStart::Now);

    InstalledProgram& Program() { return program_; }
    const InstalledProgram& Program() const { return program_; }
    // The desktop's private session bus, the program's too.
    const SessionBus& Bus() const { return sni_ ? sni_->Bus() : *bus_; }
    // The StatusNotifierItem host; only on such a desktop.
    const StatusNotifierHost& Sni() const { return *sni_; }
    void StartPanel() { sni_->StartPanel(); }
    // The program's item on the StatusNotifierItem host; throws
    // std::runtime_error when none registers in time.
    StatusNotifierItem Item() const;
    // The icon is there: embedded in trayer, or registered with the panel.
    bool IconShown() const;

    // The host's primary click on the icon: a left double-click on an XEmbed
    // icon, the host's Activate on a StatusNotifierItem.
    void PrimaryClick() const;
    // "Restore", "Options" or "Exit" through the host's own menu. False when
    // the host has no such entry.
    bool HostMenu(const std::string& item) const;
    // Hidden to the tray: the main window unmapped, nothing of the program
    // mapped but its icon (which a StatusNotifierItem host draws itself).
    bool HiddenToTray(unsigned long window) const;

private:
    TrayHost host_;
    InstalledProgram program_;
    std::optional<SessionBus> bus_;
    std::optional<StatusNotifierHost> sni_;
};

} // namespace dormix::test
