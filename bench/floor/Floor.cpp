// The floor of a Qt Widgets start-up: the least a start of Dormix has to do
// before its window is up, written as plainly as Qt allows. A main window
// with a list of 1000 rows with check boxes, a tray icon and a status-bar
// clock that ticks every second. startup-compare.sh starts it beside Dormix
// and reports Dormix's start-up and memory as a ratio to this program's.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor Version 1.0"));
    auto* list = new QListWidget(&window);
    for (int i = 0; i < 1000; ++i) {
        auto* item = new QListWidgetItem(
            QStringLiteral("Alarm %1\t%2:%3").arg(i).arg(i / 60 % 24).arg(i % 60), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i % 2 == 0 ? Qt::Checked : Qt::Unchecked);
    }
    window.setCentralWidget(list);

    auto* clock = new QLabel(&window);
    window.statusBar()->addPermanentWidget(clock);
    QTimer tick;
    const auto showTime = [clock] {
        clock->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    };
    QObject::connect(&tick, &QTimer::timeout, clock, showTime);
    showTime();
    tick.start(1000);

    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Exit")), &QAction::triggered, &application,
                     &QApplication::quit);
    QSystemTrayIcon tray(QIcon(QStringLiteral(":/floor/app-32.png")));
    tray.setToolTip(QStringLiteral("Floor"));
    tray.setContextMenu(&menu);
    tray.show();

    window.resize(480, 360);
    window.show();
    return QApplication::exec();
}
