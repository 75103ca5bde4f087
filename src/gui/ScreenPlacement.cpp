#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

using TPlacement = dormix::WindowPlacement;

std::int64_t Clamp(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::max(low, std::min(value, high));
}

// How far a point lies from a screen (0 on it), squared; in floating point,
// since the distance of a stored point can be near 2^32 and its square
// overflows 64 bits.
double Distance2(const QRect& screen, std::int64_t x, std::int64_t y) {
    const auto dx =
        static_cast<double>(std::max<std::int64_t>({screen.left() - x, 0, x - screen.right()}));
    const auto dy =
        static_cast<double>(std::max<std::int64_t>({screen.top() - y, 0, y - screen.bottom()}));
    return dx * dx + dy * dy;
}

// The placement lies wholly on the screens together (a window spread over two
// monitors side by side, say).
bool OnScreensTogether(const TPlacement& p) {
    constexpr std::int64_t kLow = INT_MIN / 2, kHigh = INT_MAX / 2;
    if (p.Left < kLow || p.Top < kLow || p.Width < 1 || p.Height < 1 || p.Left + p.Width > kHigh ||
        p.Top + p.Height > kHigh)
        return false;
    QRegion screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens += screen->geometry();
    const QRect rect(static_cast<int>(p.Left), static_cast<int>(p.Top), static_cast<int>(p.Width),
                     static_cast<int>(p.Height));
    return QRegion(rect).subtracted(screens).isEmpty();
}

} // namespace

QRect PlacementOnScreen(const TPlacement& p) {
    if (OnScreensTogether(p))
        return QRect(static_cast<int>(p.Left), static_cast<int>(p.Top), static_cast<int>(p.Width),
                     static_cast<int>(p.Height));
    const std::int64_t cx = p.Left + p.Width / 2;
    const std::int64_t cy = p.Top + p.Height / 2;
    const QScreen* nearest = nullptr;
    double best = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        if (p.Width <= area.width() && p.Height <= area.height() && area.contains(cx, cy))
            return QRect(static_cast<int>(p.Left), static_cast<int>(p.Top),
                         static_cast<int>(p.Width), static_cast<int>(p.Height));
        const double d = Distance2(area, cx, cy);
        if (nearest == nullptr || d < best) {
            nearest = screen;
            best = d;
        }
    }
    if (nearest == nullptr) // no screen to measure against
        return QRect(static_cast<int>(p.Left), static_cast<int>(p.Top), static_cast<int>(p.Width),
                     static_cast<int>(p.Height));
    const QRect area = nearest->availableGeometry();
    const std::int64_t width = Clamp(p.Width, 1, area.width());
    const std::int64_t height = Clamp(p.Height, 1, area.height());
    const std::int64_t left = Clamp(p.Left, area.left(), area.left() + area.width() - width);
    const std::int64_t top = Clamp(p.Top, area.top(), area.top() + area.height() - height);
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                 static_cast<int>(height));
}

void TFramePlacement::Apply(const dormix::WindowPlacement& stored) {
    // Applied in the order the file keeps them: top, left, height, width.
    const QRect frame = PlacementOnScreen(stored);
    window_.move(window_.frameGeometry().left(), frame.top());
    window_.move(frame.left(), window_.frameGeometry().top());
    const QSize border = window_.frameGeometry().size() - window_.size();
    window_.resize(window_.width(), frame.height() - border.height());
    window_.resize(frame.width() - border.width(), window_.height());
    pending_ = window_.frameGeometry().size();
    if (stored.Maximized)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

dormix::WindowPlacement TFramePlacement::Current(bool minimized) const {
    const QRect frame = window_.frameGeometry();
    return {frame.top(),   frame.left(),          frame.height(),
            frame.width(), window_.isMaximized(), minimized};
}

void TFramePlacement::Seen(QEvent::Type type) {
    // Some platforms frame the window as it is shown, others once it is
    // mapped, before its first paint; after that the size is the user's.
    // (The type first: the window hears of its children being added while
    // its members, this among them, are still being made.)
    if ((type != QEvent::Show && type != QEvent::Paint) || !pending_)
        return;
    ApplyPendingSize();
    if (type == QEvent::Paint)
        pending_.reset();
}

void TFramePlacement::ApplyPendingSize() {
    // The frame is known only once the platform has framed the window, after
    // the size was set from the settings file: without this, every run would
    // grow the window by its frame.
    const QSize frame = window_.frameGeometry().size() - window_.size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    const QSize outer = *pending_;
    pending_.reset();
    if ((window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0)
        window_.resize(outer - frame);
}
