#pragma once
#include <QString>

// Private-profile (INI) file access with the semantics of the classic
// profile functions: section and key names compared without case, blanks
// around names and values ignored, one pair of matching quotes around a
// value removed, at most 127 characters of a value returned, the first of
// duplicate sections or keys wins, and writing keeps every other line as it
// was. Neither function ever throws; a file that cannot be read reads as
// empty, a failed write is not reported.
namespace profile {
QString ReadIniValue(const QString& file, const QString& section, const QString& key);
void WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value);
}  // namespace profile
