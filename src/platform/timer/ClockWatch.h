// TClockWatch: tells when the local wall clock stops matching what the timers
// were armed for, as it happens.
//
// - ClockStepped: the wall clock was set by a second or more against the
//   boot clock (a step by hand or by time synchronisation). A CLOCK_REALTIME
//   timerfd armed far ahead with TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET
//   is cancelled by the kernel on any step, and on waking from a suspend; the
//   watch then arms it again and compares the wall clock with the boot clock
//   (which both count a suspend) against the previous cancellation. Smaller
//   steps are not told: some machines' time synchronisation steps the clock
//   by fractions of a millisecond many times a second, and the alarms count
//   whole seconds.
// - ZoneChanged: the local time-zone file (/etc/localtime) was rewritten or
//   replaced, or the link to it changed. Told once the writing is done (close
//   after write, rename, new link), after the burst of events settles. Only
//   the entry, the file it leads to and (while the entry is missing) the
//   folder's new entries are watched: other files written in the folder do not
//   wake the program.
//
// Both arrive through the thread's event loop.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

// Where the watch learns of steps of the wall clock. The kernel's by default:
// a CLOCK_REALTIME timerfd armed far ahead, which the kernel cancels when the
// clock is set, and the wall and boot clocks read side by side.
class IClockStepSource {
public:
    enum class Event { None, Set, Expired };
    virtual ~IClockStepSource() = default;
    // Readable when there is an event to read; -1 when there is none.
    virtual int Descriptor() const = 0;
    // Arms the source afresh, which also clears the event read.
    virtual void Arm() = 0;
    virtual Event Read() = 0;
    // The wall clock less the boot clock: changed by steps of the wall clock
    // only, as both count a suspend.
    virtual long long WallAgainstBootMs() const = 0;
};

class TClockWatch : public QObject {
    Q_OBJECT

public:
    // The default zone file is the one the C library reads when TZ is unset;
    // without a step source, the kernel's.
    explicit TClockWatch(QObject* owner, std::string zoneFile = "/etc/localtime",
                         std::unique_ptr<IClockStepSource> steps = nullptr);
    ~TClockWatch() override;

    // The descriptors, for a look at their state under /proc/self/fdinfo.
    int StepDescriptor() const { return steps_->Descriptor(); }
    int ZoneDescriptor() const { return zoneFd_; }

    // Steps smaller than this are not told.
    static constexpr long long kMinStepMs = 1000;

signals:
    void ClockStepped();
    void ZoneChanged();

private:
    void StepReady();
    void WatchZoneFile();
    void ZoneReady();

    std::string zoneFile_;
    std::string zoneDir_;
    std::string zoneName_;
    std::unique_ptr<IClockStepSource> steps_;
    long long wallAgainstBootMs_ = 0; // at the previous cancellation, or the start
    int zoneFd_ = -1;
    int dirWatch_ = -1;                       // only while the entry is missing
    int entryWatch_ = -1;                     // the entry itself, a link not followed
    int fileWatch_ = -1;                      // the file the entry leads to
    QSocketNotifier* stepNotifier_ = nullptr; // child of this
    QSocketNotifier* zoneNotifier_ = nullptr; // child of this
    QTimer* zoneSettle_ = nullptr;            // child of this
};
