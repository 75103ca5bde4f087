// The audio options dialog: output device, override volume and its switch,
// and below them the options of ringing with a line that says whether alarms
// wake the machine.
#pragma once

#include "AudioSettings.h"
#include "WakePermission.h"
#include "ui_Doptions.h"

#include <QDialog>

#include <functional>

namespace dormix {
class ForcedDeviceKeeper;
class THelpKeys;
} // namespace dormix

class TDormixOptions : public QDialog, public Ui_TDormixOptions {
    Q_OBJECT

public:
    // The controls of the window definition (Doptions.ui) are the public
    // members inherited from Ui_TDormixOptions. BitBtn2 (OK) accepts and is the
    // default button; BitBtn1 (Cancel) rejects. tbVolume runs 0..255 with 0 at
    // the top. The spin boxes of the options stand within their sentences:
    // the labels l<Name>Before and l<Name>After hold the words around them.
    explicit TDormixOptions(QWidget* owner = nullptr);
    ~TDormixOptions() override;

    // The settings to show and, on OK, to update; set by the caller before
    // every show. Not owned. Showing corrects a Device beyond the devices
    // present to 0 in the record itself.
    dormix::TAudioSettings* Settings = nullptr;
    // The forced devices waiting to be put back: each whose output is absent
    // shows on a line of its own below the controls, with a button to forget
    // it; set by the caller. Not owned.
    dormix::ForcedDeviceKeeper* Keeper = nullptr;
    // Whether the system lets the program wake the machine from sleep, asked
    // at every show for the line that says so.
    std::function<bool()> WakeAllowed = dormix::WakeAlarmsAllowed;

    void FormShow();
    // The modal result is result(): OK writes the controls into Settings.
    void FormClose();

    // Every close passes here (OK, Cancel, Escape, the close box), FormClose
    // included.
    void done(int result) override;

    dormix::THelpKeys* HelpKeys() const { return HelpKeys_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowRepeatCeiling();
    void ShowWakeLine();
    // Sizes the group of the options of ringing to its texts, below the
    // mixer's group, and the buttons below it.
    void PlaceRinging();
    void ShowWaitingDevices();

    dormix::THelpKeys* HelpKeys_;
    // The lines of the waiting devices, below the controls; null without any.
    QWidget* waiting_ = nullptr;
    int heightWithout_ = 0;
};

extern TDormixOptions* DormixOptions;
