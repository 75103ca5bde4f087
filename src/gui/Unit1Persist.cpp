// Writing at a change: every change to the list reaches the alarm file within
// a second, through the same write as the close, so that nothing is lost when
// the program dies without closing (a crash, SIGKILL, a power cut).
//
// The first change is written at once. Changes within a second of a write wait
// for that second to end and are written together, so a run of quick changes
// writes a few times, not once per change. A write that fails does not ask
// the person anything: the hint panel says so until a later write succeeds,
// the list keeps the change, and the next change and the close try again.
#include "Unit1.h"

#include "Application.h"

#include <exception>

namespace {

// Gathers the changes of this long into one write.
constexpr int kWriteGatherMs = 1000;

} // namespace

void TForm1::ConnectPersist() {
    writeTimer_ = new QTimer(this);
    writeTimer_->setObjectName("writeTimer");
    writeTimer_->setSingleShot(true);
    writeTimer_->setInterval(kWriteGatherMs);
    connect(writeTimer_, &QTimer::timeout, this, [this] {
        if (alarmsChanged_ || settingsChanged_)
            WriteChanges();
    });
}

void TForm1::AlarmsChanged() {
    if (closed_)
        return;
    alarmsChanged_ = true;
    if (!writeTimer_->isActive())
        WriteChanges();
}

void TForm1::SettingsChanged() {
    if (closed_)
        return;
    settingsChanged_ = true;
    WriteChanges();
}

void TForm1::WriteChanges() {
    writeTimer_->start();
    try {
        if (alarmsChanged_) {
            alarmsChanged_ = false;
            SaveAlarms();
        }
        if (settingsChanged_) {
            settingsChanged_ = false;
            WriteSettings();
        }
        SetWriteFailure({});
    } catch (...) {
        // Tried again at the next change and at the close.
        SetWriteFailure(ExceptionMessage(std::current_exception()));
    }
}

void TForm1::SetWriteFailure(const QString& text) {
    if (text == writeFailure_)
        return;
    // The hint panel shows the failure at once, and again whenever no
    // control's hint is there, until a write succeeds.
    const bool showing = StatusBar1->PanelText(0) == writeFailure_;
    writeFailure_ = text;
    if (!text.isEmpty() || showing)
        StatusBar1->SetPanelText(0, IdleHint());
}

QString TForm1::IdleHint() const {
    return writeFailure_.isEmpty() ? SnoozeText() : writeFailure_;
}
