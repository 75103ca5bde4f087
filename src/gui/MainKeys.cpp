#include "MainKeys.h"

#include "TrayIcon.h"
#include "Unit1.h"

#include <QAction>

namespace {

// A key shown beside a tray menu item; it acts only while the menu has the
// focus (the window's own keys are read elsewhere).
void ShowKey(QAction* item, const QKeySequence& key) {
    item->setShortcut(key);
    item->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

void InstallMainKeys(TForm1* form) {
    ShowKey(form->StopAlarm1, kStopKey);
    ShowKey(form->SnoozeAlarm1, kSnoozeKey);

    auto* hide = new QAction(form);
    hide->setObjectName(QStringLiteral("HideToTray"));
    hide->setShortcut(kHideKey);
    hide->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(hide, &QAction::triggered, form, [form] { form->TrayIcon1->Minimize(); });
    form->addAction(hide);
}
