/*
 * Each function calls QWidget::setVisible directly, skipping QDialog's override; ShowAgain drops
 * the Show event sent during that call, and Cancel shows the dialog off the screen before
 * reject().
 */
#include "ModalHold.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace {

// Swallows the Show events of the window it filters.
class ShowEventHold : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Show; }
};

} // namespace

namespace ModalHold {

void Hide(QWidget* window) {
    window->QWidget::setVisible(false);
}

void ShowAgain(QWidget* window) {
    ShowEventHold hold;
    window->installEventFilter(&hold);
    window->QWidget::setVisible(true);
    // Removed before the stack-held filter is destroyed, so only Show events sent inside this call
    // are dropped.
    window->removeEventFilter(&hold);
}

void Cancel(QWidget* window) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog == nullptr)
        return;
    dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog->QWidget::setVisible(true);
    dialog->reject();
    dialog->setAttribute(Qt::WA_DontShowOnScreen, false);
}

} // namespace ModalHold
