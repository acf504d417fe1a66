#pragma once
#include <QString>

// The input rules of the service dialogs and the zero box. Whatever the user
// types or pastes becomes part of one command on the line, so a character
// that could end that command early (CR, LF, any control character) or that
// has no byte on the line (outside Latin-1) never gets through.
namespace svcinput {

// The message every refused entry shows.
inline const QString BadData = QStringLiteral("Bad Data");

// What a check makes of a changed entry.
struct Checked {
    QString text;          // the entry as it is to stand
    bool badData = false;  // show "Bad Data"
    int caret = -1;        // >= 0: put the caret there
};

// The calibration concentration after a change, given the entry that stood
// before it. Digits with at most one "." or "," only (anything else puts
// the previous entry back with "Bad Data"); a leading separator empties it
// with "Bad Data"; above 100 it is emptied without a word; from 6
// characters on it is cut to 6 ("0." or "0," first) or 5.
Checked checkConcentration(const QString& previous, const QString& text);

// The concentration as sent: every "," becomes ".". Empty when the entry
// could not have passed the check (nothing is then sent).
QString concentrationToSend(const QString& entry);

// A customer ID may hold printable Latin-1 characters only.
bool customerIdAcceptable(const QString& text);
Checked checkCustomerId(const QString& previous, const QString& text);

// The zero setpoint box: 1 to 4 digits (the analyzer's reply carries four,
// so a longer value could never be confirmed). Anything else, empty text
// excepted, is refused.
bool zeroTextAcceptable(const QString& text);

// The 14 characters of a customer ID on the line: padded with spaces or cut.
QString customerIdField(const QString& text, int length = 14);

}  // namespace svcinput
