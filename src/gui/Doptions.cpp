#include "Doptions.h"

#include <QLineEdit>

#include "Controls.h"
#include "ForcedDeviceKeeper.h"
#include "HelpViewer.h"
#include "SoundTypes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

TDormixOptions* DormixOptions = nullptr;

namespace {

// The entry's tooltip: the output's human name, the default output marked.
QString DeviceToolTip(const dormix::OutputDevice& device) {
    QString text = QString::fromStdString(device.Description);
    if (device.Default)
        text = TDormixOptions::tr("%1 (default output)").arg(text);
    // The name comes from the sound server: shown as plain text, whatever it holds.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// A sentence with a number in it (%1) shown around the spin box that holds
// the number: the words before it and after it on the labels at its sides.
// Either part may carry the mnemonic, so both labels lead to the box; the box
// is named by the whole sentence, the number in it as N.
void ShowSentence(QLabel* before, QSpinBox* box, QLabel* after, const QString& sentence) {
    const QString number = QStringLiteral("%1");
    // A sentence without the number (a translation that lost it) stands
    // before the box.
    const qsizetype at = sentence.indexOf(number);
    before->setText((at < 0 ? sentence : sentence.left(at)).trimmed());
    after->setText(at < 0 ? QString() : sentence.mid(at + number.size()).trimmed());
    for (QLabel* words : {before, after}) {
        words->setBuddy(box);
        words->setHidden(words->text().isEmpty());
    }
    box->setAccessibleName(QString(sentence).remove(u'&').replace(number, QStringLiteral("N")));
}

// The room between the groups and above the buttons, and below the buttons.
constexpr int kGap = 8;
constexpr int kBottomMargin = 6;

} // namespace

TDormixOptions::TDormixOptions(QWidget* owner) : QDialog(owner) {
    InitGuiResources();
    setupUi(this);
    // Fixed dialog frame: system menu, close box and the help button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    SetStandardButtonIcons(BitBtn2, BitBtn1);
    // Text typed into the box never becomes an entry of its own.
    cbDeviceNumber->setInsertPolicy(QComboBox::NoInsert);
    // Its edit field is named by the box's label, as the box is.
    cbDeviceNumber->lineEdit()->setAccessibleName(QString(Label1->text()).remove(u'&'));
    ShowSentence(lRepeatBefore, seRepeatMinutes, lRepeatAfter, tr("for at &most %1 minutes"));
    ShowSentence(lSnoozeBefore, seSnoozeMinutes, lSnoozeAfter, tr("&Snooze for %1 minutes"));
    ShowSentence(lFadeInBefore, seFadeInSeconds, lFadeInAfter,
                 tr("Start &quietly and grow louder over %1 seconds"));
    ShowSentence(lLateBefore, seLateMinutes, lLateAfter,
                 tr("Ring an alarm that is &late by at most %1 minutes; tell of one that is "
                    "later as missed"));
    connect(cbRepeatSound, &QCheckBox::toggled, this, &TDormixOptions::ShowRepeatCeiling);
    ShowRepeatCeiling();
    HelpKeys_ = new dormix::THelpKeys(this, dormix::THelpKeys::TMode::Popup); // child
    ShowWakeLine();
    PlaceRinging();
}

TDormixOptions::~TDormixOptions() = default;

void TDormixOptions::showEvent(QShowEvent* event) {
    // Shown by the program (not restored by the desktop): fill the controls.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TDormixOptions::FormShow() {
    if (Settings == nullptr)
        return;
    // The devices present now; the list is built afresh at every show.
    const std::vector<dormix::OutputDevice> devices = dormix::OutputDevices();
    cbDeviceNumber->clear();
    cbDeviceNumber->clearEditText();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        cbDeviceNumber->addItem(tr("Device %1").arg(i));
        cbDeviceNumber->setItemData(static_cast<int>(i), DeviceToolTip(devices[i]),
                                    Qt::ToolTipRole);
    }
    // A device that is gone falls back to device 0, in the record itself.
    if (Settings->Device >= cbDeviceNumber->count())
        Settings->Device = 0;
    // No such entry (a negative Device, or an empty list): nothing selected.
    cbDeviceNumber->setCurrentIndex(Settings->Device < cbDeviceNumber->count() ? Settings->Device
                                                                               : -1);
    if (cbDeviceNumber->currentIndex() < 0)
        cbDeviceNumber->clearEditText();
    // The volume turned over, loudest at the top; the bar clamps to 0..255.
    tbVolume->setValue(tbVolume->maximum() - Settings->Volume);
    cbOverrideMixer->setChecked(Settings->VolumeOverride);
    cbRepeatSound->setChecked(Settings->RepeatSound);
    seRepeatMinutes->setValue(Settings->RepeatMinutes);
    seSnoozeMinutes->setValue(Settings->SnoozeMinutes);
    seFadeInSeconds->setValue(Settings->FadeInSeconds);
    seLateMinutes->setValue(Settings->LateMinutes);
    ShowWakeLine();
    PlaceRinging();
    ShowWaitingDevices();
}

