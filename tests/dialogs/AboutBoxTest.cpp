// The about box in an executable that carries the program's version data,
// and its texts on its white background under a dark colour scheme.
#include "About.h"
#include "DialogTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct Texts {
    QString Caption, Name, Version, Description, Copyright;
    QRect NameRect, VersionRect, CopyrightRect;
    bool operator==(const Texts&) const = default;
};

Texts ShowAndRead(TfAbout& about) {
    Texts t;
    const int result = dormix::test::ExecWith(about, [&] {
        t = {about.windowTitle(),
             about.lblProductName->text(),
             about.lblProductVersion->text(),
             about.lblFileDescription->text(),
             about.lblCopyright->text(),
             about.lblProductName->geometry(),
             about.lblProductVersion->geometry(),
             about.lblCopyright->geometry()};
        about.btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    return t;
}

} // namespace

TEST(AboutBox, ShowsTheProgramsVersionData) {
    TfAbout about;
    const Texts t = ShowAndRead(about);
    EXPECT_EQ(t.Caption, "About Dormix");
    EXPECT_EQ(t.Name, "Dormix");
    // The file version (1.1.0.0), not the product version (1.0.0.0).
    EXPECT_EQ(t.Version, "Version 1.1.0.0");
    EXPECT_EQ(t.Description, "The Alarm Scheduler");
    EXPECT_TRUE(t.Copyright.startsWith("Copyright")) << t.Copyright.toStdString();
    // Showing again shows the same.
    EXPECT_EQ(ShowAndRead(about), t);
    // A show reads the box's reader as it is, without reading the version
    // data again.
    about.ExeVersion->FileVersion = "9.9";
    EXPECT_EQ(ShowAndRead(about).Version, "Version 9.9");
}

TEST(AboutBox, LabelsSizedToTheirTextKeepTheirEdges) {
    TfAbout about;
    const Texts t = ShowAndRead(about);
    struct Row {
        const char* what;
        QLabel* label;
        QRect rect;
        int edge; // right edge for right-aligned labels, left edge otherwise
        bool right;
    };
    const std::vector<Row> rows = {
        {"name", about.lblProductName, t.NameRect, 225, true},
        {"version", about.lblProductVersion, t.VersionRect, 222, true},
        {"copyright", about.lblCopyright, t.CopyrightRect, 8, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.rect.width(), r.label->sizeHint().width());
        EXPECT_GT(r.rect.width(), 0);
        EXPECT_EQ(r.right ? r.rect.right() + 1 : r.rect.left(), r.edge);
    }
    // The description keeps its fixed, word-wrapping area.
    EXPECT_EQ(about.lblFileDescription->size(), QSize(209, 25));
}

TEST(AboutBox, ALongDescriptionWrapsInsideItsFixedArea) {
    TfAbout about;
    about.ExeVersion->FileDescription =
        "A very long description of the program that cannot fit on one line of the box";
    const Texts t = ShowAndRead(about);
    EXPECT_EQ(t.Description.toStdString(), about.ExeVersion->FileDescription);
    EXPECT_EQ(about.lblFileDescription->size(), QSize(209, 25));
    EXPECT_TRUE(about.lblFileDescription->wordWrap());
    EXPECT_GT(about.lblFileDescription->heightForWidth(209), 25);
}

TEST(AboutBox, EmptyNameGivesTheBareCaption) {
    TfAbout about;
    about.ExeVersion->ProductName.clear();
    const Texts t = ShowAndRead(about);
    EXPECT_EQ(t.Caption, "About ");
    EXPECT_EQ(t.Name, "");
}

TEST(AboutBox, EnterClosesEscapeDoesNotAndItIsCentred) {
    TfAbout about;
    bool openAfterEscape = false;
    QPoint centre, screenCentre;
    const int result = dormix::test::ExecWith(about, [&] {
        centre = about.geometry().center();
        screenCentre = about.screen()->availableGeometry().center();
        QTest::keyClick(&about, Qt::Key_Escape);
        openAfterEscape = about.isVisible();
        QTest::keyClick(about.btnOK, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_LE((centre - screenCentre).manhattanLength(), 40);
}

namespace {

// WCAG's contrast ratio of two colours: 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast of any drawn pixel against the background: the text's
// own colour where its strokes are solid.
double DrawnContrast(const QImage& image, const QColor& background) {
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), background));
    return best;
}

// A dark colour scheme as a desktop sets it, for the life of the object.
class DarkScheme {
public:
    DarkScheme() : saved_(QApplication::palette()) {
        QPalette dark;
        for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)},
                                           {QPalette::WindowText, QColor(230, 230, 230)},
                                           {QPalette::Base, QColor(30, 30, 30)},
                                           {QPalette::Text, QColor(230, 230, 230)},
                                           {QPalette::Button, QColor(60, 60, 60)},
                                           {QPalette::ButtonText, QColor(230, 230, 230)}})
            dark.setColor(role, colour);
        QApplication::setPalette(dark);
    }
    ~DarkScheme() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

} // namespace

TEST(AboutBox, ItsTextStaysReadableOnItsWhiteBackgroundUnderADarkScheme) {
    constexpr double kReadable = 4.5; // WCAG AA for normal text
    DarkScheme dark;
    TfAbout about;
    QColor background;
    std::vector<std::pair<QString, double>> colourContrast, drawnContrast;
    double buttonContrast = 0;
    dormix::test::ExecWith(about, [&] {
        background = about.palette().color(QPalette::Window);
        for (QLabel* label : {about.lblProductName, about.lblProductVersion,
                              about.lblFileDescription, about.lblCopyright}) {
            const QColor text = label->palette().color(label->foregroundRole());
            colourContrast.emplace_back(label->objectName(), Contrast(text, background));
            // Drawn by the box, on its own background.
            drawnContrast.emplace_back(
                label->objectName(),
                DrawnContrast(about.grab(label->geometry()).toImage(), background));
        }
        // The OK button keeps the scheme's own button colours.
        const QPalette button = about.btnOK->palette();
        buttonContrast =
            Contrast(button.color(QPalette::ButtonText), button.color(QPalette::Button));
        about.btnOK->click();
    });
    EXPECT_EQ(background, QColor(Qt::white));
    for (const auto& [name, contrast] : colourContrast)
        EXPECT_GE(contrast, kReadable) << name.toStdString() << ": text colour on the box";
    for (const auto& [name, contrast] : drawnContrast)
        EXPECT_GE(contrast, kReadable) << name.toStdString() << ": text as drawn";
    EXPECT_GE(buttonContrast, kReadable);
}
