#pragma once
#include <QString>
#include <vector>

// Private-profile (INI) file access that reads and writes a file the way the
// Windows profile functions do, so that the settings file stays
// interchangeable with the Windows program:
// - a line ends at CR, LF or any run of them; blank lines are skipped;
// - white space is space, tab, CR, LF, VT, FF and Ctrl-Z (0x1A); it is
//   trimmed around section names, key names and values;
// - a NUL byte ends a name or a value (the rest of its line is ignored);
// - section and key names are compared without case; the first of duplicate
//   sections or keys wins; a line without '=' is a key without a value (it
//   reads as empty and hides a later entry of that name); keys before the
//   first section belong to the section named "";
// - one pair of matching quotes around a value is removed, and a value is
//   read through a 128-character buffer (the cut comes before the quotes are
//   removed, so at most 127 characters, 126 of a quoted one, are returned).
//
// Text: a file starting FF FE (or FE FF) is UTF-16 and is written back as
// UTF-16; any other file is 8-bit, where a name or value whose bytes are
// valid UTF-8 reads as UTF-8 (Linux paths are UTF-8) and any other reads as
// the Windows code page CP1252, byte for byte, never replaced. In an 8-bit
// file without a BOM the value buffer counts bytes, as Windows does; a
// character cut in half there is dropped. New text goes into an 8-bit file as
// UTF-8.
//
// Writing keeps every other line byte for byte, and a value that is already
// there (as read, or exactly as written) leaves the file untouched. A write
// goes to a new file beside the old one, flushed to the disk, and is then
// renamed over it: when anything fails on the way (a full disk, a quota, a
// read-only file or folder, an I/O error) the old file stays as it was,
// byte for byte, and the write returns the system's description of the
// failure. Reading never throws; a file that cannot be read reads as empty.
//
// The parsed file is kept between calls and parsed again only when the file
// on disk has changed (or this process could not write it), so reading all
// the settings at start-up or writing them all on a save parses it once.
// What it keeps grows with the file's text, not with its number of lines.
namespace profile {
QString ReadIniValue(const QString& file, const QString& section, const QString& key);

// One value to write.
struct IniSet {
    QString section;
    QString key;
    QString value;
};
// Writes the values in order, each as WriteIniValue would, and the file
// once: all of them or none. Empty when it worked (or nothing needed
// writing), else why not.
QString WriteIniValues(const QString& file, const std::vector<IniSet>& sets);
QString WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value);

// Every section and key that ReadIniValue can find, in file order (the first
// of duplicates; names that no query can reach are left out).
struct IniKey {
    QString section;
    QString key;
};
std::vector<IniKey> ReadIniKeys(const QString& file);

// --- for tests and benchmarks
// How many times this process has parsed a settings file.
long long parseCount();
// Forgets the parsed file, as a new run of the program would not have it.
void forgetParsedFile();
}  // namespace profile
