#include "platform/Profile.h"

#include "platform/Diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace profile {

namespace {

// A value is read through a buffer of this many characters, one of which the
// terminating zero takes.
constexpr qsizetype kValueBuffer = 128;

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

// Where a name lies in the file's text.
struct Span {
    qsizetype start = 0;
    qsizetype size = 0;
};

// One line as the parser classifies it. Offsets are into the whole text.
struct LineInfo {
    enum Kind { Blank, Header, Key } kind = Blank;
    qsizetype start = 0;       // the line's first unit
    qsizetype end = 0;         // one past its text, before the line end
    qsizetype next = 0;        // the next line's first unit
    Span name;                 // the section's or the key's name, up to a NUL
    bool nameRunEmpty = true;  // nothing at all before '=' (a key line)
    bool hasValue = false;     // false for a key line without '='
    qsizetype afterEq = 0;     // first unit after '='
    qsizetype contentEnd = 0;  // end of the text without trailing white space
    Span value;                // blanks trimmed, up to a NUL
};

struct Section {
    qsizetype header = -1;  // where its "[...]" line starts; -1: the lines before the first section
    Span name;
    std::size_t firstKey = 0;  // its keys are keys[firstKey, next section's firstKey)
};

// A name's place in a lookup table: the hash of its letters folded to lower
// case, and which section or key it is.
struct Slot {
    quint32 hash = 0;
    quint32 at = 0;
    bool operator<(const Slot& o) const { return hash != o.hash ? hash < o.hash : at < o.at; }
};

// The file is held as a string of code units: the bytes themselves for an
// 8-bit file (each byte one unit, so unchanged lines go back exactly), the
// 16-bit units for a UTF-16 file. Lines are not stored one by one: only
// where each section and each key line starts, so a file of empty lines
// costs no more than its text. Names and values are decoded only where they
// are compared or returned.
struct Document {
    Encoding encoding = Encoding::Bytes;
    QByteArray bom;
    QByteArray tail;  // an odd last byte of a UTF-16 file
    QString units;
    QString eol;                     // the first line end in the file; empty when there is none
    std::vector<Section> sections;   // sections[0] is the one named ""
    std::vector<qsizetype> keys;     // where each key line starts, in file order
    std::vector<Slot> sectionSlots;  // sections with all-ASCII names, by hash
    std::vector<quint32> sectionOthers;
    std::vector<Slot> keySlots;  // keys with all-ASCII names, by hash of section and name
    std::vector<quint32> keyOthers;
};

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == 0x1A;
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

QByteArray unitsToBytes(QStringView units) { return units.toLatin1(); }

QString bytesToUnits(const QByteArray& b) { return QString::fromLatin1(b.constData(), b.size()); }

bool isUtf16(const Document& d) { return d.encoding == Encoding::Utf16Le || d.encoding == Encoding::Utf16Be; }

QStringView view(const Document& d, Span s) { return QStringView(d.units).mid(s.start, s.size); }

bool allAscii(QStringView s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The text of a name or value as the program sees it.
QString decode(const Document& d, QStringView units) {
    if (isUtf16(d)) return units.toString();
    const QByteArray b = unitsToBytes(units);
    return isUtf8(b) ? QString::fromUtf8(b) : fromCp1252(b);
}

// New text in the file's own units.
QString encode(const Document& d, const QString& text) {
    if (isUtf16(d)) return text;
    return bytesToUnits(text.toUtf8());
}

bool sameName(const Document& d, QStringView units, const QString& wanted) {
    // Plain ASCII reads the same in every encoding; no need to decode it.
    if (allAscii(units)) return units.compare(wanted, Qt::CaseInsensitive) == 0;
    return decode(d, units).compare(wanted, Qt::CaseInsensitive) == 0;
}

// FNV-1a over the letters folded to lower case. Only all-ASCII names are
// hashed: for them the case-blind comparison is plain ASCII folding. Any
// other name can equal an ASCII one under Unicode folding (the Kelvin sign
// and "k"), so those are kept apart and compared one by one.
quint32 foldHash(QStringView s, quint32 seed = 2166136261u) {
    quint32 h = seed;
    for (const QChar c : s) {
        char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') u = char16_t(u + 32);
        h = (h ^ u) * 16777619u;
    }
    return h;
}

quint32 keySeed(std::size_t section) { return foldHash({}, 2166136261u ^ quint32(section * 0x9E3779B1u)); }

// Classifies the line that starts at `start`.
LineInfo lineAt(const QString& u, qsizetype start) {
    LineInfo l;
    const QChar* p = u.constData();
    const qsizetype n = u.size();
    l.start = start;
    qsizetype end = start;
    while (end < n && p[end] != QLatin1Char('\r') && p[end] != QLatin1Char('\n')) ++end;
    l.end = end;
    l.next = end;
    if (end < n) l.next += (p[end] == QLatin1Char('\r') && end + 1 < n && p[end + 1] == QLatin1Char('\n')) ? 2 : 1;

    qsizetype s = start, e = end;
    while (s < e && isSpace(p[s])) ++s;
    while (e > s && isSpace(p[e - 1])) --e;
    if (s >= e) return l;
    auto upToNul = [&](qsizetype from, qsizetype to) {
        qsizetype i = from;
        while (i < to && p[i] != QChar(0)) ++i;
        return Span{from, i - from};
    };

    if (p[s] == QLatin1Char('[')) {
        // The name runs to the line's last ']'.
        qsizetype close = e - 1;
        while (close > s && p[close] != QLatin1Char(']')) --close;
        if (close > s) {
            qsizetype ns = s + 1, ne = close;
            while (ns < ne && isSpace(p[ns])) ++ns;
            while (ne > ns && isSpace(p[ne - 1])) --ne;
            l.kind = LineInfo::Header;
            l.name = upToNul(ns, ne);
            return l;
        }
        // A '[' without ']' is a key without a value, like any other line.
    }

    l.kind = LineInfo::Key;
    l.contentEnd = e;
    qsizetype nameEnd = e;
    qsizetype eq = s;
    while (eq < e && p[eq] != QLatin1Char('=')) ++eq;
    if (eq < e) {
        nameEnd = eq;
        while (nameEnd > s && isSpace(p[nameEnd - 1])) --nameEnd;
        qsizetype vs = eq + 1;
        while (vs < e && isSpace(p[vs])) ++vs;
        l.hasValue = true;
        l.afterEq = eq + 1;
        l.value = upToNul(vs, e);
    }
    l.nameRunEmpty = nameEnd == s;
    l.name = upToNul(s, nameEnd);
    return l;
}

std::size_t keysEnd(const Document& d, std::size_t section) {
    return section + 1 < d.sections.size() ? d.sections[section + 1].firstKey : d.keys.size();
}

void addSlot(std::vector<Slot>& table, std::vector<quint32>& others, QStringView name, quint32 seed, std::size_t at) {
    if (allAscii(name)) table.push_back({foldHash(name, seed), quint32(at)});
    else others.push_back(quint32(at));
}

void buildIndex(Document& d) {
    d.sectionSlots.clear();
    d.sectionOthers.clear();
    d.keySlots.clear();
    d.keyOthers.clear();
    d.keySlots.reserve(d.keys.size());
    for (std::size_t s = 0; s < d.sections.size(); ++s) {
        addSlot(d.sectionSlots, d.sectionOthers, view(d, d.sections[s].name), 2166136261u, s);
        const quint32 seed = keySeed(s);
        for (std::size_t k = d.sections[s].firstKey; k < keysEnd(d, s); ++k)
            addSlot(d.keySlots, d.keyOthers, view(d, lineAt(d.units, d.keys[k]).name), seed, k);
    }
    std::sort(d.sectionSlots.begin(), d.sectionSlots.end());
    std::sort(d.keySlots.begin(), d.keySlots.end());
}

void parse(Document& d) {
    d.sections.clear();
    d.keys.clear();
    d.sections.push_back(Section{});
    const qsizetype n = d.units.size();
    bool lastNameEmpty = false;  // of the current section's last key
    for (qsizetype pos = 0; pos < n;) {
        const LineInfo l = lineAt(d.units, pos);
        pos = l.next;
        if (l.kind == LineInfo::Header) {
            d.sections.push_back(Section{l.start, l.name, d.keys.size()});
        } else if (l.kind == LineInfo::Key) {
            // A line with nothing before '=' is dropped when the key before
            // it had an empty name too.
            const bool first = d.keys.size() == d.sections.back().firstKey;
            if (!l.nameRunEmpty || first || !lastNameEmpty) {
                d.keys.push_back(l.start);
                lastNameEmpty = l.name.size == 0;
            }
        }
    }
    buildIndex(d);
}

Document load(QByteArray data) {
    Document d;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const bool le = uchar(data[0]) == 0xFF;
        d.encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
        d.bom = data.left(2);
        const qsizetype n = (data.size() - 2) / 2;
        d.units.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const auto a = uchar(data[2 + 2 * i]), b = uchar(data[3 + 2 * i]);
            d.units[i] = QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        if ((data.size() - 2) % 2) d.tail = data.right(1);
    } else {
        if (data.startsWith("\xEF\xBB\xBF")) {
            d.encoding = Encoding::Utf8Bom;
            d.bom = data.left(3);
            data.remove(0, 3);
        }
        d.units = bytesToUnits(data);
    }
    data = QByteArray();
    const LineInfo first = lineAt(d.units, 0);
    if (first.next > first.end) d.eol = d.units.mid(first.end, first.next - first.end);
    parse(d);
    return d;
}

QByteArray save(const Document& d) {
    QByteArray out = d.bom;
    if (isUtf16(d)) {
        const bool le = d.encoding == Encoding::Utf16Le;
        out.reserve(out.size() + d.units.size() * 2 + d.tail.size());
        for (const QChar c : d.units) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out += le ? lo : hi;
            out += le ? hi : lo;
        }
    } else {
        out += unitsToBytes(d.units);
    }
    return out + d.tail;
}

