// The alarm book: the alarms in row order, their next due times, the
// scheduler with its playback timer, and the alarm file (Dormis.ini).
//
// Every change to the list reaches the file within a second: the first change
// is written at once, changes within a second of a write are gathered into one
// write when that second ends. A write that fails is tried again 1 s, 2 s,
// 4 s ... (at most a minute) apart until it succeeds, and at every change; the
// failure is told (WriteFailed) until a write succeeds (WriteSucceeded).
//
// A file that was there but could not be read at start is never written over:
// at each write it is read first, and once it can be, its alarms come first
// and those added since start follow them, in that order; then it is written.
//
// Windows show the list: they hear of every change to a row or to the list.
#pragma once

#include "Alarms.h"
#include "Scheduler.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

class QTimer;
class TTimer;

namespace dormix {

class AlarmBook : public QObject, private IPlaybackTimer, private IAlarmRows {
    Q_OBJECT

public:
    // Gathers the changes of this long into one write.
    static constexpr std::chrono::milliseconds kGather{1000};
    // A failed write is tried again after this long, doubled each time up to
    // kLongestRetry.
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLongestRetry{60000};
    // The pause after the one given.
    static std::chrono::milliseconds NextRetry(std::chrono::milliseconds pause);

    // The file "Dormis.ini" in `directory` (no trailing "/"). Nothing is read
    // and nothing armed yet: the playback timer waits for its first tick
    // (TAlarmScheduler::kFirstTickMs).
    explicit AlarmBook(const std::string& directory, QObject* parent = nullptr);
    ~AlarmBook() override;

    const std::string& Path() const { return path_; }
    TAlarmList& Alarms() { return alarms_; }
    const TAlarmList& Alarms() const { return alarms_; }
    int Count() const { return static_cast<int>(alarms_.size()); }
    // The row of that alarm, -1 when it is not in the book.
    int IndexOf(const TAlarm* alarm) const;

    // The scheduler and the timer it arms ("TimerPlayback").
    TAlarmScheduler& Scheduler() { return *scheduler_; }
    TTimer& PlaybackTimer() { return *timer_; }
    // How a due alarm is played (the scheduler's PlayAlarm): it must return
    // at once or when the sound has ended, and must not change the list.
    void SetPlayer(PlayAlarmFunc player) { player_ = std::move(player); }

    // Reads the file; the book must be empty. Arms nothing.
    void Load();
    // Writes every alarm now (the close, the session's save); throws
    // dormix::Exception("Unable to write to <path>") when it cannot. Whatever
    // a change left unwritten is written with it.
    void Save();

    // The list commands. Each takes effect at once, arms the timer again and
    // is written as a change.
    void Insert(int index, std::unique_ptr<TAlarm> alarm);
    void Remove(int index);
    void SetAlarmEnabled(int index, bool enabled);
    // The alarm at `index` was edited in place.
    void Edited(int index);
    // Selects the next alarm and arms for it, then writes as a change.
    void Changed();
    // The list changed and is armed already: written as a change.
    void NoteChange();
    // Every alarm goes (the close), the timer off, nothing more written.
    void Clear();

    // "Unable to write to <path>" while the last write failed, else empty.
    const QString& WriteFailure() const { return failure_; }
    // The gathering timer ("writeTimer") and the retry timer ("retryTimer").
    const QTimer& GatherTimer() const { return *gather_; }
    const QTimer& RetryTimer() const { return *retry_; }

signals:
    // Row i shows something else now (its text or its check mark).
    void RowChanged(int index);
    // A row was put in at index, or taken out from it.
    void RowInserted(int index);
    void RowRemoved(int index);
    // The whole list changed (read, merged with the file, cleared).
    void ListChanged();
    // The playback timer was armed again or switched off.
    void Armed();
    // A write failed, with why; a later write succeeded.
    void WriteFailed(const QString& text);
    void WriteSucceeded();
    // An alarm is about to leave the book (deleted, or the close).
    void AlarmRemoving(const dormix::TAlarm* alarm);

private:
    // IPlaybackTimer and IAlarmRows, for the scheduler.
    int Interval() const override;
    void SetInterval(int ms) override;
    bool Enabled() const override;
    void SetEnabled(bool on) override;
    void SetRowText(int index, const std::string& text) override;
    void SetRowChecked(int index, bool checked) override;

    void WriteAtChange();
    void TryWrite();
    // A file unread at start that can be read now: its alarms go first.
    void MergeUnread();
    void SetFailure(const QString& text);

    std::string path_;
    TAlarmList alarms_;
    TTimer* timer_;
    QTimer* gather_;
    QTimer* retry_;
    PlayAlarmFunc player_;
    std::unique_ptr<TAlarmScheduler> scheduler_;
    std::chrono::milliseconds nextRetry_ = kFirstRetry;
    QString failure_;
    bool pending_ = false;
    bool unread_ = false;
    bool cleared_ = false;
};

} // namespace dormix
