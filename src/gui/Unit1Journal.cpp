// The main window's side of the forced-device record: made while the window
// is built; a record a run left behind puts its device back at start.
#include "ForcedDeviceRecord.h"
#include "Unit1.h"

#include <memory>
#include <mutex>

void TForm1::CreateForcedDeviceJournal() {
    journal_ = std::make_unique<dormix::ForcedDeviceRecord>(settingsFile_);
}

dormix::ForcedDeviceJournal* TForm1::ForcedDeviceJournal() const {
    return journal_.get();
}

std::unique_lock<std::mutex> TForm1::LockSettingsFile() const {
    return std::unique_lock(journal_->Mutex);
}

void TForm1::PutBackForcedDevice() {
    if (!journal_->Present())
        return;
    if (const auto device = journal_->Read())
        dormix::PutBackForcedDevice(*device);
    try {
        journal_->Remove();
    } catch (...) {
        // Removed at the next start, which finds the device as the person left it.
    }
}