// The first of the candidates in `table` with the hash that `matches`.
template <typename Matches>
qsizetype firstSlot(const std::vector<Slot>& table, quint32 hash, Matches&& matches) {
    auto it = std::lower_bound(table.begin(), table.end(), Slot{hash, 0});
    for (; it != table.end() && it->hash == hash; ++it)
        if (matches(it->at)) return it->at;
    return -1;
}

qsizetype findSection(const Document& d, const QString& section) {
    auto matches = [&](std::size_t s) { return sameName(d, view(d, d.sections[s].name), section); };
    if (!allAscii(section)) {
        for (std::size_t s = 0; s < d.sections.size(); ++s)
            if (matches(s)) return qsizetype(s);
        return -1;
    }
    qsizetype best = firstSlot(d.sectionSlots, foldHash(section), matches);
    for (const quint32 s : d.sectionOthers) {
        if (best >= 0 && qsizetype(s) > best) break;
        if (matches(s)) return s;
    }
    return best;
}

qsizetype findKey(const Document& d, std::size_t section, const QString& key) {
    const std::size_t from = d.sections[section].firstKey, to = keysEnd(d, section);
    auto matches = [&](std::size_t k) {
        return k >= from && k < to && sameName(d, view(d, lineAt(d.units, d.keys[k]).name), key);
    };
    if (!allAscii(key)) {
        for (std::size_t k = from; k < to; ++k)
            if (matches(k)) return qsizetype(k);
        return -1;
    }
    qsizetype best = firstSlot(d.keySlots, foldHash(key, keySeed(section)), matches);
    for (auto it = std::lower_bound(d.keyOthers.begin(), d.keyOthers.end(), quint32(from));
         it != d.keyOthers.end() && *it < to; ++it) {
        if (best >= 0 && qsizetype(*it) > best) break;
        if (matches(*it)) return *it;
    }
    return best;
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

QString readValue(const Document& d, const LineInfo& e) {
    if (!e.hasValue) return QString();
    const QString value = view(d, e.value).toString();
    if (d.encoding == Encoding::Bytes) {
        // Windows reads such a file in its code page, one character a byte,
        // so the buffer counts bytes.
        QByteArray cut = unitsToBytes(copyEntry(value));
        if (!isUtf8(unitsToBytes(value))) return fromCp1252(cut);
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
    const QString decoded = decode(d, value);
    QString text = copyEntry(decoded);
    if (!text.isEmpty() && text.back().isHighSurrogate() && decoded.size() > text.size())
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

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// --- editing the parsed file in place ----------------------------------------------------
//
// A write changes one line or adds one or two, and the rest of the file keeps
// its structure: the places after the change move by the change's length. A
// change that could alter how a neighbouring line is taken (a name that
// turns a line into a section, a key that revives a line dropped before it)
// is rare and is answered by parsing the whole text again, so the result is
// always what a fresh parse of the written file gives.

void shiftFrom(Document& d, qsizetype from, qsizetype delta) {
    for (auto it = std::lower_bound(d.keys.begin(), d.keys.end(), from); it != d.keys.end(); ++it) *it += delta;
    for (Section& s : d.sections) {
        if (s.header >= from) {
            s.header += delta;
            s.name.start += delta;
        }
    }
}

void spliceUnits(Document& d, qsizetype at, qsizetype removed, const QString& text) {
    d.units.replace(at, removed, text);
    if (d.eol.isEmpty()) {
        const LineInfo first = lineAt(d.units, 0);
        if (first.next > first.end) d.eol = d.units.mid(first.end, first.next - first.end);
    }
}

// A new key at index `key` of the keys, in `section`, whose line starts at `line`.
bool takeNewKey(Document& d, std::size_t section, std::size_t key, qsizetype line) {
    const LineInfo l = lineAt(d.units, line);
    if (l.kind != LineInfo::Key || l.name.size == 0) return false;
    // After a key with an empty name a following "=..." line was dropped;
    // a named key between them would bring it back.
    if (key > d.sections[section].firstKey && lineAt(d.units, d.keys[key - 1]).name.size == 0) return false;
    d.keys.insert(d.keys.begin() + qsizetype(key), line);
    for (std::size_t s = section + 1; s < d.sections.size(); ++s) ++d.sections[s].firstKey;
    for (Slot& s : d.keySlots)
        if (s.at >= key) ++s.at;
    for (quint32& k : d.keyOthers)
        if (k >= key) ++k;
    const QStringView name = view(d, l.name);
    if (allAscii(name)) {
        const Slot slot{foldHash(name, keySeed(section)), quint32(key)};
        d.keySlots.insert(std::lower_bound(d.keySlots.begin(), d.keySlots.end(), slot), slot);
    } else {
        d.keyOthers.insert(std::lower_bound(d.keyOthers.begin(), d.keyOthers.end(), quint32(key)), quint32(key));
    }
    return true;
}

// Inserts whole lines at `at` (the start of a line, or the end of the text).
// Returns where the inserted text starts (after a line end given to the line
// before, when that was the last one and had none).
qsizetype insertLines(Document& d, qsizetype at, const QStringList& lines) {
    const QString eol = d.eol.isEmpty() ? QStringLiteral("\n") : d.eol;
    QString text;
    const qsizetype n = d.units.size();
    // The line we follow may be the file's last one without a line end.
    const bool mendLast =
        at > 0 && at == n && d.units[n - 1] != QLatin1Char('\r') && d.units[n - 1] != QLatin1Char('\n');
    if (mendLast) text += eol;
    for (const QString& l : lines) text += l + eol;
    shiftFrom(d, at, text.size());
    spliceUnits(d, at, 0, text);
    return at + (mendLast ? eol.size() : 0);
}

// One write, as the Windows function makes it. False when the file already
// says so and stays untouched.
bool applySet(Document& d, const IniSet& set) {
    const QString sec = trimSpaces(set.section);
    const QString k = trimSpaces(set.key);
    if (k.isEmpty()) return false;

    // A line break in a value would start new lines in the file (and could
    // plant keys), and a NUL would end it for every reader: store what a
    // reader would get back.
    QString v = set.value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\n') || v[i] == QLatin1Char('\r') || v[i] == QChar(0)) {
            v.truncate(i);
            break;
        }
    }
    const QString entry = encode(d, k) + QLatin1Char('=') + encode(d, v);

    const qsizetype s = findSection(d, sec);
    if (s < 0) {
        const qsizetype header =
            insertLines(d, d.units.size(), {QLatin1Char('[') + encode(d, sec) + QLatin1Char(']'), entry});
        const LineInfo h = lineAt(d.units, header);
        bool ok = h.kind == LineInfo::Header;
        if (ok) {
            d.sections.push_back(Section{header, h.name, d.keys.size()});
            const QStringView name = view(d, h.name);
            if (allAscii(name)) {
                const Slot slot{foldHash(name), quint32(d.sections.size() - 1)};
                d.sectionSlots.insert(std::lower_bound(d.sectionSlots.begin(), d.sectionSlots.end(), slot), slot);
            } else {
                d.sectionOthers.push_back(quint32(d.sections.size() - 1));
            }
            ok = takeNewKey(d, d.sections.size() - 1, d.keys.size(), h.next);
        }
        if (!ok) parse(d);
        return true;
    }

    if (const qsizetype key = findKey(d, std::size_t(s), k); key >= 0) {
        const LineInfo e = lineAt(d.units, d.keys[std::size_t(key)]);
        if (e.hasValue) {
            // Already there, as it reads or exactly as it is written (" 2"
            // over "= 2"): the line stays as it is, byte for byte.
            if (decode(d, view(d, e.value)) == v ||
                decode(d, QStringView(d.units).mid(e.afterEq, e.contentEnd - e.afterEq)) == v)
                return false;
        }
        // Keep the key as the file spells it, and its indentation.
        const qsizetype from = e.name.start + e.name.size;
        const QString text = QLatin1Char('=') + encode(d, v);
        shiftFrom(d, e.start + 1, text.size() - (e.end - from));
        spliceUnits(d, from, e.end - from, text);
        const LineInfo after = lineAt(d.units, e.start);
        if (after.kind != LineInfo::Key || after.name.start != e.name.start || after.name.size != e.name.size) parse(d);
        return true;
    }

    // After the section's last entry, so a comment or blank line that
    // introduces the next section stays with it.
    const Section& sc = d.sections[std::size_t(s)];
    qsizetype at = sc.header < 0 ? 0 : lineAt(d.units, sc.header).next;
    std::size_t index = sc.firstKey;
    for (std::size_t x = sc.firstKey; x < keysEnd(d, std::size_t(s)); ++x) {
        const LineInfo l = lineAt(d.units, d.keys[x]);
        const QChar c = l.name.size == 0 ? QChar() : d.units[l.name.start];
        if (c != QLatin1Char(';') && c != QLatin1Char('#')) {
            at = l.next;
            index = x + 1;
        }
    }
    const qsizetype line = insertLines(d, at, {entry});
    if (!takeNewKey(d, std::size_t(s), index, line)) parse(d);
    return true;
}

// --- the file on disk ----------------------------------------------------------------------

// What tells one state of a file from another without reading it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// A file changed again within the same tick of the kernel's clock for file
// times (a few milliseconds) keeps its times, and some file systems count
// whole seconds (their times show no nanoseconds): a file whose last change
// is this recent is compared by its bytes before it is trusted.
bool recent(const Identity& id) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec last = std::max(id.mtime, id.ctime, [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
    });
    const bool wholeSeconds = id.mtime.tv_nsec == 0 && id.ctime.tv_nsec == 0;
    const qint64 windowNs = wholeSeconds ? 2'000'000'000LL : 50'000'000LL;
    const qint64 ageNs = qint64(now.tv_sec - last.tv_sec) * 1'000'000'000LL + (now.tv_nsec - last.tv_nsec);
    return ageNs < windowNs;
}

