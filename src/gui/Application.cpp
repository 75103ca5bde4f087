#include "Application.h"

#include "Exception.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <string>
#include <utility>

const char* const ApplicationTitle =
    QT_TRANSLATE_NOOP("TApplication", "Dormix - The Alarm Scheduler");

namespace {

ExceptionBoxFunc& ExceptionBox() {
    static ExceptionBoxFunc box;
    return box;
}

} // namespace

QString ExceptionMessageText(const QString& message) {
    const QByteArray bytes = message.toLocal8Bit();
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.')
        return message + '.';
    return message;
}

QString ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const dormix::Exception& e) {
        // A fixed message of the program's own (marked with
        // QT_TRANSLATE_NOOP("Exception", ...) where it is thrown) in the
        // desktop's language, with its argument in place; others, which
        // carry names, as they are.
        if (!e.Format().empty())
            return QCoreApplication::translate("Exception", e.Format().c_str())
                .arg(QString::fromLocal8Bit(e.Argument()));
        const std::string message = e.Message();
        const QString translated = QCoreApplication::translate("Exception", message.c_str());
        if (translated != QString::fromUtf8(message))
            return translated;
        return QString::fromLocal8Bit(message);
    } catch (...) {
        // Any other exception stands for one of the program's own with an
        // empty message.
        return {};
    }
}

void ShowException(const QString& message) {
    const QString caption = QCoreApplication::translate("TApplication", ApplicationTitle);
    const QString text = ExceptionMessageText(message);
    if (ExceptionBox()) {
        ExceptionBox()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Messages carry file names and other outside text: never read as HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowCurrentException() {
    ShowException(ExceptionMessage(std::current_exception()));
}

void SetExceptionBoxForTesting(ExceptionBoxFunc box) {
    ExceptionBox() = std::move(box);
}

// The title is not set as the display name: the platform would append that to
// every window's caption.
//
// The program ends only through its main window's close: a dialog, message box
// or help window closed while the main window is hidden in the tray would
// otherwise count as the last window and end it.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    InstallTranslations(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

bool TApplication::SystemTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
