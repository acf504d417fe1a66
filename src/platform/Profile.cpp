#include "platform/Profile.h"

#include "platform/Diagnostics.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace profile {

namespace {

// A value is read through a buffer of this many characters, one of which the
// terminating zero takes.
constexpr qsizetype kValueBuffer = 128;

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

// The file is handled as a string of code units: the bytes themselves for an
// 8-bit file (each byte one unit, so unchanged lines go back exactly), the
// 16-bit units for a UTF-16 file. Names and values are decoded only where
// they are compared or returned.
struct Line {
    QString text;  // without its line end
    QString eol;   // "\r\n", "\r", "\n", or empty for a last line without one
};

struct Entry {
    qsizetype line = 0;
    qsizetype nameStart = 0;   // where the key name starts in the line
    QString name;              // up to a NUL
    bool hasValue = false;     // false for a line without '='
    qsizetype afterEq = 0;     // first unit after '='
    qsizetype contentEnd = 0;  // end of the line's text without trailing white space
    QString value;             // blanks trimmed, up to a NUL
};

struct Section {
    qsizetype header = -1;  // -1: the lines before the first section line
    qsizetype end = 0;      // one past its last line
    QString name;
    std::vector<Entry> keys;
};

struct Document {
    Encoding encoding = Encoding::Bytes;
    QByteArray bom;
    QByteArray tail;  // an odd last byte of a UTF-16 file
    std::vector<Line> lines;
    std::vector<Section> sections;  // sections[0] is the one named ""
};

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == 0x1A;
}

