/*
 * Turns a help file on disk into numbered topics and serves them as HTML pages. Load reads the
 * bytes with ReadRegularFile, decodes them as UTF-8 and hands the text to Parse, which replaces
 * Topics_ only when the whole text parses. Find, TopicHtml and ContentsHtml then work on Topics_,
 * and TopicUrl and ContextOfUrl turn a number into a "topic:" link and back.
 */
#include "HelpFile.h"

#include <QByteArray>
#include <QStringConverter>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dormix {

// The reasons a help file cannot be used are in the desktop's language (they
// complete the help viewer's message); the file's own words are not.
namespace {

const QString kTopicTag = QStringLiteral("@topic");
const QString kScheme = QStringLiteral("topic");

// Only plain digits, at most 9 of them, so toInt cannot overflow: "4001" gives 4001, while "-1",
// "+5" and an empty word give nothing.
std::optional<int> ParseNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toInt();
}

// Reads a regular file of at most kMaxSize bytes whole. Opening never blocks
// (a FIFO in the file's place would wait for a writer), and anything but a
// regular file (a FIFO, a device such as /dev/zero, a folder) is refused
// before a byte is read.
bool ReadRegularFile(const QString& path, QByteArray& bytes, QString& error) {
    const QByteArray name = path.toLocal8Bit();
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        error = THelpFile::tr("it is not a regular file");
    else if (st.st_size > THelpFile::kMaxSize)
        error = THelpFile::tr("it is larger than %1 bytes").arg(THelpFile::kMaxSize);
    // A failed fstat or a failed check leaves ok false, so the loop below never runs.
    ok = ok && error.isEmpty();
    bytes.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        else if (bytes.size() + n > THelpFile::kMaxSize)
            error = THelpFile::tr("it is larger than %1 bytes").arg(THelpFile::kMaxSize);
        // n == 0 is the end of the file and leaves error empty, so the read succeeds.
        if (n <= 0 || !error.isEmpty())
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return error.isEmpty();
}

} // namespace

bool THelpFile::Parse(const QString& text, QString* error) {
    // Returns false so each check can end with "return fail(...)"; topics stays local until the
    // end, so a failure leaves Topics_ as it was.
    auto fail = [error](int line, const QString& what) {
        if (error != nullptr)
            *error = tr("line %1: %2").arg(line).arg(what);
        return false;
    };
    std::vector<THelpTopic> topics;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lets files with CRLF line ends parse the same as LF ones.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int lineNo = static_cast<int>(i) + 1;
        if (line.startsWith(u'@')) {
            // Runs of spaces collapse, and the title is joined again with single spaces: "@topic
            // 7   Alarm   times" gives topic 7 titled "Alarm times".
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            if (words.value(0) != kTopicTag)
                return fail(lineNo, tr("unknown directive \"%1\"").arg(words.value(0)));
            const std::optional<int> number = ParseNumber(words.value(1));
            if (!number)
                return fail(lineNo, tr("bad topic number \"%1\"").arg(words.value(1)));
            if (words.size() < 3)
                return fail(lineNo, tr("topic %1 has no title").arg(*number));
            const bool repeated = std::any_of(topics.begin(), topics.end(),
                                              [&](const auto& t) { return t.Context == *number; });
            if (repeated)
                return fail(lineNo, tr("topic %1 appears twice").arg(*number));
            topics.push_back({*number, words.mid(2).join(u' '), QString()});
        } else if (!topics.empty()) {
            THelpTopic& topic = topics.back();
            if (!topic.Body.isEmpty())
                topic.Body += u'\n';
            topic.Body += line;
        }
        // Lines before the first topic are comments.
    }
    // Removes the blank lines between a topic's body and the next "@topic" line.
    for (THelpTopic& topic : topics)
        topic.Body = topic.Body.trimmed();
    Topics_ = std::move(topics);
    return true;
}

bool THelpFile::Load(const QString& path, QString* error) {
    QByteArray bytes;
    QString readError;
    if (!ReadRegularFile(path, bytes, readError)) {
        if (error != nullptr)
            *error = readError;
        return false;
    }
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    // Any byte sequence that is not valid UTF-8 rejects the whole file.
    if (decode.hasError()) {
        if (error != nullptr)
            *error = tr("the file is not UTF-8 text");
        return false;
    }
    return Parse(text, error);
}

const THelpTopic* THelpFile::Find(int context) const {
    for (const THelpTopic& topic : Topics_)
        if (topic.Context == context)
            return &topic;
    return nullptr;
}

QString THelpFile::TopicHtml(int context) const {
    // Topic 0 goes through ContentsHtml, so a file without a topic 0 still has a contents page.
    if (context == ContentsContext)
        return ContentsHtml();
    const THelpTopic* topic = Find(context);
    if (topic == nullptr)
        return {};
    // The title is escaped but the body goes in as HTML; because both are passed to one arg call,
    // a "%1" inside the title is not replaced again.
    return QStringLiteral("<h2>%1</h2>\n%2").arg(topic->Title.toHtmlEscaped(), topic->Body);
}

QString THelpFile::ContentsHtml() const {
    if (const THelpTopic* contents = Find(ContentsContext))
        return QStringLiteral("<h2>%1</h2>\n%2")
            .arg(contents->Title.toHtmlEscaped(), contents->Body);
    QString html = QStringLiteral("<h2>Contents</h2>\n<ul>\n");
    // The generated list follows the order of the topics in the file.
    for (const THelpTopic& topic : Topics_)
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                    .arg(TopicUrl(topic.Context).toString(), topic.Title.toHtmlEscaped());
    return html + QStringLiteral("</ul>");
}

QUrl THelpFile::TopicUrl(int context) {
    return QUrl(kScheme + u':' + QString::number(context));
}

std::optional<int> THelpFile::ContextOfUrl(const QUrl& url) {
    if (url.scheme() != kScheme)
        return std::nullopt;
    // "topic:4001" gives 4001; "topic:abc" and other schemes give nothing.
    return ParseNumber(url.path());
}

} // namespace dormix
