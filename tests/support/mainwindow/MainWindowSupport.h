// Helpers for tests of the real main window in the test process: a fixed
// clock, a watch on the exception box, and alarm files written through the
// program's own profile access. Private folders and file reads and writes are
// in TestFiles.h; the event loop is run with QTest::qWaitFor.
#pragma once

#include "AlarmFile.h"
#include "Alarms.h"
#include "Application.h"
#include "DateTime.h"
#include "IniFile.h"
#include "TestAlarms.h"
#include "TestFiles.h"

#include <QRect>
#include <QString>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace dormix::test {

// Now() reads `Value` while this lives.
class FixedClock {
public:
    explicit FixedClock(TDateTime start) : Value(start) {
        SetClockForTesting([this] { return Value; });
    }
    ~FixedClock() { SetClockForTesting({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void Advance(double seconds) { Value += seconds / kSecondsPerDay; }
    TDateTime Value;
};

// Records what the exception box would show instead of showing it.
class BoxWatch {
public:
    struct Shown {
        QString Caption, Text;
    };
    BoxWatch() {
        SetExceptionBoxForTesting([this](const QString& caption, const QString& text) {
            Boxes.push_back({caption, text});
        });
    }
    ~BoxWatch() { SetExceptionBoxForTesting({}); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    std::vector<Shown> Boxes;
};

// The window placement a settings file holds ("Form": Left, Top, Width,
// Height; -1 for a value that is not there).
inline QRect WrittenPlacement(const std::string& settingsFile) {
    const TIniFile file(settingsFile);
    return {file.ReadInteger("Form", "Left", -1), file.ReadInteger("Form", "Top", -1),
            file.ReadInteger("Form", "Width", -1), file.ReadInteger("Form", "Height", -1)};
}

} // namespace dormix::test
