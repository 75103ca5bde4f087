/*
 * Keeps the alarm list, owns the scheduler that arms a boot-clock playback timer, and writes the
 * list to its file. Each list command changes alarms_ and emits its row signal. Changed then has
 * the scheduler select and arm again, and NoteChange marks a write pending. That write happens at
 * once when the gather timer is idle, otherwise at its timeout; a failed write starts the retry
 * timer instead. The scheduler reaches the timer and the rows only through this object's private
 * interfaces, so each arming it does also emits Armed.
 */
#include "AlarmBook.h"

#include "AlarmFile.h"
#include "AppPaths.h"
#include "DateTime.h"
#include "Timer.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <iterator>

namespace dormix {

AlarmBook::AlarmBook(const std::string& directory, QObject* parent)
    : QObject(parent), path_(AlarmFilePath(directory)),
      timer_(new TTimer(this, TimerClock::Boot, TAlarmScheduler::kFirstTickMs, true)),
      gather_(new QTimer(this)), retry_(new QTimer(this)) {
    timer_->setObjectName("TimerPlayback");
    gather_->setObjectName("writeTimer");
    gather_->setSingleShot(true);
    gather_->setInterval(kGather);
    // While a retry waits, its own timeout does the write, so the gather timeout leaves the
    // pending change to it rather than writing early.
    connect(gather_, &QTimer::timeout, this, [this] {
        if (pending_ && !retry_->isActive())
            WriteAtChange();
    });
    retry_->setObjectName("retryTimer");
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] { TryWrite(); });
    IPlaybackTimer& timer = *this;
    IAlarmRows& rows = *this;
    // Before SetPlayer is called, a due alarm plays nothing. scheduler_ is declared after alarms_,
    // so it is destroyed before the list it holds.
    scheduler_ =
        std::make_unique<TAlarmScheduler>(alarms_, timer, rows, [this](const TAlarm& alarm) {
            if (player_)
                player_(alarm);
        });
}

AlarmBook::~AlarmBook() = default;

int AlarmBook::IndexOf(const TAlarm* alarm) const {
    const auto it = std::find_if(alarms_.begin(), alarms_.end(),
                                 [alarm](const auto& a) { return a.get() == alarm; });
    return it == alarms_.end() ? -1 : static_cast<int>(it - alarms_.begin());
}

void AlarmBook::Load() {
    bool readable = true;
    alarms_ = LoadAlarmFile(path_, Now(), &readable);
    // A file that exists but cannot be read sets unread_, so the next write merges it instead of
    // writing over it.
    unread_ = !readable;
    emit ListChanged();
}

void AlarmBook::Save() {
    MergeUnread();
    SaveAlarmFile(path_, alarms_);
    pending_ = false;
    retry_->stop();
    nextRetry_ = kFirstRetry;
}

void AlarmBook::Insert(int index, std::unique_ptr<TAlarm> alarm) {
    alarms_.insert(alarms_.begin() + index, std::move(alarm));
    emit RowInserted(index);
    Changed();
}

void AlarmBook::Remove(int index) {
    // Emitted before the erase, so listeners still get a live pointer; the index is not
    // range-checked.
    emit AlarmRemoving(alarms_[static_cast<std::size_t>(index)].get());
    alarms_.erase(alarms_.begin() + index);
    emit RowRemoved(index);
    Changed();
}

void AlarmBook::SetAlarmEnabled(int index, bool enabled) {
    alarms_[static_cast<std::size_t>(index)]->Enabled = enabled;
    emit RowChanged(index);
    Changed();
}

void AlarmBook::Edited(int index) {
    emit RowChanged(index);
    Changed();
}

void AlarmBook::Changed() {
    scheduler_->SelectNextAlarm();
    scheduler_->ArmPlaybackTimer();
    NoteChange();
}

void AlarmBook::NoteChange() {
    if (cleared_)
        return;
    pending_ = true;
    // An active gather timer means a write happened within kGather; pending_ then waits for its
    // timeout.
    if (!gather_->isActive())
        WriteAtChange();
}

void AlarmBook::Clear() {
    cleared_ = true;
    pending_ = false;
    gather_->stop();
    retry_->stop();
    // No tick may reach the alarms once they are gone.
    timer_->SetEnabled(false);
    scheduler_->NextAlarmIndex = -1;
    emit AlarmRemoving(nullptr);
    alarms_.clear();
    emit ListChanged();
}

void AlarmBook::WriteAtChange() {
    // The gather window opens even when the write fails, so changes during a failure are still
    // gathered.
    gather_->start();
    TryWrite();
}

void AlarmBook::TryWrite() {
    if (!pending_)
        return;
    try {
        Save();
        SetFailure({});
    } catch (const std::exception& e) {
        // Tried again after a while, at the next change and at the close.
        SetFailure(QString::fromLocal8Bit(e.what()));
        retry_->start(nextRetry_);
        // The pauses run 1 s, 2 s, 4 s and so on; Save resets them to kFirstRetry.
        nextRetry_ = NextRetry(nextRetry_);
    }
}

std::chrono::milliseconds AlarmBook::NextRetry(std::chrono::milliseconds pause) {
    // For example, 40 s gives min(80 s, 60 s) = 60 s.
    return std::min(pause * 2, kLongestRetry);
}

void AlarmBook::MergeUnread() {
    if (!unread_)
        return;
    bool readable = false;
    auto found = LoadAlarmFile(path_, Now(), &readable);
    if (!readable)
        return; // the write refuses it, and it is tried again
    unread_ = false;
    // Those added since start keep their objects (snoozes and the armed
    // alarm point at them); the file's go in front.
    alarms_.insert(alarms_.begin(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
    // Inserting at the front shifts every row, so the whole list is announced and the next alarm
    // chosen again by its new index.
    emit ListChanged();
    scheduler_->SelectNextAlarm();
    scheduler_->ArmPlaybackTimer();
}

void AlarmBook::SetFailure(const QString& text) {
    // Repeated failures with the same text emit WriteFailed once, and successes in a row emit
    // WriteSucceeded only after a failure.
    if (text == failure_)
        return;
    failure_ = text;
    if (text.isEmpty())
        emit WriteSucceeded();
    else
        emit WriteFailed(text);
}

int AlarmBook::Interval() const {
    return timer_->Interval();
}

void AlarmBook::SetInterval(int ms) {
    timer_->SetInterval(ms);
    emit Armed();
}

bool AlarmBook::Enabled() const {
    return timer_->Enabled();
}

void AlarmBook::SetEnabled(bool on) {
    timer_->SetEnabled(on);
    emit Armed();
}

void AlarmBook::SetRowText(int index, const std::string&) {
    emit RowChanged(index);
}

void AlarmBook::SetRowChecked(int index, bool) {
    emit RowChanged(index);
}

} // namespace dormix
