// The notification areas as TTrayHostWatch follows them on a real desktop:
// an XEmbed tray (trayer) that comes and goes on a private X display, and
// xfce4-panel's StatusNotifierItem host on a private session bus. Each test
// runs in a process of its own (the session bus is chosen once per process).
#include "TrayHost.h"
#include "StatusNotifierHost.h"
#include "XDisplay.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace dormix::test {
namespace {

constexpr int kWaitMs = 15000;

TEST(TrayHosts, AnXEmbedTrayIsToldAsItComesAndGoes) {
    XDisplay x;
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    // No session bus: only the X display counts here.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    TTrayHostWatch watch;
    QSignalSpy changed(&watch, &TTrayHosts::Changed);
    EXPECT_FALSE(watch.XEmbedTray());
    EXPECT_FALSE(watch.Any());

    const pid_t trayer = x.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                  "pixel", "--width", "120", "--height", "28"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.XEmbedTray(); }, kWaitMs))
        << "the tray's coming was not told";
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(watch.StatusNotifierHost());

    x.Stop(trayer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watch.XEmbedTray(); }, kWaitMs))
        << "the tray's end was not told";
    EXPECT_GE(changed.count(), 2);
}

TEST(TrayHosts, AStatusNotifierHostIsToldOnceThePanelComes) {
    XDisplay x({.windowManager = true});
    StatusNotifierHost panel(x.Display(), PanelStart::Later);
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", panel.Bus().Address().c_str(), 1);
    TTrayHostWatch watch;
    QSignalSpy changed(&watch, &TTrayHosts::Changed);
    EXPECT_FALSE(watch.StatusNotifierWatcher());
    EXPECT_FALSE(watch.StatusNotifierHost());

    panel.StartPanel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.StatusNotifierHost(); }, kWaitMs))
        << "the panel's host was not told";
    EXPECT_TRUE(watch.StatusNotifierWatcher());
    EXPECT_GE(changed.count(), 1);
}

} // namespace
} // namespace dormix::test
