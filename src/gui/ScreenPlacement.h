// Where the main window goes on the screens there are now, for the placement
// the settings file kept.
#pragma once

#include "SettingsFile.h"

#include <QEvent>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

// The stored placement when it fits a screen (no larger than the screen, with
// its centre on it) or lies on the screens together. Otherwise the window goes
// onto the screen nearest its centre, no larger than the screen's free area and
// wholly inside it.
QRect PlacementOnScreen(const dormix::WindowPlacement& p);

// Places a window by its outer frame, as the settings file keeps it: the
// position is that of the frame, the size is set without it once the window
// manager's frame is known.
class TFramePlacement {
public:
    explicit TFramePlacement(QWidget& window) : window_(window) {}
    // The stored placement, brought onto the screens, maximized as stored.
    void Apply(const dormix::WindowPlacement& stored);
    // The placement now, by the frame.
    dormix::WindowPlacement Current(bool minimized) const;
    // The window's event: once framed (as it is shown, or before its first
    // paint), the stored outer size is applied again with the frame taken off.
    void Seen(QEvent::Type type);

private:
    void ApplyPendingSize();

    QWidget& window_;
    std::optional<QSize> pending_;
};
