#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/TextNum.h"

using namespace textnum;

namespace {

// The description of the error a conversion throws, or nothing.
template <typename F>
std::optional<std::string> errorOf(F&& f) {
    // Another kind of exception passes through and fails the test. A conversion that does not
    // throw yields nothing, which never equals an expected description.
    try {
        f();
    } catch (const ConversionError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Reading stops at the first character that cannot continue the number, and text without a number
// gives 0. An exponent counts when digits follow it, so "1e" gives 1 and "3e+x" gives 3.
TEST(TextNum, LeadingValue) {
    const struct {
        const char* text;
        double expected;
        // clang-format off
    } cases[] = {
        {"  12abc", 12},  {"abc", 0},     {"4.5", 4.5},   {"-3", -3},     {"1e3", 1000},
        {"\t 7 ", 7},     {"", 0},        {" 5", 5},      {"+2", 2},      {".5", 0.5},
        {"5.", 5},        {"-.25x", -0.25}, {"1e", 1},    {"2E-2", 0.02}, {"3e+x", 3},
        {"-", 0},         {".", 0},       {"1.2.3", 1.2}, {"12 34", 12},  {"&H10", 0},
        {"99999999999999", 99999999999999.0}, {"00030", 30}, {"0", 0}, {"123456789012345", 123456789012345.0},
        {"1234567890123456", 1234567890123456.0}, {"00030\r", 30},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(leadingValue(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Too large a value becomes infinity here, while toLong reports Overflow for the same text.
    EXPECT_TRUE(std::isinf(leadingValue(QStringLiteral("1e999"))));
}

// 2.5 goes down to 2 and 3.5 up to 4. 0.49999999999999994 is the double just below one half:
// adding 0.5 and cutting off the fraction would wrongly give 1. 1e300 must come back unchanged, so
// the result cannot pass through an integer type.
TEST(TextNum, RoundingHalvesToEven) {
    const struct {
        double v;
        double expected;
        // clang-format off
    } cases[] = {
        {0.5, 0},  {1.5, 2},   {2.5, 2},   {3.5, 4},   {-0.5, 0},   {-1.5, -2}, {-2.5, -2},
        {2.4, 2},  {2.6, 3},   {-2.6, -3}, {0.49999999999999994, 0}, {1e300, 1e300},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.expected) << c.v;
}

TEST(TextNum, WholeNumberConversionsAndOverflow) {
    EXPECT_EQ(toLong(2147483647.4), 2147483647);
    EXPECT_EQ(toLong(-2147483648.0), std::numeric_limits<std::int32_t>::min());
    // Half to even keeps -2147483648.5 inside the range: it becomes -2147483648.
    EXPECT_EQ(toLong(-2147483648.5), std::numeric_limits<std::int32_t>::min());
    // The range applies to the rounded value: 32766.5 becomes 32766 and fits, while 32767.5 below
    // becomes 32768 and overflows.
    EXPECT_EQ(toInteger(32766.5), 32766);
    EXPECT_EQ(toInteger(-32768.5), -32768);

    // -2147483648.51 is past the half, so it rounds to -2147483649, one below the range. Infinity
    // and NaN are reported as Overflow too.
    const double longOverflow[] = {2147483647.5,
                                   2147483648.0,
                                   -2147483648.51,
                                   -2147483649.5,
                                   1e20,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    for (double v : longOverflow) EXPECT_EQ(errorOf([&] { toLong(v); }), "Overflow") << v;
    for (double v : {32767.5, -32769.0, -32768.51, 40000.0}) EXPECT_EQ(errorOf([&] { toInteger(v); }), "Overflow") << v;
}

// Spaces around the number are allowed, but anything left over is a Type mismatch, even "12abc",
// which leadingValue reads as 12. Text that is a number but does not fit is an Overflow instead,
// "1e999" included.
TEST(TextNum, TextConversions) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;  // nothing: the error below
        const char* error;
        // clang-format off
    } longCases[] = {
        {"12", 12, nullptr},          {" 12 ", 12, nullptr},       {"4.5", 4, nullptr},
        {"-2.5", -2, nullptr},        {"1e3", 1000, nullptr},      {"+7", 7, nullptr},
        {"abc", {}, "Type mismatch"}, {"12abc", {}, "Type mismatch"}, {"", {}, "Type mismatch"},
        {" ", {}, "Type mismatch"},   {"1 2", {}, "Type mismatch"}, {"1,5", {}, "Type mismatch"},
        {".", {}, "Type mismatch"},   {"2147483647.5", {}, "Overflow"}, {"99999999999999", {}, "Overflow"},
        {"1e999", {}, "Overflow"},
    };
    // clang-format on
    for (const auto& c : longCases) {
        const QString t = QString::fromLatin1(c.text);
        if (c.value) {
            EXPECT_EQ(toLong(t), *c.value) << c.text;
        } else {
            EXPECT_EQ(errorOf([&] { toLong(t); }), c.error) << c.text;
        }
    }
    EXPECT_EQ(toInteger(QStringLiteral("32767")), 32767);
    EXPECT_EQ(errorOf([] { toInteger(QStringLiteral("32767.5")); }), "Overflow");
    EXPECT_EQ(errorOf([] { toInteger(QStringLiteral("x")); }), "Type mismatch");
    EXPECT_DOUBLE_EQ(toDouble(QStringLiteral(" -1.5e1 ")), -15);
    EXPECT_EQ(errorOf([] { toDouble(QStringLiteral("1.5.")); }), "Type mismatch");
}

// Digits on one side of the point are enough, but a sign must touch the number and an exponent
// needs digits: "1e" is refused here although leadingValue reads 1 from it.
TEST(TextNum, IsNumber) {
    for (const char* yes : {"0", " 12 ", "\t-3", "+4.", ".5", "1e3", "1E-3", "2.5e+2"})
        EXPECT_TRUE(isNumber(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "  ", "abc", "1e", "1.2.3", "1,5", "- 3", "e3", "0x10", "1 2", "."})
        EXPECT_FALSE(isNumber(QString::fromLatin1(no))) << no;
}

// The words match in either case and with spaces around them. Other text is read as a number,
// where nonzero means true; "yes" and empty text are neither, so they throw.
TEST(TextNum, Booleans) {
    const struct {
        const char* text;
        std::optional<bool> value;
        // clang-format off
    } cases[] = {
        {"true", true}, {"TRUE", true}, {"False", false}, {" false ", false}, {"1", true},
        {"-1", true},   {"0", false},   {"0.0", false},   {"2.5", true},      {"yes", {}},
        {"", {}},       {"truex", {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        if (c.value) {
            EXPECT_EQ(toBool(t), *c.value) << c.text;
        } else {
            EXPECT_EQ(errorOf([&] { toBool(t); }), "Type mismatch") << c.text;
        }
    }
}

// The zeros before the point are a minimum width, so 123.4 in "00.0" keeps its three digits, and
// the minus sign comes on top of that width. 2.675 is stored slightly below its written value yet
// gives "2.68", so halves are judged on the decimal digits. A value that rounds to zero loses its
// sign: -0.04 gives "0.0".
TEST(TextNum, Patterns) {
    const struct {
        double v;
        const char* pattern;
        const char* expected;
        // clang-format off
    } cases[] = {
        {6.1, "00.0", "06.1"},     {123.4, "00.0", "123.4"},   {0.7, "00.0", "00.7"},
        {7, "00000", "00007"},     {100000, "00000", "100000"}, {-12, "0000", "-0012"},
        {1234.5, "0000", "1235"},  {1233.5, "0000", "1234"},   {2.5, "0", "3"},
        {-2.5, "0", "-3"},         {0.05, "0.0", "0.1"},       {2.675, "0.00", "2.68"},
        {9.96, "0.0", "10.0"},     {99.95, "00.0", "100.0"},   {0, "0.0", "0.0"},
        {-0.04, "0.0", "0.0"},     {-5.25, "0.0", "-5.3"},     {12345678, "0", "12345678"},
        {0.0001, "0.000", "0.000"}, {1e-300, "0", "0"},        {3, "0.0", "3.0"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(format(c.v, QLatin1String(c.pattern)), QLatin1String(c.expected)) << c.v << " " << c.pattern;
}

// Whole numbers of the last decimal (every reading's tenths, every counter)
// across the patterns' range, checked against the C library's rounding,
// which is exact for them.
TEST(TextNum, PatternsOfWholeNumbersOfTheLastDecimal) {
    const struct {
        const char* pattern;
        int decimals;
        int width;  // the pattern's zeros and point
    } patterns[] = {{"00.0", 1, 4}, {"0", 0, 1}, {"00000", 0, 5}, {"0.00", 2, 4}, {"0000.000", 3, 8}};
    for (const auto& p : patterns) {
        const double unit = std::pow(10.0, p.decimals);
        // The step shares no factor with 10, so the last digit runs through all ten values.
        for (long long k = -250000; k <= 2500000; k += 997) {
            const double v = static_cast<double>(k) / unit;
            char buf[64];
            // The sign is printed apart from the padded magnitude, because printf counts it in the
            // width: -12 at width 4 would give "-012", where format gives "-0012".
            std::snprintf(buf, sizeof buf, "%s%0*.*f", k < 0 ? "-" : "", p.width, p.decimals, std::fabs(v));
            ASSERT_EQ(format(v, QLatin1String(p.pattern)), QLatin1String(buf)) << k << " " << p.pattern;
        }
    }
    EXPECT_EQ(format(-0.0, QStringLiteral("00.0")), QStringLiteral("00.0"));
    EXPECT_EQ(format(0.1 + 0.2, QStringLiteral("0.0")), QStringLiteral("0.3"));
    // Nineteen digits are more than a double holds exactly, but the padding must still be plain
    // zeros.
    EXPECT_EQ(format(5, QStringLiteral("0000000000000000000")), QStringLiteral("0000000000000000005"));
}

// A space stands where the minus sign would be. The smallest 32-bit value is included because its
// positive counterpart does not fit the type.
TEST(TextNum, LeadingSpace) {
    EXPECT_EQ(leadingSpace(5), QStringLiteral(" 5"));
    EXPECT_EQ(leadingSpace(0), QStringLiteral(" 0"));
    EXPECT_EQ(leadingSpace(-5), QStringLiteral("-5"));
    EXPECT_EQ(leadingSpace(std::numeric_limits<std::int32_t>::min()), QStringLiteral("-2147483648"));
}

}  // namespace
