// The alarm list's commands: the items of its pop-up menu, the double click
// that edits an alarm and the check boxes that switch alarms on and off. Each
// asks the user what it needs, then makes its change through the alarm book,
// which arms the playback timer again, measured from now, writes the change
// to the alarm file and tells the rows; a cancelled editor or a delete
// answered No changes nothing, arms nothing and writes nothing.
//
// The editor and the delete confirmation run their own message loops, so the
// playback timer may tick while they are open. A tick rewrites rows in place
// and never adds or removes one, so each command reads the selected row again
// once its dialog has closed.
#include "Unit1.h"

#include "AlarmBook.h"
#include "AlarmFile.h"
#include "Aoptions.h"
#include "Application.h"

#include <QDialog>
#include <QMessageBox>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

// The alarm file hands over this many alarms at the next start: the list
// takes no more, so none is lost there.
constexpr std::size_t kMaxAlarms = dormix::kMaxAlarmSections;

QString Local(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// The modal Yes/No question before a delete: Yes is the default button, and
// there is no icon. Escape and the close box answer No. The text holds the
// alarm's description as typed: plain text, never HTML.
bool AskDelete(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

// The alarm editor shown modally on `alarm`; true when it closed with OK and
// has written its controls into the alarm.
bool EditAlarm(dormix::TAlarm& alarm) {
    if (AlarmOptions == nullptr)
        return false;
    AlarmOptions->Alarm = &alarm;
    const int result = AlarmOptions->exec();
    // A new alarm is destroyed when the editor is cancelled: keep no pointer to it.
    AlarmOptions->Alarm = nullptr;
    return result == QDialog::Accepted;
}

// The selected row when it stands for an alarm, -1 otherwise.
int SelectedAlarm(const TForm1& form) {
    const int p = form.clbAlarms->ItemIndex();
    if (p < 0 || static_cast<std::size_t>(p) >= form.AlarmList.size())
        return -1;
    return p;
}

// Where Add and Duplicate put an alarm: just below the selected row, at the
// end when none or the last one is selected.
int BelowSelected(const TForm1& form) {
    const int count = static_cast<int>(form.AlarmList.size());
    const int p = SelectedAlarm(form);
    return p < 0 || p == count - 1 ? count : p + 1;
}

// True, after saying so, when the list cannot take another alarm.
bool ListIsFull(TForm1& form) {
    if (form.AlarmList.size() < kMaxAlarms)
        return false;
    QMessageBox box(
        QMessageBox::Information, QString::fromUtf8(ApplicationTitle),
        TForm1::tr("The alarm list is full: Dormix holds at most %1 alarms.").arg(kMaxAlarms),
        QMessageBox::Ok, &form);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return true;
}

} // namespace

void TForm1::ConnectCommands() {
    ConfirmDelete = [this](const QString& caption, const QString& text) {
        return AskDelete(this, caption, text);
    };
    connect(pmAlarms, &QMenu::aboutToShow, this, [this] { Guarded([this] { pmAlarmsPopup(); }); });
    const std::pair<QAction*, void (TForm1::*)()> items[] = {
        {pmAlarmsEnableDisable, &TForm1::pmAlarmsEnableDisableClick},
        {pmAlarmsDuplicate, &TForm1::pmAlarmsDuplicateClick},
        {pmAlarmsInsert, &TForm1::pmAlarmsInsertClick},
        {pmAlarmsDelete, &TForm1::pmAlarmsDeleteClick},
        {pmAlarmsAdd, &TForm1::pmAlarmsAddClick},
    };
    for (const auto& [action, handler] : items)
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    connect(clbAlarms, &TCheckListBox::DblClick, this,
            [this] { Guarded([this] { clbAlarmsDblClick(); }); });
    connect(clbAlarms, &TCheckListBox::ClickCheck, this,
            [this] { Guarded([this] { clbAlarmsClickCheck(); }); });
}

void TForm1::pmAlarmsPopup() {
    const int p = clbAlarms->ItemIndex();
    const bool selected = p >= 0;
    // Without a selected row the caption stays as it was.
    if (selected)
        pmAlarmsEnableDisable->setText(clbAlarms->Checked(p) ? tr("Disable") : tr("Enable"));
    pmAlarmsEnableDisable->setEnabled(selected);
    pmAlarmsInsert->setEnabled(selected);
    pmAlarmsDelete->setEnabled(selected);
}

void TForm1::pmAlarmsAddClick() {
    if (ListIsFull(*this))
        return;
    auto alarm = std::make_unique<dormix::TAlarm>();
    if (!EditAlarm(*alarm))
        return;
    Book->Insert(BelowSelected(*this), std::move(alarm));
}

void TForm1::pmAlarmsInsertClick() {
    if (ListIsFull(*this))
        return;
    auto alarm = std::make_unique<dormix::TAlarm>();
    if (!EditAlarm(*alarm))
        return;
    Book->Insert(std::max(SelectedAlarm(*this), 0), std::move(alarm));
}

void TForm1::pmAlarmsDuplicateClick() {
    const int p = SelectedAlarm(*this);
    if (p < 0 || ListIsFull(*this))
        return;
    auto copy = std::make_unique<dormix::TAlarm>();
    copy->CopyFrom(*AlarmList[static_cast<std::size_t>(p)]);
    Book->Insert(BelowSelected(*this), std::move(copy));
}

void TForm1::pmAlarmsDeleteClick() {
    int p = SelectedAlarm(*this);
    if (p < 0)
        return;
    const QString description = Local(AlarmList[static_cast<std::size_t>(p)]->Description);
    if (!ConfirmDelete(
            tr("Delete %1 Alarm?").arg(description),
            tr("Are you sure you want to permanently and irrevocably delete %1?").arg(description)))
        return;
    p = SelectedAlarm(*this);
    if (p < 0)
        return;
    Book->Remove(p);
}

void TForm1::pmAlarmsEnableDisableClick() {
    const int p = SelectedAlarm(*this);
    if (p < 0)
        return;
    clbAlarms->SetChecked(p, !clbAlarms->Checked(p));
    clbAlarmsClickCheck();
}

void TForm1::clbAlarmsClickCheck() {
    const int p = SelectedAlarm(*this);
    if (p < 0)
        return;
    Book->SetAlarmEnabled(p, clbAlarms->Checked(p));
}

void TForm1::clbAlarmsDblClick() {
    const int p = SelectedAlarm(*this);
    if (p < 0)
        return;
    dormix::TAlarm* alarm = AlarmList[static_cast<std::size_t>(p)].get();
    if (!EditAlarm(*alarm))
        return;
    // The edited alarm's own row is rewritten, wherever it is now, so that
    // row i still shows alarm i.
    const int row = Book->IndexOf(alarm);
    if (row >= 0)
        Book->Edited(row);
}