// The parsed file, kept between reads: a start-up or a save parses the file
// once, however many values it reads or writes.
struct Cache {
    bool valid = false;
    Identity id;
    bool racy = false;
    Document doc;
};

std::mutex cacheMutex;
Cache cache;
long long parses = 0;

enum class Got { Absent, Read, Failed };

// Reads the whole file into `data`; Absent when there is no file, Failed
// (with the system's description) when it exists but cannot be read or is
// not a regular file, so a writer does not replace what it could not see.
Got readFile(const QString& file, QByteArray& data, Identity& id, QString& error) {
    const QByteArray path = QFile::encodeName(file);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Got::Absent;
        error = errnoText(errno);
        return Got::Failed;
    }
    struct stat st {};
    Got got = Got::Read;
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno);
        got = Got::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        error = errnoText(EISDIR);
        got = Got::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file");
        got = Got::Failed;
    } else {
        id = identityOf(st);
        data.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        for (;;) {
            if (done == data.size()) data.resize(done + 4096);  // it has grown meanwhile
            const ssize_t n = ::read(fd, data.data() + done, std::size_t(data.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errnoText(errno);
                got = Got::Failed;
                break;
            }
            if (n == 0) break;
            done += n;
        }
        data.truncate(done);
    }
    ::close(fd);
    return got;
}

