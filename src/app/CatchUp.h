// Catching up at start with what fell due while the program was not running
// (the machine off, the person logged out, the program closed): every
// occurrence of an enabled alarm after the moment the last run had dealt with
// the alarms up to, and up to this start, rings at the first tick when it is
// late by at most the late allowance (oldest first), and is told as missed
// when it is later (each alarm once). A snooze still pending at the last close rings at its
// moment, or, when that has passed, as such a late alarm.
//
// For the next start it keeps that moment and the pending snoozes in the
// settings file ([State]): at each tick, at each change of the snoozes and
// whenever the settings are written, the close among them. A file without
// the moment (from before) makes nothing late.
#pragma once

#include "Alarms.h"
#include "SettingsFile.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dormix {

class AlarmBook;
class RingingController;

class CatchUp : public QObject {
    Q_OBJECT

public:
    // Made before anything else hears the book's playback timer, so that what
    // is caught up rings before what the first tick itself brings.
    // `lateMinutes` gives the late allowance as the options say it now.
    CatchUp(AlarmBook& book, RingingController& ringing, SettingsFile& settings,
            std::function<int()> lateMinutes, QObject* parent = nullptr);

    // Once the alarm book is loaded, before its first tick: reads what the last
    // run kept, tells the missed alarms, sets the kept snoozes again and keeps
    // the late alarms for the first tick.
    void Start();
    // What the settings file keeps for the next start: the moment and the
    // pending snoozes; none before Start and after Close.
    std::optional<RunState> State() const;
    // Writes State() into the settings file; a failure is left for the next
    // write.
    void Record();
    // The close, once the settings file holds State(): the alarms leave, and
    // nothing is written any more.
    void Close();

private:
    void Ticked();
    // The moment up to which every alarm has rung or been told.
    std::int64_t DealtUpTo() const;

    AlarmBook& book_;
    RingingController& ringing_;
    SettingsFile& settings_;
    std::function<int()> lateMinutes_;
    std::vector<const TAlarm*> waiting_; // ring at the first tick, oldest first
    std::int64_t dealtWithMs_ = 0;
    std::int64_t lastTickMs_ = 0;
    bool started_ = false;
    bool ticked_ = false;
    bool closed_ = false;
};

} // namespace dormix
