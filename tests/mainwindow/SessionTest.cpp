// The program's lifetime around its main window: a window without a parent
// closed while the main window is hidden in the tray does not end the event
// loop; the session manager's request for the data writes both files and
// keeps the alarms. (One program per folder and the end signals are tested
// with the desktop layer, in tests/desktop.)
#include "HelpViewer.h"
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace dormix::test {
namespace {

namespace fs = std::filesystem;

struct ParentlessWindow {
    const char* Name;
    // Opens the window; returns it.
    std::function<QWidget*(TForm1&)> Open;
};

const ParentlessWindow kParentless[] = {
    {.Name = "a question box like the delete confirmation",
     .Open =
         [](TForm1&) {
             auto* box = new QMessageBox(QMessageBox::Question, "Dormix", "Delete?",
                                         QMessageBox::Yes | QMessageBox::No);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
             return static_cast<QWidget*>(box);
         }},
    {.Name = "an error box like the exception box",
     .Open =
         [](TForm1&) {
             auto* box = new QMessageBox(QMessageBox::Critical, "Dormix", "Unable to write.",
                                         QMessageBox::Ok);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
             return static_cast<QWidget*>(box);
         }},
    {.Name = "the help window",
     .Open =
         [](TForm1& form) {
             form.HelpKeys()->Viewer()->HelpFile = QStringLiteral(DORMIX_HELP_FILE);
             form.HelpKeys()->Viewer()->ShowContents();
             return form.HelpKeys()->Viewer()->HelpWindow();
         }},
};

TEST(ProgramLifetime, AWindowWithoutParentClosedWhileHiddenDoesNotEndTheEventLoop) {
    for (const ParentlessWindow& kind : kParentless) {
        SCOPED_TRACE(kind.Name);
        TempDir dir;
        TForm1 form(nullptr, dir.Path().string());
        form.show();
        form.TrayIcon1->Minimize();
        ASSERT_FALSE(form.isVisible());
        bool timedOut = false;
        QTimer::singleShot(100, &form, [&] {
            QWidget* window = kind.Open(form);
            ASSERT_NE(window, nullptr);
            QTimer::singleShot(100, window, [window] { window->close(); });
        });
        QTimer::singleShot(1500, &form, [&] {
            timedOut = true;
            QCoreApplication::exit(0);
        });
        // The real event loop: closing the last visible window would end it.
        QCoreApplication::exec();
        EXPECT_TRUE(timedOut) << "the event loop ended when the window closed";
        EXPECT_TRUE(form.TrayIcon1->Visible());
    }
}

TEST(ProgramLifetime, CommittingTheDataWritesBothFilesAndKeepsTheAlarms) {
    TempDir dir;
    WriteAlarmFile(dir.AlarmFile(), {{.Description = "Tea",
                                      .Time = EncodeDateTime(2003, 3, 1, 7, 30, 0),
                                      .Days = {1},
                                      .Enabled = true,
                                      .SoundFile = "/nonexistent.wav"}});
    TForm1 form(nullptr, dir.Path().string());
    form.AudioSettings.Volume = 77;
    form.CommitFiles();
    EXPECT_NE(ReadBytes(dir.AlarmFile()).find("Description=Tea"), std::string::npos);
    EXPECT_NE(ReadBytes(dir.SettingsFile()).find("Volume=77"), std::string::npos);
    EXPECT_EQ(form.AlarmList.size(), 1u);
    EXPECT_EQ(form.clbAlarms->count(), 1);

    // After the close, nothing more is written (the alarms are gone).
    form.close();
    ASSERT_TRUE(form.AlarmList.empty());
    const std::string written = ReadBytes(dir.AlarmFile());
    form.CommitFiles();
    EXPECT_EQ(ReadBytes(dir.AlarmFile()), written);
}

} // namespace
} // namespace dormix::test