// Once per file and failure, not once per key: the loader reads dozens.
void warnUnreadable(const QString& file, const QString& why) {
    static QString last;
    if (last == file) return;
    last = file;
    qCWarning(lcSettings).noquote() << "cannot read" << file << "-" << why << "- the defaults stand";
}

// The parsed file, from the cache when the file is as it was. Null when the
// file is absent (an empty document for a writer) or cannot be read.
Document* documentOf(const QString& file, QString* error, bool& exists) {
    exists = false;
    struct stat st {};
    if (cache.valid && ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        identityOf(st) == cache.id && !cache.racy) {
        exists = true;
        return &cache.doc;
    }
    QByteArray data;
    Identity id;
    QString why;
    const Got got = readFile(file, data, id, why);
    if (got == Got::Failed) {
        if (error) *error = why;
        else warnUnreadable(file, why);
        return nullptr;
    }
    if (got == Got::Absent) {
        cache.valid = false;
        if (!error) return nullptr;
        cache.doc = load({});
        return &cache.doc;
    }
    exists = true;
    const bool same = cache.valid && cache.id == id && data == save(cache.doc);
    if (!same) {
        cache.doc = load(std::move(data));
        ++parses;
    }
    cache.valid = true;
    cache.id = id;
    cache.racy = recent(id);
    return &cache.doc;
}

