/*
 * Ring starts a SoundThread, filters every application event and runs a local event loop until the
 * thread's Finished callback posts quit to it. It then reads the outcome, destroys the thread and
 * emits Ended. The sound's callbacks reach this object only as queued calls.
 */
#include "Ringing.h"

#include "SoundThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// The event types eventFilter drops while a sound plays; every other type passes, so repaints,
// timers and posted calls still run.
bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// The top-level widget an event goes to: the widget's window, or the widget
// that owns a platform window.
const QWidget* TopLevelOf(QObject* receiver) {
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    // An event addressed to a QWindow is matched to the top-level widget whose windowHandle it is;
    // if none matches, the result is null.
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window)
                return widget;
    }
    return nullptr;
}

} // namespace

TRinging::TRinging(QObject* parent) : QObject(parent) {}

TRinging::~TRinging() = default;

dormix::PlayOutcome TRinging::Ring(const dormix::TAudioSettings& settings,
                                   const dormix::TAlarm& alarm) {
    // A nested call, possible because the local loop dispatches events, returns at once and leaves
    // sound_ alone.
    if (Active())
        return dormix::PlayOutcome::Stopped;
    // Each Ring gets a new serial, so a Started call posted for an earlier sound that arrives late
    // is not emitted for this one.
    const unsigned serial = ++serial_;
    QEventLoop loop;
    // QPointer lets the queued lambda see whether this object was deleted before it runs.
    QPointer<TRinging> self(this);
    dormix::SoundThread::Listener listener;
    listener.Started = [self, serial] {
        QMetaObject::invokeMethod(
            self,
            [self, serial] {
                if (self && self->serial_ == serial && self->Active())
                    emit self->Started();
            },
            Qt::QueuedConnection);
    };
    listener.Finished = [&loop](dormix::PlayOutcome) {
        // Posted rather than called, so quit runs on the loop's own thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    sound_ = std::make_unique<dormix::SoundThread>(settings, alarm, std::move(listener), Journal);
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    const dormix::PlayOutcome outcome = sound_->Outcome();
    sound_.reset(); // joins: the thread has finished
    emit Ended(outcome);
    return outcome;
}

void TRinging::Stop() {
    if (sound_)
        sound_->Stop();
}

bool TRinging::eventFilter(QObject* watched, QEvent* event) {
    if (!Active() || !IsInput(event->type()))
        return false;
    const QWidget* window = TopLevelOf(watched);
    // Input to a window that PassesInput accepts goes through; with PassesInput unset, all input
    // is dropped.
    if (window != nullptr && PassesInput && PassesInput(window))
        return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        Stop();
    return true; // dropped
}