void TDormixOptions::ShowRepeatCeiling() {
    for (QWidget* part :
         std::initializer_list<QWidget*>{lRepeatBefore, seRepeatMinutes, lRepeatAfter})
        part->setEnabled(cbRepeatSound->isChecked());
}

void TDormixOptions::ShowWakeLine() {
    lWake->setText(WakeAllowed && WakeAllowed()
                       ? tr("Wakes the computer from sleep: yes")
                       : tr("Wakes the computer from sleep: no (the system does not allow it)"));
}

void TDormixOptions::PlaceRinging() {
    const QRect above = GroupBox1->geometry();
    const int width = above.width();
    GroupBox2->setGeometry(above.left(), above.bottom() + 1 + kGap, width,
                           GroupBox2->heightForWidth(width));
    const int buttonsTop = GroupBox2->geometry().bottom() + 1 + kGap;
    for (QPushButton* button : {BitBtn1, BitBtn2})
        button->move(button->x(), buttonsTop);
    heightWithout_ = buttonsTop + BitBtn2->height() + kBottomMargin;
    setFixedHeight(heightWithout_);
}

void TDormixOptions::ShowWaitingDevices() {
    if (waiting_ != nullptr) {
        // Perhaps inside the click of one of its buttons.
        waiting_->hide();
        waiting_->deleteLater();
        waiting_ = nullptr;
    }
    const auto sinks = Keeper != nullptr ? Keeper->Waiting() : std::vector<std::string>{};
    int height = heightWithout_;
    if (!sinks.empty()) {
        waiting_ = new QWidget(this);
        auto* lines = new QVBoxLayout(waiting_);
        for (const std::string& sink : sinks) {
            auto* line = new QHBoxLayout;
            const QString name = QString::fromStdString(sink);
            auto* text = new QLabel(
                tr("Device %1 will be put back to its own volume when it returns").arg(name));
            text->setObjectName(QStringLiteral("WaitingDevice"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            auto* forget = new QPushButton(tr("Forget"));
            forget->setObjectName(QStringLiteral("ForgetDevice"));
            forget->setAccessibleName(tr("Forget device %1").arg(name));
            connect(forget, &QPushButton::clicked, this, [this, sink] {
                Keeper->Forget(sink);
                ShowWaitingDevices();
            });
            line->addWidget(text, 1);
            line->addWidget(forget);
            lines->addLayout(line);
        }
        waiting_->setFixedWidth(width());
        waiting_->adjustSize();
        waiting_->move(0, heightWithout_);
        waiting_->show();
        height += waiting_->height();
    }
    setFixedHeight(height);
}

void TDormixOptions::FormClose() {
    if (result() != QDialog::Accepted || Settings == nullptr)
        return;
    // Only the selection counts, not the text typed into the box.
    Settings->Device = static_cast<std::int16_t>(cbDeviceNumber->currentIndex());
    Settings->Volume = static_cast<std::int16_t>(tbVolume->maximum() - tbVolume->value());
    Settings->VolumeOverride = cbOverrideMixer->isChecked();
    Settings->RepeatSound = cbRepeatSound->isChecked();
    Settings->RepeatMinutes = seRepeatMinutes->value();
    Settings->SnoozeMinutes = seSnoozeMinutes->value();
    Settings->FadeInSeconds = seFadeInSeconds->value();
    Settings->LateMinutes = seLateMinutes->value();
}

void TDormixOptions::done(int result) {
    // Escape and the close box arrive here as reject(): not OK.
    setResult(result);
    FormClose();
    QDialog::done(result);
}
