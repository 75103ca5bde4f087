// Placement on two screens side by side (the offscreen platform configured
// with a 1024x768 screen and a 1024x600 one to its right): a window spread
// over both is kept as stored and written back so; one that leaves the
// screens together is brought onto one of them.
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

using namespace dormix;
using namespace dormix::test;

TEST(TwoScreens, APlacementOverBothScreensIsKeptAndWrittenBack) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const struct {
        const char* what;
        QRect stored;
        bool kept;
    } cases[] = {
        {"over both", {100, 100, 1800, 480}, true},
        {"both screens whole", {0, 0, 2048, 600}, true},
        {"on the right one alone", {1100, 50, 600, 400}, true},
        {"below the lower screen's edge", {100, 100, 1800, 600}, false},
        {"wider than both", {0, 0, 2100, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir.SettingsFile(), "[Form]\nTop=" + std::to_string(c.stored.top()) +
                                           "\nLeft=" + std::to_string(c.stored.left()) +
                                           "\nHeight=" + std::to_string(c.stored.height()) +
                                           "\nWidth=" + std::to_string(c.stored.width()) + "\n");
        QRect shown;
        {
            TForm1 form(nullptr, dir.Path());
            form.show();
            shown = form.frameGeometry();
            if (c.kept) {
                EXPECT_EQ(shown, c.stored);
            } else {
                const QList<QScreen*> screens = QGuiApplication::screens();
                const bool onOne =
                    std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) {
                        return s->availableGeometry().contains(shown);
                    });
                EXPECT_TRUE(onOne) << "not brought onto one screen: " << shown.x() << ","
                                   << shown.y() << " " << shown.width() << "x" << shown.height();
            }
            ASSERT_TRUE(form.close());
        }
        EXPECT_EQ(WrittenPlacement(dir.SettingsFile()), shown);
    }
}
