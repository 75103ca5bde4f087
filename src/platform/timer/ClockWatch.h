// TClockWatch: tells when the local wall clock stops matching what the timers
// were armed for, as it happens.
//
// - ClockStepped: the wall clock was set (a step by hand or by time
//   synchronisation, or a resume). A CLOCK_REALTIME timerfd armed far ahead
//   with TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET is cancelled by the
//   kernel on any such step; the watch then arms it again.
// - ZoneChanged: the local time-zone file (/etc/localtime) was rewritten or
//   replaced, or the link to it changed. Told once the writing is done (close
//   after write, rename, new link), after the burst of events settles.
//
// Both arrive through the thread's event loop.
#pragma once

#include <QObject>

#include <string>

class QSocketNotifier;
class QTimer;

class TClockWatch : public QObject {
    Q_OBJECT

public:
    // The default zone file is the one the C library reads when TZ is unset.
    explicit TClockWatch(QObject* owner, std::string zoneFile = "/etc/localtime");
    ~TClockWatch() override;

    // The descriptors, for a look at their state under /proc/self/fdinfo.
    int StepDescriptor() const { return stepFd_; }
    int ZoneDescriptor() const { return zoneFd_; }

signals:
    void ClockStepped();
    void ZoneChanged();

private:
    void ArmStep();
    void StepReady();
    void WatchZoneFile();
    void ZoneReady();

    std::string zoneFile_;
    std::string zoneDir_;
    std::string zoneName_;
    int stepFd_ = -1;
    int zoneFd_ = -1;
    int dirWatch_ = -1;
    int fileWatch_ = -1;
    QSocketNotifier* stepNotifier_ = nullptr; // child of this
    QSocketNotifier* zoneNotifier_ = nullptr; // child of this
    QTimer* zoneSettle_ = nullptr;            // child of this
};
