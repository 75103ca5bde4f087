// Shows outside text the way the program shows it, on the offscreen
// platform, and says what it showed; run by HostileTextTest under strace.
//
//   hostile_text_probe delete FOLDER   the delete confirmation for the first
//                                      alarm of FOLDER/Dormis.ini (answered No)
//   hostile_text_probe exception TEXT  the standard exception message box
//   hostile_text_probe help FILE N     topic N of a help file in the help
//                                      window, then as a pop-up
//
// Each message box is painted, reported as "box <format>: <text>" and closed.
// The last line is "answered" when everything came back.
#include "Application.h"
#include "Controls.h"
#include "HelpViewer.h"
#include "TestApplication.h"
#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Answers every message box that comes up: reports it, paints it (which lays
// its text out) and closes it as Escape would.
void AnswerBoxes(QObject* owner) {
    auto* watch = new QTimer(owner);
    QObject::connect(watch, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        Say(QStringLiteral("box %1: %2").arg(box->textFormat()).arg(box->text()));
        box->grab();
        box->reject();
    });
    watch->start(20);
}

int Delete(const std::string& folder) {
    TForm1 form(nullptr, folder);
    form.show();
    form.clbAlarms->setCurrentRow(0);
    form.clbAlarms->grab();
    form.pmAlarmsDeleteClick();
    Say(QStringLiteral("alarms %1").arg(form.AlarmList.size()));
    return 0;
}

int Help(const QString& file, int context) {
    QWidget owner;
    dormix::THelpViewer viewer(&owner);
    viewer.HelpFile = file;
    if (viewer.ShowTopic(context))
        viewer.Browser()->grab();
    if (viewer.ShowPopup(context, QPoint(10, 10)))
        viewer.Popup()->grab();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The program's application object, counting the offscreen platform as
    // a notification area, as the widget tests do.
    TTestApplication app(argc, argv);
    InitGuiResources();
    AnswerBoxes(&app);
    const QStringList args = QApplication::arguments();
    const QString mode = args.value(1);
    int result = 2;
    if (mode == QStringLiteral("delete"))
        result = Delete(args.value(2).toStdString());
    else if (mode == QStringLiteral("exception")) {
        ShowException(args.value(2));
        result = 0;
    } else if (mode == QStringLiteral("help"))
        result = Help(args.value(2), args.value(3).toInt());
    if (result == 0)
        Say(QStringLiteral("answered"));
    return result;
}