// Writes `bytes` beside the file and renames them over it, so that the old
// file stays whole, byte for byte, until the new one is entirely on the
// disk. Every step is checked: a full disk or a quota shows at the write or
// at the flush to the disk, and the rename then does not happen.
QString replaceFile(const QString& target, const QByteArray& bytes, bool exists) {
    const QString dir = QFileInfo(target).absolutePath();
    mode_t mode = 0666;
    if (exists) {
        // A file that we may not write keeps its contents, even where the
        // folder would let a new one take its place.
        const int probe = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return errnoText(errno);
        struct stat st {};
        if (::fstat(probe, &st) == 0) mode = st.st_mode & 07777;
        ::close(probe);
    } else {
        QDir().mkpath(dir);  // a failure shows when the file is made there
    }

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp =
            QFile::encodeName(target) + '.' + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return errnoText(errno);
    }
    if (fd < 0) return errnoText(EEXIST);
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        return errnoText(err);
    };
    if (exists && ::fchmod(fd, mode) != 0) return fail(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) return fail(errno);
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) return fail(errno);
    // The rename itself reaches the disk with the folder.
    const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return {};
}

// "[LIMIT]Limit1 [LIMIT]Limit2" for the diagnostics trail.
QString named(const std::vector<IniSet>& sets) {
    QStringList keys;
    for (const IniSet& set : sets) keys << QLatin1Char('[') + set.section + QLatin1Char(']') + set.key;
    return keys.join(QLatin1Char(' '));
}

}  // namespace

