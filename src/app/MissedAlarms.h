// The alarms that went unanswered: their sound ended (or could not play)
// without Stop or Snooze, or they fell due too long ago to ring late. Each is
// told until the person has seen it: the window restored, or its notification
// dismissed.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace dormix {

class MissedAlarms : public QObject {
    Q_OBJECT

public:
    // The lines shown before the rest are summed up as "and N more".
    static constexpr int kShownLines = 5;

    explicit MissedAlarms(QObject* parent = nullptr) : QObject(parent) {}

    // An alarm was missed; `key` names it for Drop (its notification).
    void Add(int key, const QString& time, const QString& description);
    // Its notification was answered or dismissed.
    void Drop(int key);
    // The person has seen them all (the window was restored).
    void Clear();

    bool Empty() const { return missed_.empty(); }
    // "Missed: <time> <description>" one a line, newest first, at most
    // kShownLines, then "and N more"; empty when none is missed.
    QString Text() const;

signals:
    void Changed();

private:
    struct Missed {
        int Key;
        QString Line;
    };
    std::vector<Missed> missed_; // oldest first
};

} // namespace dormix
