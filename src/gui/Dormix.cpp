// The program's entry point: the application object and its four windows.
#include "About.h"
#include "Aoptions.h"
#include "AppIcon.h"
#include "AppPaths.h"
#include "Application.h"
#include "Autostart.h"
#include "Controls.h"
#include "DisplayPlatform.h"
#include "Doptions.h"
#include "RingingController.h"
#include "SessionEnd.h"
#include "SingleInstance.h"
#include "TrayHost.h"
#include "Unit1.h"

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The program's other ways in: a later start hands over (Restore), a signal
// or the end of the session closes as "Exit" does, and the session manager's
// request for the user's data writes both files.
void ConnectSessionEnd(TForm1& form, TSessionEnd& sessionEnd, TSingleInstance& instance) {
    QObject::connect(&instance, &TSingleInstance::RestoreRequested, &form,
                     [&form] { form.Restore1Click(); });
    QObject::connect(&sessionEnd, &TSessionEnd::EndRequested, &form,
                     [&form] { form.Exit1Click(); });
    // Once the session ends, no further sound starts (alarms due during the
    // one the signal stopped would otherwise hold the close up again).
    form.Ringing->MayStart = [&sessionEnd] { return !sessionEnd.Requested(); };
    // A close after a signal that fails leaves the program as it was before
    // the signal: the window stays with its alarms, and they sound again.
    QObject::connect(&form, &TForm1::CloseFailed, &sessionEnd, [&sessionEnd] {
        if (sessionEnd.Requested())
            sessionEnd.Resume();
    });
    // A save the session manager asked for that fails is answered as failed,
    // and shown only where the session manager lets the program ask the
    // person now.
    QObject::connect(&sessionEnd, &TSessionEnd::CommitDataRequested, &form, [&form, &sessionEnd] {
        try {
            form.CommitFiles();
        } catch (...) {
            sessionEnd.SaveFailed();
            if (sessionEnd.ErrorInteractionAllowed())
                ShowCurrentException();
        }
    });
    // Once the session manager has ended the session, a close that cannot
    // write ends the program all the same (the log-out waits for it).
    QObject::connect(&sessionEnd, &TSessionEnd::SessionOver, &form,
                     [&form] { form.SetSessionOver(); });
    // The session manager's last word ends the event loop with the window
    // possibly hidden in the tray, where the toolkit does not close it: the
    // close runs here then (nothing happens when it has already run).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &form, [&form] {
        try {
            form.close();
        } catch (...) {
            ShowCurrentException();
        }
    });
}

} // namespace

int main(int argc, char* argv[]) {
    // The application object outlives the windows; the windows are destroyed
    // in the reverse order of their creation.
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TSingleInstance> instance;
    std::unique_ptr<TSessionEnd> sessionEnd;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TAlarmOptions> alarmOptions;
    std::unique_ptr<TDormixOptions> dormixOptions;
    std::unique_ptr<TfAbout> about;
    try {
        PreferXWayland();
        // The session manager is the session end's, not the toolkit's.
        TSessionEnd::TakeSessionManager();
        application = std::make_unique<TApplication>(argc, argv);
        // A Dormix already running from this folder comes to the front
        // instead; this start ends without reading or writing its files.
        instance =
            std::make_unique<TSingleInstance>(QString::fromStdString(dormix::ExeDirectory()));
        if (!instance->Claim())
            return 0;
        sessionEnd = std::make_unique<TSessionEnd>();
        // At log-in the notification area may come after Dormix.
        if (const auto limit = AutostartWait(QCoreApplication::arguments())) {
            TTrayHostWatch trayHosts;
            TNotificationAreaWait wait(trayHosts, *limit);
            // A signal that came before is still in the session end's pipe.
            QObject::connect(sessionEnd.get(), &TSessionEnd::EndRequested, &wait,
                             &TNotificationAreaWait::Stop);
            if (!wait.Run() && sessionEnd->Requested())
                return 0;
        }
        InitGuiResources();

        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        alarmOptions = std::make_unique<TAlarmOptions>();
        AlarmOptions = alarmOptions.get();
        dormixOptions = std::make_unique<TDormixOptions>();
        DormixOptions = dormixOptions.get();
        about = std::make_unique<TfAbout>();
        fAbout = about.get();
        AlarmOptions->TestSound = [](const std::string& path) { Form1->TestSound(path); };

        // The program ends when its main window has closed, whatever other
        // window (the tray icon's) is still up.
        QObject::connect(Form1, &TForm1::Closed, application.get(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        ConnectSessionEnd(*Form1, *sessionEnd, *instance);

        Form1->show();
        // Once the window is up: the window icon, which carries all seven
        // sizes, and the memory the start-up used and freed (the settings and
        // alarm files as read) goes back to the system.
        WhenFirstExposed(Form1, [] {
            QApplication::setWindowIcon(ApplicationIcon());
            ::malloc_trim(0);
        });
        QApplication::exec();
    } catch (...) {
        // The program's own exceptions show their message, anything else an
        // empty one; then the program ends.
        // The message goes to the error output as well, for a start from a
        // terminal or a script.
        const QString message = ExceptionMessage(std::current_exception());
        if (!message.isEmpty())
            std::fprintf(stderr, "dormix: %s\n", message.toLocal8Bit().constData());
        if (application)
            ShowCurrentException();
    }
    fAbout = nullptr;
    DormixOptions = nullptr;
    AlarmOptions = nullptr;
    Form1 = nullptr;
    return 0;
}
