#include "platform/ProfileText.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace profile::text {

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

// Slots made in file order, put in the order of their hashes: a stable
// radix sort by the hash's two halves keeps the file order among equal
// hashes, which is the order the lookups need. A million keys take a few
// milliseconds (a comparison sort took the most of a start-up).
void sortByHash(std::vector<Slot>& table) {
    if (table.size() < 4096) {
        std::sort(table.begin(), table.end());
        return;
    }
    std::vector<Slot> other(table.size());
    for (const int shift : {0, 16}) {
        std::vector<std::size_t> start(65537, 0);
        for (const Slot& s : table) ++start[((s.hash >> shift) & 0xFFFF) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (const Slot& s : table) other[start[(s.hash >> shift) & 0xFFFF]++] = s;
        table.swap(other);
    }
}

void parse(Document& d) {
    d.sections.clear();
    d.keys.clear();
    d.sectionSlots.clear();
    d.sectionOthers.clear();
    d.keySlots.clear();
    d.keyOthers.clear();
    d.sections.push_back(Section{});
    addSlot(d.sectionSlots, d.sectionOthers, {}, 2166136261u, 0);
    quint32 seed = keySeed(0);
    const QChar* p = d.units.constData();
    const qsizetype n = d.units.size();
    bool lastNameEmpty = false;  // of the current section's last key
    for (qsizetype pos = 0; pos < n;) {
        // Empty lines hold nothing: a run of line ends is passed at once.
        if (p[pos] == QLatin1Char('\r') || p[pos] == QLatin1Char('\n')) {
            ++pos;
            continue;
        }
        const LineInfo l = lineAt(d.units, pos);
        pos = l.next;
        if (l.kind == LineInfo::Header) {
            d.sections.push_back(Section{l.start, l.name, d.keys.size()});
            addSlot(d.sectionSlots, d.sectionOthers, view(d, l.name), 2166136261u, d.sections.size() - 1);
            seed = keySeed(d.sections.size() - 1);
        } else if (l.kind == LineInfo::Key) {
            // A line with nothing before '=' is dropped when the key before
            // it had an empty name too.
            const bool first = d.keys.size() == d.sections.back().firstKey;
            if (!l.nameRunEmpty || first || !lastNameEmpty) {
                addSlot(d.keySlots, d.keyOthers, view(d, l.name), seed, d.keys.size());
                d.keys.push_back(l.start);
                lastNameEmpty = l.name.size == 0;
            }
        }
    }
    sortByHash(d.sectionSlots);
    sortByHash(d.keySlots);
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

}  // namespace profile::text
