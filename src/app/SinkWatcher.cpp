#include "SinkWatcher.h"

#include <QSocketNotifier>

#include <algorithm>

namespace dormix {

namespace {

bool SameWaits(const std::vector<SinkWatchNews::Wait>& a,
               const std::vector<SinkWatchNews::Wait>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Fd == y.Fd && x.Read == y.Read && x.Write == y.Write;
    });
}

} // namespace

SinkWatcher::SinkWatcher(QObject* parent) : QObject(parent), watch_(OpenSinkWatch()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SinkWatcher::Dispatch);
    // The first connection is tried from the event loop, once the owner has
    // connected to the signals.
    if (watch_)
        timer_.start(0);
}

SinkWatcher::~SinkWatcher() = default;

void SinkWatcher::PutBack(const WaveOutDeviceState& before, std::uint32_t forced) {
    if (!watch_) {
        emit Answered(before.Sink, PutBackOutcome::Failed);
        return;
    }
    PutBackOnWatch(*watch_, before, forced);
    // Its request goes out, or its answer comes, with the next dispatch.
    timer_.start(0);
}

void SinkWatcher::Dispatch() {
    const SinkWatchNews news = DispatchSinkWatch(*watch_);
    WaitFor(news);
    // Told last: a slot may ask for more (PutBack) or end the watcher. The
    // answers first: one that failed with the old connection is asked again
    // on the new one.
    for (const auto& [sink, outcome] : news.Answers)
        emit Answered(sink, outcome);
    if (news.Connected)
        emit Connected();
    for (const std::string& sink : news.Appeared)
        emit Appeared(sink);
    for (const std::string& sink : news.Changed)
        emit Changed(sink);
}

void SinkWatcher::Ready() {
    // Dispatched from the timer, where the notifiers may be replaced; quiet
    // meanwhile, as they would tell again and again until then.
    for (const auto& notifier : notifiers_)
        notifier->setEnabled(false);
    timer_.start(0);
}

void SinkWatcher::WaitFor(const SinkWatchNews& news) {
    if (news.TimeoutMs >= 0)
        timer_.start(news.TimeoutMs);
    else
        timer_.stop();
    if (SameWaits(news.Waits, waits_)) {
        for (const auto& notifier : notifiers_)
            notifier->setEnabled(true);
        return;
    }
    waits_ = news.Waits;
    notifiers_.clear();
    for (const SinkWatchNews::Wait& wait : waits_) {
        for (const auto& [wanted, type] : {std::pair{wait.Read, QSocketNotifier::Read},
                                           std::pair{wait.Write, QSocketNotifier::Write}}) {
            if (!wanted)
                continue;
            auto& notifier =
                notifiers_.emplace_back(std::make_unique<QSocketNotifier>(wait.Fd, type));
            connect(notifier.get(), &QSocketNotifier::activated, this, &SinkWatcher::Ready);
        }
    }
}

} // namespace dormix
