/*
 * Keeps the missed alarms' lines oldest first, each tagged with its notification key, emits
 * Changed on each change, and reads them back newest first.
 */
#include "MissedAlarms.h"

#include <QStringList>

#include <algorithm>

namespace dormix {

void MissedAlarms::Add(int key, const QString& time, const QString& description) {
    // trimmed removes the trailing space when the description is empty.
    missed_.push_back({key, tr("Missed: %1 %2").arg(time, description).trimmed()});
    emit Changed();
}

void MissedAlarms::Drop(int key) {
    // Every entry with that key goes; Changed is emitted only if one did.
    if (std::erase_if(missed_, [key](const Missed& m) { return m.Key == key; }) > 0)
        emit Changed();
}

void MissedAlarms::Clear() {
    if (missed_.empty())
        return;
    missed_.clear();
    emit Changed();
}

QString MissedAlarms::Text() const {
    QStringList lines;
    const auto count = static_cast<int>(missed_.size());
    // With 7 missed, the newest 5 are shown, then "and 2 more".
    for (auto it = missed_.rbegin(); it != missed_.rend() && lines.size() < kShownLines; ++it)
        lines << it->Line;
    if (count > kShownLines)
        lines << tr("and %1 more").arg(count - kShownLines);
    return lines.join('\n');
}

} // namespace dormix
