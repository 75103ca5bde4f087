// ModalHold on the Qt in use: a dialog shown with exec() and hidden past
// QDialog keeps its command waiting; shown again it is modal, visible and its
// contents (and show handler) untouched; cancelled while hidden its exec()
// returns Rejected and it stays off the screen.
#include "ModalHold.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A dialog that counts its Show events, with a line of typed text.
class TCountingDialog : public QDialog {
public:
    TCountingDialog() : Edit(new QLineEdit(this)) {}
    QLineEdit* Edit; // child of this
    int Shows = 0;

protected:
    void showEvent(QShowEvent* event) override {
        ++Shows;
        QDialog::showEvent(event);
    }
};

// Runs the dialog's exec() with `steps` done inside its loop; its result:
// 1234 when the steps did not end it.
int ExecWith(TCountingDialog& dialog, const std::function<void()>& steps) {
    bool finished = false;
    bool stepsDone = false;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { finished = true; });
    QTimer::singleShot(0, &dialog, [&] {
        steps();
        stepsDone = true;
        // Whatever the steps left, the command ends here at the latest.
        if (finished)
            return;
        if (!dialog.isVisible())
            ModalHold::ShowAgain(&dialog);
        dialog.done(1234);
    });
    const int result = dialog.exec();
    EXPECT_TRUE(stepsDone);
    return result;
}

TEST(ModalHold, AHiddenDialogKeepsItsCommandWaiting) {
    TCountingDialog dialog;
    bool stillWaiting = false;
    const auto result = ExecWith(dialog, [&] {
        dialog.Edit->setText("typed");
        ModalHold::Hide(&dialog);
        EXPECT_FALSE(dialog.isVisible());
        // Events run while it is hidden; its exec() does not end.
        QTest::qWait(50);
        stillWaiting = true;
    });
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(result, 1234) << "exec() ended when the dialog was hidden";
}

TEST(ModalHold, ShownAgainItIsModalWithItsContentsAndNoShowEvent) {
    TCountingDialog dialog;
    ExecWith(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 2000));
        const int shows = dialog.Shows;
        dialog.Edit->setText("typed");
        ModalHold::Hide(&dialog);
        ModalHold::ShowAgain(&dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(dialog.Shows, shows) << "the show handler ran again";
        EXPECT_EQ(dialog.Edit->text(), "typed");
    });
}

TEST(ModalHold, CancelledWhileHiddenItsExecReturnsRejectedOffTheScreen) {
    TCountingDialog dialog;
    const auto result = ExecWith(dialog, [&] {
        ModalHold::Hide(&dialog);
        ModalHold::Cancel(&dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.testAttribute(Qt::WA_DontShowOnScreen));
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

} // namespace
