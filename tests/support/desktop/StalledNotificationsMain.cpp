// A notification server that never answers: it owns
// org.freedesktop.Notifications on the session bus it is started on, takes
// every call made to it and holds the reply for as long as it runs. It writes
// "ready" once the name is its own, then one line a call received: the
// method's name, to the file named by its only argument.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

class HeldCalls : public QDBusVirtualObject {
public:
    explicit HeldCalls(const QString& logPath) : log_(logPath) {}

    bool Open() { return log_.open(QIODevice::WriteOnly | QIODevice::Append); }
    void Write(const QString& line) {
        log_.write((line + '\n').toUtf8());
        log_.flush();
    }

    QString introspect(const QString& /*path*/) const override { return {}; }
    // Taken, recorded and never answered.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        held_.push_back(message);
        Write(message.member());
        return true;
    }

private:
    QFile log_;
    std::vector<QDBusMessage> held_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <log file>\n", argv[0]);
        return 2;
    }
    HeldCalls calls(QString::fromLocal8Bit(argv[1]));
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
