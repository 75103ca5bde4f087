// Placement from the settings file against the screen (the offscreen
// platform has one): kept as stored when it fits, otherwise brought onto the
// screen at a size that fits it, and written back as shown.
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace dormix;
using namespace dormix::test;

namespace {

struct PlacementCase {
    const char* what;
    std::string left, top, width, height;
    // Expected frame; computed from the screen's free area when not kept.
    bool kept = false;
};

std::string SettingsText(const PlacementCase& c) {
    return "[Form]\nTop=" + c.top + "\nLeft=" + c.left + "\nHeight=" + c.height +
           "\nWidth=" + c.width + "\n";
}

// Where a placement that does not fit belongs: the stored size cut to the
// free area, the position moved just far enough to bring it all inside.
QRect BroughtOnto(const QRect& area, long long left, long long top, long long width,
                  long long height) {
    const long long w = std::clamp<long long>(width, 1, area.width());
    const long long h = std::clamp<long long>(height, 1, area.height());
    const long long x = std::clamp<long long>(left, area.left(), area.left() + area.width() - w);
    const long long y = std::clamp<long long>(top, area.top(), area.top() + area.height() - h);
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                 static_cast<int>(h));
}

} // namespace

TEST(MainWindowPlacement, KeptWhenItFitsTheScreenOtherwiseBroughtOntoIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(area.width(), 300);
    const std::string big = "2147483647";
    const std::string small = "-2147483648";
    const std::string far = std::to_string(area.right() + 5000);
    const PlacementCase cases[] = {
        {.what = "inside",
         .left = "10",
         .top = "20",
         .width = "300",
         .height = "200",
         .kept = true},
        {.what = "a little over the top edge",
         .left = "7",
         .top = "-3",
         .width = "300",
         .height = "200",
         .kept = true},
        {.what = "largest size", .left = "100", .top = "100", .width = big, .height = big},
        {.what = "largest position", .left = big, .top = big, .width = "300", .height = "200"},
        {.what = "smallest position", .left = small, .top = small, .width = "300", .height = "200"},
        {.what = "far to the right", .left = far, .top = "50", .width = "300", .height = "200"},
        {.what = "everything largest", .left = big, .top = big, .width = big, .height = big},
        {.what = "wider than the screen",
         .left = "0",
         .top = "0",
         .width = std::to_string(area.width() + 1),
         .height = "200"},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir.SettingsFile(), SettingsText(c));
        const QRect expected = c.kept ? QRect(std::stoi(c.left), std::stoi(c.top),
                                              std::stoi(c.width), std::stoi(c.height))
                                      : BroughtOnto(area, std::stoll(c.left), std::stoll(c.top),
                                                    std::stoll(c.width), std::stoll(c.height));
        QRect shown;
        {
            TForm1 form(nullptr, dir.Path());
            form.show();
            shown = form.frameGeometry();
            EXPECT_EQ(shown, expected);
            if (!c.kept) {
                EXPECT_TRUE(area.contains(shown)) << "not on the screen";
            }
            ASSERT_TRUE(form.close());
        }
        // The close writes the placement the window had.
        EXPECT_EQ(WrittenPlacement(dir.SettingsFile()), shown);
    }
}
