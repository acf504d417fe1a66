#pragma once
#include <QString>
#include <cstdint>
#include <stdexcept>

// The text and number conversions the whole program uses. Every Part that
// turns settings text, reading text or combo-box text into a number, or a
// number into one of the fixed patterns, goes through here.
namespace textnum {

// A conversion that cannot be done: what() is the description shown after a
// procedure's error label ("Type mismatch", "Overflow").
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The leading number of a text: blanks (spaces, tabs) skipped, then an
// optional sign, digits, an optional '.' fraction and exponent; a text
// without one gives 0. Never throws.
double leadingValue(const QString& text);

// Round to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double v);

// Whole-number conversions of a number: halves to even; a result outside the
// target type throws ConversionError("Overflow").
std::int32_t toLong(double v);
std::int16_t toInteger(double v);

// Whole-number conversions of a text: the text must be a number (isNumber),
// else ConversionError("Type mismatch"); then as above.
std::int32_t toLong(const QString& text);
std::int16_t toInteger(const QString& text);

// The text read as a number (blanks around it allowed); throws
// ConversionError("Type mismatch") when it is not one.
double toDouble(const QString& text);

// Whether the text is a number in the system's number format: blanks
// around it, an optional sign, digits with at most one decimal point, an
// optional exponent. The empty text is not a number.
bool isNumber(const QString& text);

// Boolean of a settings value: true/false in any letter case, or a number
// (non-zero is true); anything else throws ConversionError("Type mismatch").
bool toBool(const QString& text);

// Number patterns: "0", "00.0", "0.0", "0000", "00000" and the like: at
// least as many integer digits as the pattern has zeros before the point,
// exactly as many decimals as after it (halves away from zero, as the
// pattern formatting does), a minus sign before negative values.
QString format(double v, const QString& pattern);

// The leading-space form: one space before a number that is not negative.
QString leadingSpace(std::int32_t v);

}  // namespace textnum