QString ReadIniValue(const QString& file, const QString& section, const QString& key) {
    const QString k = trimSpaces(key);
    if (k.isEmpty() || file.isEmpty()) return QString();
    const std::lock_guard<std::mutex> lock(cacheMutex);
    bool exists = false;
    const Document* d = documentOf(file, nullptr, exists);
    if (!d) return QString();
    const qsizetype s = findSection(*d, trimSpaces(section));
    if (s < 0) return QString();
    const qsizetype e = findKey(*d, std::size_t(s), k);
    return e >= 0 ? readValue(*d, lineAt(d->units, d->keys[std::size_t(e)])) : QString();
}

std::vector<IniKey> ReadIniKeys(const QString& file) {
    std::vector<IniKey> out;
    if (file.isEmpty()) return out;
    const std::lock_guard<std::mutex> lock(cacheMutex);
    bool exists = false;
    const Document* dp = documentOf(file, nullptr, exists);
    if (!dp) return out;
    const Document& d = *dp;
    for (std::size_t s = 0; s < d.sections.size(); ++s) {
        const QString sec = decode(d, view(d, d.sections[s].name));
        if (trimSpaces(sec) != sec || findSection(d, sec) != qsizetype(s)) continue;
        for (std::size_t k = d.sections[s].firstKey; k < keysEnd(d, s); ++k) {
            const QString key = decode(d, view(d, lineAt(d.units, d.keys[k]).name));
            // A name that a query cannot spell (empty, or with white space
            // left at its end by a NUL) is found by no reader, nor is one
            // hidden by an earlier section or key of the same name.
            if (key.isEmpty() || trimSpaces(key) != key) continue;
            if (findKey(d, s, key) != qsizetype(k)) continue;
            out.push_back({sec, key});
        }
    }
    return out;
}

