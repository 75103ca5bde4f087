// The notification areas as TTrayHostWatch follows them on a real desktop:
// an XEmbed tray (trayer) that comes and goes on a private X display, and
// xfce4-panel's StatusNotifierItem host on a private session bus. Each test
// runs in a process of its own (the session bus is chosen once per process).
#include "TrayHost.h"
#include "StatusNotifierHost.h"
#include "TrayChurn.h"
#include "XDisplay.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>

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

TEST(TrayHosts, ATrayWhoseWindowIsGoneWhenLookedAtIsNoTrayAndTheWatchGoesOn) {
    XDisplay x;
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    TTrayHostWatch watch;
    EXPECT_FALSE(watch.XEmbedTray());
    // Many trays that announce themselves and are gone at once: now and then
    // the watch asks for the events of a window that no longer exists.
    const pid_t churn = x.Spawn(XEmbedTrayChurn(5000));
    int status = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !x.Running(churn, &status); }, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the churn did not run";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watch.XEmbedTray(); }, kWaitMs))
        << "a tray that is gone is still counted";
    // A real tray afterwards is still told.
    const pid_t trayer = x.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                  "pixel", "--width", "120", "--height", "28"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.XEmbedTray(); }, kWaitMs))
        << "the tray's coming was not told";
    x.Stop(trayer);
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
