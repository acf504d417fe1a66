#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

#include "platform/Profile.h"

// The settings file as it is held in memory between reads: its text, where
// each section and key line starts, and lookup tables by name; read, looked
// up and edited in place with the Windows profile rules. Profile.cpp keeps
// these per file and does the reading and writing on disk.
namespace profile::text {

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

// Blanks (space, tab) off both ends.
QString trimSpaces(const QString& s);
QStringView view(const Document& d, Span s);
// A name or value of the file as text.
QString decode(const Document& d, QStringView units);
LineInfo lineAt(const QString& u, qsizetype start);
// One past the last key of a section.
std::size_t keysEnd(const Document& d, std::size_t section);

// The file's bytes parsed, and back.
Document load(QByteArray data);
QByteArray save(const Document& d);

// -1 when there is none.
qsizetype findSection(const Document& d, const QString& section);
qsizetype findKey(const Document& d, std::size_t section, const QString& key);
// A key line's value as the profile functions return it.
QString readValue(const Document& d, const LineInfo& e);
// Sets (or, with a null value, deletes) one key in place; false when the
// file does not change.
bool applySet(Document& d, const IniSet& set);

// The file a path names once its symbolic links are followed.
QString resolveLinks(const QString& file);
QString errnoText(int err);

}  // namespace profile::text