QString WriteIniValues(const QString& file, const std::vector<IniSet>& sets) {
    if (file.isEmpty()) return QStringLiteral("No file name");
    const std::lock_guard<std::mutex> lock(cacheMutex);
    const QString target = resolveLinks(file);
    QString error;
    bool exists = false;
    Document* d = documentOf(target, &error, exists);
    auto failed = [&] {
        qCWarning(lcSettings).noquote() << "cannot save" << named(sets) << "to" << target << "-" << error;
        return error;
    };
    if (!d) return failed();
    bool changed = false;
    for (const IniSet& set : sets) changed = applySet(*d, set) || changed;
    if (!changed) return {};
    error = replaceFile(target, save(*d), exists);
    if (error.isEmpty()) qCDebug(lcSettings).noquote() << "saved" << named(sets) << "to" << target;
    struct stat st {};
    if (error.isEmpty() && ::stat(QFile::encodeName(target).constData(), &st) == 0) {
        cache.valid = true;
        cache.id = identityOf(st);
        cache.racy = recent(cache.id);
    } else {
        // What the file holds is what it held before: read it again.
        cache.valid = false;
        cache.doc = Document();
        return failed();
    }
    return error;
}

QString WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    return WriteIniValues(file, {IniSet{section, key, value}});
}

long long parseCount() {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    return parses;
}

void forgetParsedFile() {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    cache = Cache();
}

}  // namespace profile
