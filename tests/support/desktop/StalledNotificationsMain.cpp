// A notification server that never answers, or answers late: it owns
// org.freedesktop.Notifications on the session bus it is started on and
// takes every call made to it. Without a delay it holds every reply for as
// long as it runs. With one (milliseconds, the second argument) it answers
// GetCapabilities at once, each Notify that long after it came (with an id
// of its own, counting from 1), and CloseNotification at once (announcing
// the close). It writes "ready" once the name is its own, then one line a
// call received: the method's name, followed by the id for Notify's answer
// ("Notify <id>", when sent) and CloseNotification ("CloseNotification <id>"),
// to the file named by its first argument.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr uint kClosedByCall = 3;

class HeldCalls : public QDBusVirtualObject {
public:
    HeldCalls(const QString& logPath, std::optional<int> answerAfterMs)
        : log_(logPath), answerAfterMs_(answerAfterMs) {}

    bool Open() { return log_.open(QIODevice::WriteOnly | QIODevice::Append); }
    void Write(const QString& line) {
        log_.write((line + '\n').toUtf8());
        log_.flush();
    }

    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (!answerAfterMs_) {
            // Taken, recorded and never answered.
            held_.push_back(message);
            Write(message.member());
            return true;
        }
        if (message.member() == "GetCapabilities") {
            Write(message.member());
            bus.send(message.createReply(QStringList{"body", "actions"}));
        } else if (message.member() == "Notify") {
            Write(message.member());
            const uint id = ++lastId_;
            QTimer::singleShot(*answerAfterMs_, [this, message, bus, id] {
                QDBusConnection(bus).send(message.createReply(id));
                Write(QString("Notify %1").arg(id));
            });
        } else if (message.member() == "CloseNotification") {
            const uint id = message.arguments().value(0).toUInt();
            Write(QString("CloseNotification %1").arg(id));
            bus.send(message.createReply());
            QDBusMessage closed =
                QDBusMessage::createSignal(kPath, kInterface, "NotificationClosed");
            closed << id << kClosedByCall;
            bus.send(closed);
        } else {
            Write(message.member());
            bus.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

private:
    QFile log_;
    std::optional<int> answerAfterMs_;
    std::vector<QDBusMessage> held_;
    uint lastId_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <log file> [answer Notify after ms]\n", argv[0]);
        return 2;
    }
    std::optional<int> answerAfterMs;
    if (argc == 3)
        answerAfterMs = std::atoi(argv[2]);
    HeldCalls calls(QString::fromLocal8Bit(argv[1]), answerAfterMs);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!calls.Open() || !bus.isConnected() ||
        !bus.registerVirtualObject(kPath, &calls, QDBusConnection::SingleNode) ||
        !bus.registerService(kService)) {
        std::fprintf(stderr, "cannot own %s\n", kService);
        return 1;
    }
    calls.Write("ready");
    return QCoreApplication::exec();
}
