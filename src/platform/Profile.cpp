#include "platform/Profile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <vector>

namespace profile {

namespace {

// A value is read through a buffer of this many characters, one of which the
// terminating zero takes.
constexpr qsizetype kValueBuffer = 128;

const QByteArray kBom("\xEF\xBB\xBF", 3);

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(const QByteArray& b) {
    qsizetype s = 0, e = b.size();
    while (s < e && isBlank(b[s])) ++s;
    while (e > s && isBlank(b[e - 1])) --e;
    return b.mid(s, e - s);
}

bool sameName(const QByteArray& raw, const QString& wanted) {
    return QString::fromUtf8(raw).compare(wanted, Qt::CaseInsensitive) == 0;
}

// One physical line of the file. `text` has no line end; `eol` is the line
// end exactly as it was ("\r\n", "\n", or empty for a last line without one).
struct Line {
    QByteArray text;
    QByteArray eol;
};

enum class Kind { Other, Section, Entry };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArray name;          // section or key name, blanks trimmed
    QByteArray value;         // entry value, blanks trimmed
    qsizetype keyEnd = 0;     // end of the key name in the line's text
};

Parsed parseLine(const QByteArray& text) {
    Parsed p;
    qsizetype s = 0;
    while (s < text.size() && isBlank(text[s])) ++s;
    if (s < text.size() && text[s] == '[') {
        const qsizetype close = text.indexOf(']', s + 1);
        if (close >= 0) {
            p.kind = Kind::Section;
            p.name = trimBlanks(text.mid(s + 1, close - s - 1));
            return p;
        }
    }
    const qsizetype eq = text.indexOf('=', s);
    if (eq < 0) return p;  // kept in the file, names no key
    qsizetype ke = eq;
    while (ke > s && isBlank(text[ke - 1])) --ke;
    p.kind = Kind::Entry;
    p.name = text.mid(s, ke - s);
    p.keyEnd = ke;
    p.value = trimBlanks(text.mid(eq + 1));
    return p;
}

struct Document {
    QByteArray bom;
    std::vector<Line> lines;
};

Document split(QByteArray data) {
    Document d;
    if (data.startsWith(kBom)) {
        d.bom = kBom;
        data.remove(0, kBom.size());
    }
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        Line l;
        if (nl < 0) {
            l.text = data.mid(pos);
            pos = data.size();
        } else {
            l.text = data.mid(pos, nl - pos);
            l.eol = "\n";
            pos = nl + 1;
        }
        if (!l.eol.isEmpty() && l.text.endsWith('\r')) {
            l.text.chop(1);
            l.eol = "\r\n";
        }
        d.lines.push_back(std::move(l));
    }
    return d;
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

// Index of the first line of the first section named `section`, or -1; the
// section runs to the next section line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;  // one past its last line
};

SectionSpan findSection(const std::vector<Line>& lines, const QString& section) {
    SectionSpan span;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Parsed p = parseLine(lines[std::size_t(i)].text);
        if (p.kind != Kind::Section) continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(p.name, section)) span.header = i;
    }
    if (span.header >= 0) span.end = qsizetype(lines.size());
    return span;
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

}  // namespace

QString ReadIniValue(const QString& file, const QString& section, const QString& key) {
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    if (k.isEmpty()) return QString();
    QByteArray data;
    bool exists = false;
    if (!readAll(file, data, exists) || !exists) return QString();

    const Document doc = split(data);
    const SectionSpan span = findSection(doc.lines, sec);
    if (span.header < 0) return QString();
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const Parsed p = parseLine(doc.lines[std::size_t(i)].text);
        if (p.kind != Kind::Entry || !sameName(p.name, k)) continue;
        QByteArray v = p.value;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        QString text = QString::fromUtf8(v);
        if (text.size() >= kValueBuffer) {
            qsizetype n = kValueBuffer - 1;
            if (text.at(n - 1).isHighSurrogate()) --n;  // never half a character
            text.truncate(n);
        }
        return text;
    }
    return QString();
}

void WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    if (file.isEmpty() || sec.isEmpty() || k.isEmpty()) return;

    // A line break in a value would start new lines in the file (and could
    // plant keys); a reader would get back only its first line, so store that.
    QString v = value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\n') || v[i] == QLatin1Char('\r')) {
            v.truncate(i);
            break;
        }
    }

    const QString target = resolveLinks(file);
    QByteArray data;
    bool exists = false;
    if (!readAll(target, data, exists)) return;

    Document doc = split(data);
    QByteArray eol = "\n";
    for (const Line& l : doc.lines) {
        if (!l.eol.isEmpty()) {
            eol = l.eol;
            break;
        }
    }
    const QByteArray entry = k.toUtf8() + '=' + v.toUtf8();
    auto lineAfter = [&](qsizetype at, const QByteArray& text) {
        // The line we follow may be the file's last one without a line end.
        if (at > 0 && doc.lines[std::size_t(at - 1)].eol.isEmpty()) doc.lines[std::size_t(at - 1)].eol = eol;
        doc.lines.insert(doc.lines.begin() + at, Line{text, eol});
    };

    const SectionSpan span = findSection(doc.lines, sec);
    if (span.header < 0) {
        lineAfter(qsizetype(doc.lines.size()), '[' + sec.toUtf8() + ']');
        lineAfter(qsizetype(doc.lines.size()), entry);
    } else {
        qsizetype lastEntry = span.header;
        bool replaced = false;
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            Line& line = doc.lines[std::size_t(i)];
            const Parsed p = parseLine(line.text);
            if (p.kind != Kind::Entry) continue;
            if (sameName(p.name, k)) {
                // Keep the key as the file spells it (and its indentation).
                line.text = line.text.left(p.keyEnd) + '=' + v.toUtf8();
                replaced = true;
                break;
            }
            lastEntry = i;
        }
        if (!replaced) lineAfter(lastEntry + 1, entry);
    }

    QByteArray out = doc.bom;
    for (const Line& l : doc.lines) out += l.text + l.eol;

    if (!exists) {
        const QString dir = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(dir)) return;
    }
    // Written beside the file and renamed over it, so a crash in the middle
    // cannot leave a cut settings file behind.
    QSaveFile f(target);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly)) return;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return;
    }
    f.commit();
}

}  // namespace profile
