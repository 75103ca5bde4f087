// The window's side of the alarm book and the settings file: the rows follow
// the book; the settings file is read at start-up and written with the
// window's placement; a write at a change that fails shows in the hint panel
// until a later write succeeds (the book tries it again by itself; a settings
// write is tried again at the next change and at the close). Nobody is asked
// anything.
#include "Unit1.h"

#include "AlarmBook.h"
#include "Application.h"
#include "CatchUp.h"
#include "ForcedDeviceKeeper.h"
#include "RingingController.h"
#include "SettingsFile.h"

#include <exception>

namespace {

QString RowText(const dormix::TAlarm& alarm) {
    return QString::fromLocal8Bit(alarm.GetDisplayText());
}

} // namespace

void TForm1::ConnectBook() {
    connect(Book, &dormix::AlarmBook::RowChanged, this, [this](int i) {
        const dormix::TAlarm& alarm = *AlarmList[static_cast<std::size_t>(i)];
        clbAlarms->SetRowText(i, RowText(alarm));
        clbAlarms->SetChecked(i, alarm.Enabled);
    });
    connect(Book, &dormix::AlarmBook::RowInserted, this, [this](int i) {
        const dormix::TAlarm& alarm = *AlarmList[static_cast<std::size_t>(i)];
        clbAlarms->InsertRow(i, RowText(alarm), alarm.Enabled);
    });
    connect(Book, &dormix::AlarmBook::RowRemoved, this, [this](int i) { clbAlarms->DeleteRow(i); });
    connect(Book, &dormix::AlarmBook::ListChanged, this, [this] {
        const int selected = clbAlarms->ItemIndex();
        clbAlarms->clear();
        for (const auto& alarm : AlarmList)
            clbAlarms->AddRow(RowText(*alarm), alarm->Enabled);
        if (selected >= 0 && selected < clbAlarms->count())
            clbAlarms->setCurrentRow(selected);
    });
    connect(Book, &dormix::AlarmBook::WriteFailed, this,
            [this](const QString& text) { SetWriteFailure(text); });
    connect(Book, &dormix::AlarmBook::WriteSucceeded, this, [this] { SetWriteFailure({}); });
}

// --- the settings file ---

void TForm1::ReadSettings() {
    // As stored when the placement fits a screen, else brought onto the
    // nearest one.
    const dormix::SettingsFile::Contents stored = settings_->Read();
    placement_.Apply(stored.Placement);
    Minimized = stored.Placement.Minimized;
    AudioSettings = stored.Audio;
}

void TForm1::WriteSettings() {
    settings_->Write(placement_.Current(Minimized), AudioSettings, catchUp_->State());
}

dormix::ForcedDeviceKeeper* TForm1::ForcedDeviceJournal() const {
    return &settings_->Keeper();
}

void TForm1::SettingsChanged() {
    if (closed_)
        return;
    try {
        WriteSettings();
        SetWriteFailure(Book->WriteFailure());
    } catch (...) {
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
    return writeFailure_.isEmpty() ? Ringing->ToldText() : writeFailure_;
}
