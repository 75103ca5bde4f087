// The main window's side of the forced-device records: made while the window
// is built; the records a run left behind put their devices back from the
// start, as soon as each device is there.
#include "ForcedDeviceKeeper.h"
#include "Unit1.h"

#include <mutex>

void TForm1::CreateForcedDeviceJournal() {
    journal_ = new dormix::ForcedDeviceKeeper(settingsFile_, this);
}

dormix::ForcedDeviceKeeper* TForm1::ForcedDeviceJournal() const {
    return journal_;
}

std::unique_lock<std::mutex> TForm1::LockSettingsFile() const {
    return std::unique_lock(journal_->FileMutex());
}

void TForm1::PutBackForcedDevice() {
    journal_->Check();
}
