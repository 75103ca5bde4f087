// The sound server watched from the interface thread's event loop: the wave
// layer's sink watch (WaveOut.h) driven by socket notifiers and a timer, so
// that nothing waits and no thread of its own is needed. It tells when a
// connection to the server is made (the first, or a new one after the server
// went away) and when an output appears, and puts forced devices back.
#pragma once

#include "WaveOut.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace dormix {

class SinkWatcher : public QObject {
    Q_OBJECT

public:
    // Starts watching at once; without the wave layer it tells nothing.
    explicit SinkWatcher(QObject* parent = nullptr);
    ~SinkWatcher() override;

    // Puts a forced device back on the watch's connection (PutBackOnWatch);
    // the answer comes as Answered.
    void PutBack(const WaveOutDeviceState& before, std::uint32_t forced);

signals:
    void Connected();
    void Appeared(const std::string& sink);
    void Changed(const std::string& sink);
    void Answered(const std::string& sink, dormix::PutBackOutcome outcome);

private:
    void Dispatch();
    void Ready();
    void WaitFor(const SinkWatchNews& news);

    SinkWatchPtr watch_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    std::vector<SinkWatchNews::Wait> waits_;
    QTimer timer_;
};

} // namespace dormix
