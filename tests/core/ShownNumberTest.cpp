/*
 * Checks that shown() swaps the decimal point for the locale's own and leaves the digits, leading
 * zeros and empty text as they were: German turns "1234.5" into "1234,5", with no group separator,
 * and US English keeps it.
 */
#include <gtest/gtest.h>

#include "core/ShownNumber.h"

TEST(ShownNumber, TheDecimalPointIsTheLocalesOwn) {
    struct Case {
        const char* text;
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {"12.3", "12,3", "12.3"},
        {"1234.5", "1234,5", "1234.5"},
        {"00.0", "00,0", "00.0"},
        {"100", "100", "100"},  // no decimals, nothing to change
        {"", "", ""},
    };
    const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shownnumber::shown(QLatin1String(c.text), de), QLatin1String(c.german));
        EXPECT_EQ(shownnumber::shown(QLatin1String(c.text), en), QLatin1String(c.english));
    }
}
