/*
 * Turns an INI profile into a list of sections that hold their lines as raw bytes, and writes that
 * list back. The constructor reads the file whole and Parse splits it into sections. Section names
 * are indexed by NameKey, in file order, and key names within a section map to line indexes. Reads
 * go through Find and FindKey to the first section and first key of a name, and return the bytes
 * after "=". Writes edit a key line in place or insert one below the section's last key, and set
 * modified. UpdateFile serializes every section not erased and replaces the file through
 * QSaveFile.
 */
#include "IniFile.h"

#include "Exception.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace dormix {

namespace {

// Marks "no line" in Line::valuePos and Section::lastKey; no real index reaches the largest
// size_t.
constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
// The UTF-8 byte-order mark: Parse strips it, and Serialize puts it back when bom is set.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// raw is kept unchanged, so a line that is never written serializes exactly as it was read.
// valuePos stays kNoLine for comments, blank lines, lines without "=", and lines whose key is
// empty.
struct Line {
    std::string raw;                // the line's bytes without "\n"; may end in "\r"
    std::size_t valuePos = kNoLine; // key lines: offset just after the "="
};

// Tells WriteString whether a rewritten line must get its CR back, so a CR LF line stays CR LF.
bool EndsInCr(const std::string& raw) {
    return !raw.empty() && raw.back() == '\r';
}

// The view points into raw, so it is valid only while that string lives and is unchanged.
std::string_view ContentOf(const std::string& raw) {
    std::string_view s = raw;
    if (!s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs count as blanks; other whitespace is kept as part of a name.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII only: bytes of UTF-8 characters are left as they are, so non-ASCII names match only with
// the same case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The same key form is used for the section index and for key maps: " Main " and "MAIN" both give
// "main".
std::string NameKey(std::string_view name) {
    return Lower(Trim(name));
}

// A written value stays on its line: every CR LF, CR or LF becomes one space.
std::string OneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r') {
            out += ' ';
            // CR LF counts as a single break, so "a\r\nb" gives "a b" and not "a  b".
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Cuts a text to the longest prefix of at most max bytes that does not end
// inside a UTF-8 character.
std::string CutText(std::string_view text, std::size_t max) {
    if (text.size() <= max)
        return std::string(text);
    std::size_t n = max;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Here text.size() > max, so byte(n) exists; it is the first byte cut off. A continuation byte
    // (10xxxxxx) means the cut falls inside a character.
    if ((byte(n) & 0xC0) == 0x80) {
        // The first byte left out continues a character: find its lead byte.
        std::size_t start = n;
        // A UTF-8 character has at most four bytes, so at most three steps back reach its lead
        // byte.
        for (int back = 0; start > 0 && back < 3 && (byte(start) & 0xC0) == 0x80; ++back)
            --start;
        const unsigned char lead = byte(start);
        // Example: "aé" is 61 C3 A9 and max is 2. byte(2) = A9, start = 1, lead C3 gives length 2,
        // and 1 + 2 > 2, so n = 1 and the result is "a". A stray continuation byte with no lead
        // gives length 0, and the cut stays at max.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length > 0 && start + length > n)
            n = start;
    }
    return std::string(text.substr(0, n));
}

// Sections live in unique_ptrs, so the Section pointers in index and the references FindOrAdd
// returns stay valid as more sections are added.
struct Section {
    bool hasHeader = false;
    std::string header;                                // raw header line
    std::vector<Line> lines;                           // body lines up to the next header
    // Filled only for sections with a header, so keys before the first header are kept but can
    // never be read or written.
    std::unordered_map<std::string, std::size_t> keys; // lower-cased key -> first line
    // Index in lines of the last key line; WriteString inserts new keys right after it.
    std::size_t lastKey = kNoLine;
    // An erased section stays in the list but Serialize skips it.
    bool erased = false;
};

// fsync, where the file system supports it.
bool SyncedToDisk(int fd) {
    if (fd < 0)
        return false;
    if (::fsync(fd) == 0)
        return true;
    // EINVAL and ENOTSUP mean the file system cannot sync, which counts as success; any other
    // error fails the save.
    return errno == EINVAL || errno == ENOTSUP;
}

// Reads a regular file whole. A missing file reads as empty. False when
// something is there that cannot be read as a file; opening never blocks (a
// FIFO in the file's place would otherwise wait for a writer).
bool ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only a missing file reads as empty with success; a permission error and every other open
    // failure make the file unreadable.
    if (fd < 0)
        return errno == ENOENT;
    struct stat st {};
    // Directories, FIFOs and devices fail the S_ISREG check, so nothing is read from them.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read of 0 is end of file and succeeds; a negative read is an error.
            ok = n == 0;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // On failure the data is cleared, so the profile parses as empty.
    if (!ok)
        data.clear();
    return ok;
}

} // namespace

// bom, crlf and finalEol record the file's layout so that Serialize reproduces it.
struct TIniFile::Impl {
    std::string fileName;
    std::string fullPath;
    bool bom = false;
    bool crlf = false;
    bool finalEol = true;
    bool modified = false;
    // Something is at the path that could not be read as a file (a directory,
    // a FIFO, a file without read permission): it is never replaced.
    bool unreadable = false;
    std::vector<std::unique_ptr<Section>> sections;               // [0]: lines before any section
    // The front entry of each list is the section that is read and written; later duplicates are
    // only kept.
    std::unordered_map<std::string, std::vector<Section*>> index; // in file order

