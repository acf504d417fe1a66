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
// there (as read, or exactly as written) leaves the file untouched. Neither
// function ever throws; a file that cannot be read reads as empty, a failed
// write is not reported.
namespace profile {
QString ReadIniValue(const QString& file, const QString& section, const QString& key);
void WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value);

// Every section and key that ReadIniValue can find, in file order (the first
// of duplicates; names that no query can reach are left out).
struct IniKey {
    QString section;
    QString key;
};
std::vector<IniKey> ReadIniKeys(const QString& file);
}  // namespace profile
