// The status bar: the date and the time in the user's locale, panel widths
// from the texts, and the hint of the control under the pointer.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace dormix;
using namespace dormix::test;

namespace {

// A fixed evening instant whose day (4) and month (3) differ, so each locale's order of day and
// month shows in the expected texts, and whose hour (21) shows whether the locale uses a 24-hour
// or a 12-hour clock.
const TDateTime kEvening = EncodeDateTime(2024, 3, 4, 21, 5, 7);

} // namespace

TEST(StatusBar, DateAndTimeInTheLocaleWithWidthsFromTheTexts) {
    struct Case {
        const char* locale;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "04/03/24", "21:05:07"},
        {"de_DE.UTF-8", "04.03.2024", "21:05:07"},
        {"en_US.UTF-8", "03/04/2024", "09:05:07 PM"},
    };
    // Each locale gets its own clock, directory and form, so nothing one case sets up carries over
    // to the next; the ASSERT on a missing locale ends the whole test, not just this case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ProcessLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << c.locale << " is not installed";
        FixedClock clock(kEvening);
        TempDir dir;
        auto form = ShowForm(dir);
        ASSERT_TRUE(form);
        TStatusBar* bar = form->StatusBar1;
        // Panel 1 shows the date and panel 2 the time.
        EXPECT_EQ(bar->PanelText(1), c.date);
        EXPECT_EQ(bar->PanelText(2), c.time);
        EXPECT_EQ(bar->PanelText(0), "Hints");

        // Widths follow the texts at every resize of the bar, one narrower
        // than the two panels need included.
        for (const int width : {500, 640, 120, 30}) {
            SCOPED_TRACE(width);
            bar->resize(width, bar->height());
            ASSERT_EQ(bar->width(), width);
            // The date and time panels are each expected to be their text's advance in the bar's
            // own font plus 20 pixels, and the hint panel takes what is left: with a 70-pixel date
            // and a 60-pixel time at width 500, that is 90 and 80, leaving 330 for panel 0.
            const int dateWidth = bar->fontMetrics().horizontalAdvance(c.date) + 20;
            const int timeWidth = bar->fontMetrics().horizontalAdvance(c.time) + 20;
            EXPECT_EQ(bar->PanelWidth(1), dateWidth);
            EXPECT_EQ(bar->PanelWidth(2), timeWidth);
            // The same sum holds at every width, including shrinking from 640 to 120, so the
            // widths are worked out again at each resize rather than only grown.
            EXPECT_EQ(bar->PanelWidth(0), width - dateWidth - timeWidth);
        }
        // After the loop the bar is 30 pixels wide, narrower than the two fixed panels together,
        // so panel 0's width is left negative rather than clamped at zero.
        EXPECT_LT(bar->PanelWidth(0), 0);
    }
}

TEST(StatusBar, TheClockChangesTextsButNeverWidths) {
    ProcessLocale locale("en_GB.UTF-8");
    ASSERT_TRUE(locale.Ok());
    FixedClock clock(kEvening);
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    TStatusBar* bar = form->StatusBar1;
    // Widths as set by the form's first layout, before the clock or the locale change.
    const int widths[] = {bar->PanelWidth(0), bar->PanelWidth(1), bar->PanelWidth(2)};
    // A text that grows keeps the old width until the next resize.
    clock.Value = EncodeDateTime(2024, 12, 31, 23, 59, 59);
    // Only the time category is switched, and to a locale with longer texts; the expected texts
    // below show the next update formats with it.
    setlocale(LC_TIME, "en_US.UTF-8");
    // The timer's handler is called directly, so the test does not wait for a real tick.
    form->UpdateTimerTimer();
    EXPECT_EQ(bar->PanelText(1), "12/31/2024");
    EXPECT_EQ(bar->PanelText(2), "11:59:59 PM");
    // The new, longer texts leave every width as it was, because widths are worked out only when
    // the bar is resized.
    EXPECT_EQ(bar->PanelWidth(0), widths[0]);
    EXPECT_EQ(bar->PanelWidth(1), widths[1]);
    EXPECT_EQ(bar->PanelWidth(2), widths[2]);
}

TEST(StatusBar, HintOfTheControlUnderThePointerOrTheNearestEnclosingOne) {
    TempDir dir;
    auto form = ShowForm(dir);
    ASSERT_TRUE(form);
    struct Case {
        const char* what;
        QWidget* widget;
        QPoint pos;
        const char* hint;
    };
    // Positions handed to MoveOver: the points named centre are used for whole controls, and (1,1)
    // is a point just inside a frame's edge, outside the picture it holds.
    const QPoint centre(-1, -1);
    const QPoint frameEdge(1, 1);
    // The toolbar, the logo and every frame edge give the program's general hint; each picture
    // gives its own; the list gives its usage hint; the status bar leaves the hint empty. The last
    // two cases go back to earlier controls to show the hint is replaced each time, not kept.
    const Case cases[] = {
        {"toolbar", form->Panel1, QPoint(150, 20), "Dormix by Tarnby."},
        {"logo", form->Image1, centre, "Dormix by Tarnby."},
        {"Options frame", form->Panel2, frameEdge, "Dormix by Tarnby."},
        {"Options picture", form->Image3, centre, "Options"},
        {"About frame", form->Panel3, frameEdge, "Dormix by Tarnby."},
        {"About picture", form->Image2, centre, "About"},
        {"Help frame", form->Panel4, frameEdge, "Dormix by Tarnby."},
        {"Help picture", form->Image4, centre, "Help"},
        {"alarm list", form->clbAlarms->viewport(), centre,
         "Right-click for options, Double Click to edit an alarm"},
        {"status bar", form->StatusBar1, centre, ""},
        {"back on the list", form->clbAlarms->viewport(), QPoint(5, 5),
         "Right-click for options, Double Click to edit an alarm"},
        {"back on the toolbar", form->Panel1, QPoint(200, 10), "Dormix by Tarnby."},
    };
    // All cases run in order on one form, so each starts from the hint the previous one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveOver(c.widget, c.pos);
        EXPECT_EQ(form->StatusBar1->PanelText(0), c.hint);
    }
}