    void Parse(std::string_view data);
    std::string Serialize() const;
    const Section* Find(const std::string& name) const;
    Section& FindOrAdd(const std::string& name);
    const Line* FindKey(const std::string& section, const std::string& key) const;
    // The "\n" is added by Serialize, so a new line stores only the CR, and only in CR LF files.
    std::string NewLineEnd() const { return crlf ? "\r" : ""; }
};

void TIniFile::Impl::Parse(std::string_view data) {
    sections.clear();
    index.clear();
    sections.push_back(std::make_unique<Section>());
    if (data.substr(0, kBom.size()) == kBom) {
        bom = true;
        data.remove_prefix(kBom.size());
    }
    // An empty file counts as ending in a newline, so a new file gets one.
    finalEol = data.empty() || data.back() == '\n';
    Section* current = sections.back().get();
    bool first = true;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t eol = data.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = data.size();
        std::string raw(data.substr(pos, eol - pos));
        pos = eol + 1;
        if (first) {
            // Only the first line decides the style of new lines; existing lines keep their own
            // endings.
            crlf = EndsInCr(raw);
            first = false;
        }
        const std::string_view content = ContentOf(raw);
        std::string_view t = content;
        while (!t.empty() && IsBlank(t.front()))
            t.remove_prefix(1);
        // A header is any line whose first non-blank character is "[". The name ends at the first
        // "]" or at the end of the line: "[a]x" names "a" and "[abc" names "abc".
        if (!t.empty() && t.front() == '[') {
            std::string_view name = t.substr(1);
            const std::size_t close = name.find(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            std::string nameKey = NameKey(name); // before raw is moved away
            auto section = std::make_unique<Section>();
            section->hasHeader = true;
            section->header = std::move(raw);
            current = section.get();
            // A duplicate name is appended, so the list stays in file order.
            index[std::move(nameKey)].push_back(current);
            sections.push_back(std::move(section));
            continue;
        }
        std::size_t valuePos = kNoLine;
        // Only a first non-blank ";" or "#" makes a comment: "key=;x" is key "key" with value
        // ";x".
        const bool comment = !t.empty() && (t.front() == ';' || t.front() == '#');
        if (!comment) {
            // The split is at the first "=", and only the key is trimmed: "a = b=c" gives key "a"
            // and value " b=c".
            const std::size_t eq = content.find('=');
            if (eq != std::string_view::npos) {
                const std::string_view key = Trim(content.substr(0, eq));
                if (!key.empty()) {
                    valuePos = eq + 1;
                    const std::size_t at = current->lines.size();
                    if (current->hasHeader)
                        current->keys.emplace(Lower(key), at);
                    current->lastKey = at;
                }
            }
        }
        Line line{std::move(raw), valuePos};
        current->lines.push_back(std::move(line));
    }
}

std::string TIniFile::Impl::Serialize() const {
    // Only sizes the reserve; the extra byte counted for section 0's empty header just
    // over-reserves.
    std::size_t size = kBom.size();
    for (const auto& s : sections)
        if (!s->erased) {
            size += s->header.size() + 1;
            for (const Line& l : s->lines)
                size += l.raw.size() + 1;
        }
    std::string out;
    out.reserve(size);
    if (bom)
        out += kBom;
    // Removes the final "\n" only when at least one line was written, so an empty profile never
    // pops from the BOM.
    bool any = false;
    auto add = [&](const std::string& raw) {
        out += raw;
        out += '\n';
        any = true;
    };
    for (const auto& s : sections) {
        if (s->erased)
            continue;
        if (s->hasHeader)
            add(s->header);
        for (const Line& l : s->lines)
            add(l.raw);
    }
    // A file that had no final newline gets none back: "a=1" reads and writes as "a=1".
    if (any && !finalEol)
        out.pop_back();
    return out;
}

// Returns null once EraseSection has removed every section of the name.
const Section* TIniFile::Impl::Find(const std::string& name) const {
    const auto it = index.find(NameKey(name));
    if (it == index.end() || it->second.empty())
        return nullptr;
    return it->second.front();
}

// When no section of that name exists, it is appended at the end of the file. The header keeps the
// name's own spelling and blanks, while the index uses the trimmed, lower-cased form.
Section& TIniFile::Impl::FindOrAdd(const std::string& name) {
    auto& list = index[NameKey(name)];
    if (!list.empty())
        return *list.front();
    auto section = std::make_unique<Section>();
    section->hasHeader = true;
    // OneLine stops a name with a line break from splitting the header into two lines.
    section->header = "[" + OneLine(name) + "]" + NewLineEnd();
    list.push_back(section.get());
    sections.push_back(std::move(section));
    finalEol = true;
    modified = true;
    return *sections.back();
}

const Line* TIniFile::Impl::FindKey(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    if (s == nullptr)
        return nullptr;
    const auto it = s->keys.find(NameKey(key));
    if (it == s->keys.end())
        return nullptr;
    return &s->lines[it->second];
}

TIniFile::TIniFile(const std::string& fileName) : d(std::make_unique<Impl>()) {
    d->fileName = fileName;
    std::error_code ec;
    // absolute() can fail, for example when the working folder is gone; the path as given is then
    // used in messages.
    const auto absolute = std::filesystem::absolute(fileName, ec);
    d->fullPath = ec ? fileName : absolute.string();
    std::string data;
    d->unreadable = !ReadWholeFile(fileName, data);
    d->Parse(data);
}

TIniFile::~TIniFile() = default;

const std::string& TIniFile::FileName() const {
    return d->fileName;
}
const std::string& TIniFile::FullPath() const {
    return d->fullPath;
}

bool TIniFile::Readable() const {
    return !d->unreadable;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const Line* line = d->FindKey(section, key);
    if (line == nullptr)
        return defaultValue;
    // The value is every byte after "=" up to the CR, untrimmed, cut to kMaxTextLength.
    const std::string_view content = ContentOf(line->raw);
    return CutText(content.substr(line->valuePos), kMaxTextLength);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const {
    const Line* line = d->FindKey(section, key);
    if (line == nullptr)
        return defaultValue;
    std::int32_t value = 0;
    // Text that is not a profile integer gives the default, not 0.
    if (!TryParseProfileInteger(ContentOf(line->raw).substr(line->valuePos), value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    // Any nonzero integer is true; text such as "yes" is not an integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

TDateTime TIniFile::ReadDateTime(const std::string& section, const std::string& key,
                                 TDateTime defaultValue) const {
    // A missing key returns the default without converting anything; otherwise the text, cut as
    // ReadString cuts it, goes to TryStrToDateTime.
    const Line* line = d->FindKey(section, key);
    if (line == nullptr)
        return defaultValue;
    TDateTime value = 0;
    if (!TryStrToDateTime(ReadString(section, key, {}), value))
        return defaultValue;
    return value;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // Creates the section even when the value turns out unchanged; that creation alone sets
    // modified.
    Section& s = d->FindOrAdd(section);
    const std::string text = OneLine(value);
    const std::string lowerKey = NameKey(key);
    const auto it = s.keys.find(lowerKey);
    if (it != s.keys.end()) {
        Line& line = s.lines[it->second];
        const bool cr = EndsInCr(line.raw);
        const std::string_view old = ContentOf(line.raw).substr(line.valuePos);
        // An unchanged value leaves modified as it was, so UpdateFile does not rewrite the file
        // for it.
        if (old == text)
            return;
        // Keeps everything up to "=", so the key's spelling and blanks survive; only the value is
        // replaced.
        line.raw.resize(line.valuePos);
        line.raw += text;
        if (cr)
            line.raw += '\r';
        d->modified = true;
        return;
    }
    // A new key goes below the section's last key (before trailing comments
    // and blank lines), so no existing key line moves.
    const std::string name = OneLine(std::string(Trim(key)));
    // With no key yet, the line goes first in the body, right after the header. Example: lastKey 2
    // gives at = 3.
    const std::size_t at = s.lastKey == kNoLine ? 0 : s.lastKey + 1;
    Line line{name + "=" + text + d->NewLineEnd(), name.size() + 1};
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    s.keys.emplace(lowerKey, at);
    s.lastKey = at;
    // The new line may be the last one, and it must end in a newline like the line before it.
    d->finalEol = true;
    d->modified = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key,
                            std::int32_t value) {
    // Decimal text, which TryParseProfileInteger reads back to the same value.
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteDateTime(const std::string& section, const std::string& key, TDateTime value) {
    // The locale's date-time text, which TryStrToDateTime reads back; NaN writes an empty value.
    WriteString(section, key, DateTimeToStr(value));
}

bool TIniFile::SectionExists(const std::string& section) const {
    const Section* s = d->Find(section);
    // A section that holds only comments or blank lines counts as absent, and only its first
    // occurrence is checked.
    return s != nullptr && !s->keys.empty();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return d->FindKey(section, key) != nullptr;
}

// Only the first occurrence is erased; a later duplicate then becomes the one found, so calling
// again erases that one too.
void TIniFile::EraseSection(const std::string& section) {
    const auto it = d->index.find(NameKey(section));
    if (it == d->index.end() || it->second.empty())
        return;
    it->second.front()->erased = true;
    it->second.erase(it->second.begin());
    d->modified = true;
}

bool TIniFile::Modified() const {
    return d->modified;
}

void TIniFile::UpdateFile() {
    // Without changes the file is not touched, and even an unreadable one raises no error.
    if (!d->modified)
        return;
    const std::string data = d->Serialize();
    // QFile::decodeName turns the local 8-bit path into a QString.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(d->fileName)));
    const auto fail = [this]() {
        return Exception(QT_TRANSLATE_NOOP("Exception", "Unable to write to %1"), d->fullPath);
    };
    // What could not be read cannot be kept: saving would replace it.
    if (d->unreadable)
        throw fail();
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    // QSaveFile buffers small writes and, when the buffer cannot be written at
    // commit (a full disk), still renames the short temporary file over the
    // old one. So flush and sync here, where a failure can still cancel.
    if (file.write(data.data(), static_cast<qint64>(data.size())) !=
            static_cast<qint64>(data.size()) ||
        !file.flush() || !SyncedToDisk(file.handle())) {
        // cancelWriting drops the temporary file, so the old file stays as it was.
        file.cancelWriting();
        throw fail();
    }
    // If the rename fails, modified stays true and a later call tries again.
    if (!file.commit())
        throw fail();
    d->modified = false;
}

// Only leading blanks are skipped: a trailing blank fails the whole parse, so "12 " is false.
bool TryParseProfileInteger(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    text.remove_prefix(i);
    bool hex = false;
    if (!text.empty() && text.front() == '$') {
        hex = true;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    if (hex) {
        if (text.empty())
            return false;
        std::uint64_t v = 0;
        for (const char c : text) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            v = v * 16 + static_cast<std::uint64_t>(digit);
            // The check after each digit keeps v far below 64-bit overflow; leading zeros are
            // allowed, as in "$000000001".
            if (v > 0xFFFFFFFFull)
                return false;
        }
        // The digits are read as a 32-bit pattern: "$FFFFFFFF" gives -1 and "$80000000" gives
        // -2147483648.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    std::int64_t v = 0;
    // The limit is one larger for negatives: "-2147483648" parses, while "2147483648" is false.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > limit)
            return false;
    }
    // v is at most 2^31 here, so -v always fits the signed 32-bit range.
    value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

} // namespace dormix
