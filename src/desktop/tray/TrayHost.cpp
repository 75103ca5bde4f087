#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <string>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// Calls `method` without waiting; `done` gets the reply in the event loop.
template <typename Done> void AskAsync(QObject* context, const QDBusMessage& call, Done done) {
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [pending, done](QDBusPendingCallWatcher*) {
                         done(pending->reply());
                         pending->deleteLater();
                     });
}

// Set by TrapXError while a request whose window may be gone is checked.
bool gXErrorTrapped = false;

int TrapXError(Display*, XErrorEvent*) {
    gXErrorTrapped = true;
    return 0;
}

// Asks for the structure events of a window another client owns, which may be
// destroyed at any moment: false when it is gone (Xlib's own handler would end
// the program on that error).
bool SelectStructureEvents(Display* display, Window window) {
    XSync(display, False);
    gXErrorTrapped = false;
    const auto previous = XSetErrorHandler(TrapXError);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !gXErrorTrapped;
}

} // namespace

// The XEmbed tray's selection on a connection of its own to the X display: a
// tray that comes announces itself with a MANAGER message to the root window,
// and the owner's window is destroyed when it goes.
class TTrayHostWatch::XEmbedSelection {
public:
    explicit XEmbedSelection(TTrayHostWatch& owner) : owner_(owner) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
        selection_ = XInternAtom(display_, name.c_str(), False);
        manager_ = XInternAtom(display_, "MANAGER", False);
        XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask);
        Look();
        notifier_ =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &owner_, [this] { Read(); });
        if (XQLength(display_) > 0)
            QMetaObject::invokeMethod(
                &owner_, [this] { Read(); }, Qt::QueuedConnection);
    }
    ~XEmbedSelection() {
        notifier_.reset();
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    XEmbedSelection(const XEmbedSelection&) = delete;
    XEmbedSelection& operator=(const XEmbedSelection&) = delete;

    bool Present() const { return owner_window_ != None; }

private:
    void Look() {
        owner_window_ = XGetSelectionOwner(display_, selection_);
        // Its end is told as the destruction of its window. A window already
        // gone is no tray; the next tray announces itself.
        if (owner_window_ != None && !SelectStructureEvents(display_, owner_window_))
            owner_window_ = None;
        XFlush(display_);
    }

    // Also handles what Look() read from the connection while it waited for
    // the server, which the socket will not tell again.
    void Read() {
        while (Changes()) {
            const bool before = Present();
            Look();
            if (Present() != before)
                emit owner_.Changed();
        }
    }

    // Whether the events read now may have changed the owner.
    bool Changes() {
        bool look = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == manager_ &&
                static_cast<Atom>(event.xclient.data.l[1]) == selection_)
                look = true;
            if (event.type == DestroyNotify && event.xdestroywindow.window == owner_window_)
                look = true;
        }
        return look;
    }

    TTrayHostWatch& owner_;
    Display* display_ = nullptr;
    Atom selection_ = None;
    Atom manager_ = None;
    Window owner_window_ = None;
    std::unique_ptr<QSocketNotifier> notifier_;
};

TTrayHostWatch::TTrayHostWatch(QObject* parent) : TTrayHosts(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* services = new QDBusServiceWatcher(kWatcherService, bus,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(services, &QDBusServiceWatcher::serviceRegistered, this, &TTrayHostWatch::WatcherCame);
    connect(services, &QDBusServiceWatcher::serviceUnregistered, this,
            &TTrayHostWatch::WatcherGone);
    bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
    bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(HostUnregistered()));
    // Whether it is there already: asked once, the watcher tells the rest.
    AskAsync(this,
             QDBusMessage::createMethodCall(
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                 << kWatcherService,
             [this](const QDBusMessage& reply) {
                 if (!reply.arguments().isEmpty() && reply.arguments().first().toBool())
                     WatcherCame();
             });
}

TTrayHostWatch::~TTrayHostWatch() = default;

bool TTrayHostWatch::XEmbedTray() {
    if (!xembed_)
        xembed_ = std::make_unique<XEmbedSelection>(*this);
    return xembed_->Present();
}

void TTrayHostWatch::WatcherCame() {
    Set(watcher_, true);
    AskForHost();
}

void TTrayHostWatch::WatcherGone() {
    host_ = false;
    Set(watcher_, false);
}

void TTrayHostWatch::HostRegistered() {
    Set(host_, true);
}

void TTrayHostWatch::HostUnregistered() {
    // The watcher's property says whether another host is left.
    AskForHost();
}

void TTrayHostWatch::AskForHost() {
    AskAsync(this,
             QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                            QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"))
                 << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered"),
             [this](const QDBusMessage& reply) {
                 const QVariant value =
                     reply.arguments().isEmpty()
                         ? QVariant()
                         : reply.arguments().first().value<QDBusVariant>().variant();
                 Set(host_, value.toBool());
             });
}

void TTrayHostWatch::Set(bool& answer, bool value) {
    if (answer == value)
        return;
    answer = value;
    emit Changed();
}
