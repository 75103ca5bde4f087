// A real main window in a private folder, shown on the offscreen platform,
// and the mouse moved over its controls as a user moves it.
#pragma once

#include "LocaleGuards.h"
#include "MainWindowSupport.h"
#include "Unit1.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

namespace dormix::test {

// The form's files live in `dir`; the form is shown and exposed.
inline std::unique_ptr<TForm1> ShowForm(const TempDir& dir) {
    auto form = std::make_unique<TForm1>(nullptr, dir.Path());
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

// Moves the pointer to a point of a control (its centre by default).
inline void MoveOver(QWidget* widget, QPoint pos = QPoint(-1, -1)) {
    if (pos == QPoint(-1, -1))
        pos = widget->rect().center();
    QTest::mouseMove(widget, pos);
    QCoreApplication::processEvents();
}

} // namespace dormix::test
