// Where the main window goes on the screens there are now, for the placement
// the settings file kept.
#pragma once

#include "SettingsFile.h"

#include <QRect>

// The stored placement when it fits a screen (no larger than the screen, with
// its centre on it) or lies on the screens together. Otherwise the window goes
// onto the screen nearest its centre, no larger than the screen's free area and
// wholly inside it.
QRect PlacementOnScreen(const dormix::WindowPlacement& p);
