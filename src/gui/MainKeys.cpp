#include "MainKeys.h"

#include "Ringing.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

// The snooze key, read by an application event filter ahead of the one a
// ringing alarm installs (which drops every key but Escape): the filter
// installed last is asked first, so this one is installed again each time a
// sound has started.
class TSnoozeKey : public QObject {
public:
    explicit TSnoozeKey(TForm1* form) : QObject(form), form_(form) {
        connect(form->Ringing, &TRinging::Started, this,
                [this] { qApp->installEventFilter(this); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !form_->Ringing->Active())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!InMainWindow(watched) || QKeySequence(key->keyCombination()) != kSnoozeKey)
            return false;
        form_->SnoozeAlarmClick();
        return true;
    }

private:
    // A key comes to the window system's window first, then to the widget
    // with the focus; the ringing drops it at the first.
    bool InMainWindow(QObject* receiver) const {
        if (receiver->isWidgetType())
            return static_cast<QWidget*>(receiver)->window() == form_;
        return receiver == static_cast<QObject*>(form_->windowHandle());
    }

    TForm1* form_;
};

// A key shown beside a tray menu item; it acts only while the menu has the
// focus (the window's own keys are read elsewhere).
void ShowKey(QAction* item, const QKeySequence& key) {
    item->setShortcut(key);
    item->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

void InstallMainKeys(TForm1* form) {
    new TSnoozeKey(form);
    ShowKey(form->StopAlarm1, kStopKey);
    ShowKey(form->SnoozeAlarm1, kSnoozeKey);

    auto* hide = new QAction(form);
    hide->setObjectName(QStringLiteral("HideToTray"));
    hide->setShortcut(kHideKey);
    hide->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(hide, &QAction::triggered, form, [form] { form->TrayIcon1->Minimize(); });
    form->addAction(hide);
}