QString upToNul(const QString& s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(const QByteArray& b) {
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = uchar(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        char32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + more >= n) return false;
        for (int k = 1; k <= more; ++k) {
            const auto cc = uchar(b[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// Windows code page 1252; its five unassigned bytes map to the control
// characters of the same number, as Windows maps them, so nothing is lost.
QString fromCp1252(const QByteArray& b) {
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s(b.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto c = uchar(b[i]);
        s[i] = QChar((c >= 0x80 && c < 0xA0) ? high[c - 0x80] : char16_t(c));
    }
    return s;
}

QByteArray unitsToBytes(const QString& units) { return units.toLatin1(); }

QString bytesToUnits(const QByteArray& b) { return QString::fromLatin1(b.constData(), b.size()); }

// The text of a name or value as the program sees it.
QString decode(const Document& d, const QString& units) {
    if (d.encoding == Encoding::Utf16Le || d.encoding == Encoding::Utf16Be) return units;
    const QByteArray b = unitsToBytes(units);
    return isUtf8(b) ? QString::fromUtf8(b) : fromCp1252(b);
}

// New text in the file's own units.
QString encode(const Document& d, const QString& text) {
    if (d.encoding == Encoding::Utf16Le || d.encoding == Encoding::Utf16Be) return text;
    return bytesToUnits(text.toUtf8());
}

bool sameName(const Document& d, const QString& units, const QString& wanted) {
    return decode(d, units).compare(wanted, Qt::CaseInsensitive) == 0;
}

void parse(Document& d) {
    d.sections.clear();
    d.sections.push_back(Section{});
    for (qsizetype i = 0; i < qsizetype(d.lines.size()); ++i) {
        const QString& t = d.lines[std::size_t(i)].text;
        qsizetype s = 0, e = t.size();
        while (s < e && isSpace(t[s])) ++s;
        while (e > s && isSpace(t[e - 1])) --e;
        if (s >= e) continue;

        if (t[s] == QLatin1Char('[')) {
            // The name runs to the line's last ']'.
            const qsizetype close = t.lastIndexOf(QLatin1Char(']'), e - 1);
            if (close > s) {
                d.sections.back().end = i;
                Section sec;
                sec.header = i;
                sec.name = upToNul(trimSpaces(t.mid(s + 1, close - s - 1)));
                d.sections.push_back(std::move(sec));
                continue;
            }
            // A '[' without ']' is a key without a value, like any other line.
        }

        Entry en;
        en.line = i;
        en.nameStart = s;
        en.contentEnd = e;
        qsizetype nameEnd = e;
        const qsizetype eq = t.indexOf(QLatin1Char('='), s);
        if (eq >= 0 && eq < e) {
            nameEnd = eq;
            while (nameEnd > s && isSpace(t[nameEnd - 1])) --nameEnd;
            qsizetype vs = eq + 1;
            while (vs < e && isSpace(t[vs])) ++vs;
            en.hasValue = true;
            en.afterEq = eq + 1;
            en.value = upToNul(t.mid(vs, e - vs));
        }
        en.name = upToNul(t.mid(s, nameEnd - s));
        // A line with nothing before '=' is dropped when the key before it
        // had an empty name too.
        std::vector<Entry>& keys = d.sections.back().keys;
        if (nameEnd > s || keys.empty() || !keys.back().name.isEmpty()) keys.push_back(std::move(en));
    }
    d.sections.back().end = qsizetype(d.lines.size());
}

Document load(QByteArray data) {
    Document d;
    QString units;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const bool le = uchar(data[0]) == 0xFF;
        d.encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
        d.bom = data.left(2);
        const qsizetype n = (data.size() - 2) / 2;
        units.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const auto a = uchar(data[2 + 2 * i]), b = uchar(data[3 + 2 * i]);
            units[i] = QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        if ((data.size() - 2) % 2) d.tail = data.right(1);
    } else {
        if (data.startsWith("\xEF\xBB\xBF")) {
            d.encoding = Encoding::Utf8Bom;
            d.bom = data.left(3);
            data.remove(0, 3);
        }
        units = bytesToUnits(data);
    }

    qsizetype pos = 0;
    const qsizetype n = units.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && units[end] != QLatin1Char('\r') && units[end] != QLatin1Char('\n')) ++end;
        Line l;
        l.text = units.mid(pos, end - pos);
        if (end < n) {
            const bool crlf = units[end] == QLatin1Char('\r') && end + 1 < n && units[end + 1] == QLatin1Char('\n');
            l.eol = units.mid(end, crlf ? 2 : 1);
        }
        pos = end + l.eol.size();
        d.lines.push_back(std::move(l));
    }
    parse(d);
    return d;
}

QByteArray save(const Document& d) {
    QString units;
    for (const Line& l : d.lines) units += l.text + l.eol;
    QByteArray out = d.bom;
    if (d.encoding == Encoding::Utf16Le || d.encoding == Encoding::Utf16Be) {
        const bool le = d.encoding == Encoding::Utf16Le;
        out.reserve(out.size() + units.size() * 2 + d.tail.size());
        for (const QChar c : units) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out += le ? lo : hi;
            out += le ? hi : lo;
        }
    } else {
        out += unitsToBytes(units);
    }
    return out + d.tail;
}

// Reads the whole file; false when it exists but cannot be read (or is not
// a regular file), so a writer does not replace what it could not see.
bool readAll(const QString& file, QByteArray& data, bool& exists) {
    data.clear();
    const QFileInfo fi(file);
    exists = fi.exists();
    if (!exists) return true;
    if (!fi.isFile()) return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    data = f.readAll();
    return f.error() == QFileDevice::NoError;
}

const Section* findSection(const Document& d, const QString& section) {
    for (const Section& s : d.sections)
        if (sameName(d, s.name, section)) return &s;
    return nullptr;
}

const Entry* findKey(const Document& d, const Section& s, const QString& key) {
    for (const Entry& e : s.keys)
        if (sameName(d, e.name, key)) return &e;
    return nullptr;
}

// The value as the buffer returns it: one pair of matching quotes removed,
// cut to the buffer, the cut coming first (so a quoted value that fills the
// buffer loses its last character instead of its closing quote).
QString copyEntry(const QString& value) {
    QString v = value;
    bool quoted = false;
    if (v.size() >= 2 && (v[0] == QLatin1Char('"') || v[0] == QLatin1Char('\'')) && v.back() == v[0]) {
        quoted = true;
        v.remove(0, 1);
    }
    const bool fits = v.size() <= kValueBuffer;
    v.truncate(kValueBuffer - 1);
    if (quoted && fits) v.chop(1);
    return v;
}

QString readValue(const Document& d, const Entry& e) {
    if (!e.hasValue) return QString();
    if (d.encoding == Encoding::Bytes) {
        // Windows reads such a file in its code page, one character a byte,
        // so the buffer counts bytes.
        QByteArray cut = unitsToBytes(copyEntry(e.value));
        if (!isUtf8(unitsToBytes(e.value))) return fromCp1252(cut);
        // Drop a character that the cut took in half.
        qsizetype lead = cut.size();
        while (lead > 0 && (uchar(cut[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0 && uchar(cut[lead - 1]) >= 0xC0) {
            const auto c = uchar(cut[lead - 1]);
            const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (cut.size() - (lead - 1) < need) cut.truncate(lead - 1);
        }
        return QString::fromUtf8(cut);
    }
    QString text = copyEntry(decode(d, e.value));
    if (!text.isEmpty() && text.back().isHighSurrogate() && decode(d, e.value).size() > text.size())
        text.chop(1);  // never half a character
    return text;
}

// Symbolic links are followed so that writing keeps the link and changes the
// file it points to.
QString resolveLinks(const QString& file) {
    QString path = file;
    for (int hop = 0; hop < 32; ++hop) {
        const QFileInfo fi(path);
        if (!fi.isSymLink()) break;
        path = fi.symLinkTarget();
    }
    return path;
}

// Once per file and failure, not once per key: the loader reads dozens.
void warnUnreadable(const QString& file) {
    static QString last;
    if (last == file) return;
    last = file;
    qCWarning(lcSettings).noquote() << "cannot read" << file << "- the defaults stand";
}

bool loadFile(const QString& file, Document& d) {
    QByteArray data;
    bool exists = false;
    if (!readAll(file, data, exists)) warnUnreadable(file);
    if (!exists) return false;
    d = load(std::move(data));
    return true;
}

}  // namespace

QString ReadIniValue(const QString& file, const QString& section, const QString& key) {
    const QString k = trimSpaces(key);
    if (k.isEmpty()) return QString();
    Document d;
    if (!loadFile(file, d)) return QString();
    const Section* s = findSection(d, trimSpaces(section));
    if (!s) return QString();
    const Entry* e = findKey(d, *s, k);
    return e ? readValue(d, *e) : QString();
}

std::vector<IniKey> ReadIniKeys(const QString& file) {
    std::vector<IniKey> out;
    Document d;
    if (!loadFile(file, d)) return out;
    for (const Section& s : d.sections) {
        const QString sec = decode(d, s.name);
        if (trimSpaces(sec) != sec || findSection(d, sec) != &s) continue;
        for (const Entry& e : s.keys) {
            const QString key = decode(d, e.name);
            // A name that a query cannot spell (empty, or with white space
            // left at its end by a NUL) is found by no reader, nor is one
            // hidden by an earlier section or key of the same name.
            if (key.isEmpty() || trimSpaces(key) != key) continue;
            if (findKey(d, s, key) != &e) continue;
            out.push_back({sec, key});
        }
    }
    return out;
}

void WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    const QString sec = trimSpaces(section);
    const QString k = trimSpaces(key);
    if (file.isEmpty() || k.isEmpty()) return;

    // A line break in a value would start new lines in the file (and could
    // plant keys), and a NUL would end it for every reader: store what a
    // reader would get back.
    QString v = value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\n') || v[i] == QLatin1Char('\r') || v[i] == QChar(0)) {
            v.truncate(i);
            break;
        }
    }

    const QString target = resolveLinks(file);
    QByteArray data;
    bool exists = false;
    auto failed = [&](const QString& why) {
        qCWarning(lcSettings).noquote() << "cannot save" << section << key << "to" << target << "-" << why;
    };
    if (!readAll(target, data, exists)) return failed(QStringLiteral("the file cannot be read"));
    Document d = load(std::move(data));

    QString eol = QStringLiteral("\n");
    for (const Line& l : d.lines) {
        if (!l.eol.isEmpty()) {
            eol = l.eol;
            break;
        }
    }
    auto lineAt = [&](qsizetype at, const QString& text) {
        // The line we follow may be the file's last one without a line end.
        if (at > 0 && d.lines[std::size_t(at - 1)].eol.isEmpty()) d.lines[std::size_t(at - 1)].eol = eol;
        d.lines.insert(d.lines.begin() + at, Line{text, eol});
    };
    const QString entry = encode(d, k) + QLatin1Char('=') + encode(d, v);

    const Section* s = findSection(d, sec);
    if (!s) {
        lineAt(qsizetype(d.lines.size()), QLatin1Char('[') + encode(d, sec) + QLatin1Char(']'));
        lineAt(qsizetype(d.lines.size()), entry);
    } else if (const Entry* e = findKey(d, *s, k)) {
        if (e->hasValue) {
            // Already there, as it reads or exactly as it is written (" 2"
            // over "= 2"): the line stays as it is, byte for byte.
            const QString& t = d.lines[std::size_t(e->line)].text;
            if (decode(d, e->value) == v || decode(d, t.mid(e->afterEq, e->contentEnd - e->afterEq)) == v) return;
        }
        // Keep the key as the file spells it, and its indentation.
        Line& line = d.lines[std::size_t(e->line)];
        line.text = line.text.left(e->nameStart + e->name.size()) + QLatin1Char('=') + encode(d, v);
    } else {
        // After the section's last entry, so a comment or blank line that
        // introduces the next section stays with it.
        qsizetype at = s->header + 1;
        for (const Entry& x : s->keys) {
            const QChar c = x.name.isEmpty() ? QChar() : x.name[0];
            if (c != QLatin1Char(';') && c != QLatin1Char('#')) at = x.line + 1;
        }
        lineAt(at, entry);
    }

    const QByteArray out = save(d);
    if (!exists) {
        const QString dir = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(dir)) return failed(QStringLiteral("its folder cannot be made"));
    }
    // Written beside the file and renamed over it, so a crash in the middle
    // cannot leave a cut settings file behind.
    QSaveFile f(target);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly)) return failed(f.errorString());
    if (f.write(out) != out.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return failed(why);
    }
    if (!f.commit()) return failed(f.errorString());
    qCDebug(lcSettings).noquote() << "saved" << section << key << "to" << target;
}

}  // namespace profile
