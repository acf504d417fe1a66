// The input rules of the calibration entry, the customer ID and the zero box.
#include <gtest/gtest.h>

#include "link/ServiceInput.h"

using namespace svcinput;

// Each row gives the text before an edit and the text after it. A refused character brings the
// previous text back and sets badData, while a value above 100 empties the box with badData left
// false.
TEST(ServiceInput, ConcentrationEntry) {
    struct Case {
        const char* name;
        QString previous, typed;
        QString text;
        bool badData;
        // Stays at -1 unless the text was cut; then it is the length of what is left. "12.345"
        // becomes "12.34" with the caret at 5, while "0.12345" starts with "0." and may keep six
        // characters.
        int caret;
    };
    const Case cases[] = {
        {"a digit", "2", "25", "25", false, -1},
        {"a comma stays", "2,", "2,5", "2,5", false, -1},
        {"a trailing point while typing", "5", "5.", "5.", false, -1},
        {"100 stays", "10", "100", "100", false, -1},
        {"100.0 stays", "100.", "100.0", "100.0", false, -1},
        {"leading point", "", ".5", "", true, -1},
        {"leading comma", "", ",5", "", true, -1},
        {"above 100, silently", "15", "150", "", false, -1},
        {"just above 100", "100.", "100.5", "", false, -1},
        {"cut to five", "12.34", "12.345", "12.34", false, 5},
        {"cut to six after 0.", "0.1234", "0.12345", "0.1234", false, 6},
        {"cut to six after 0,", "0,1234", "0,12345", "0,1234", false, 6},
        {"six digits cut to five", "00000", "000001", "00000", false, 5},
        {"minus refused", "", "-5", "", true, -1},
        {"exponent refused", "1", "1e2", "1", true, -1},
        {"a letter refused", "2", "2a", "2", true, -1},
        {"second separator refused", "1.2", "1.2.", "1.2", true, -1},
        {"mixed separators refused", "1.2", "1.2,", "1.2", true, -1},
        {"CR refused", "2", "2\r", "2", true, -1},
        {"LF in a paste refused", "", "2\n5", "", true, -1},
        {"control character refused", "5", QString("5") + QChar(1), "5", true, -1},
        {"blank refused", "5", "5 ", "5", true, -1},
        {"outside Latin-1 refused", "5", QString("5") + QChar(0x20AC), "5", true, -1},
        {"emptied", "5", "", "", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Checked r = checkConcentration(c.previous, c.typed);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.badData, c.badData);
        EXPECT_EQ(r.caret, c.caret);
        // The check stands by its own result.
        const Checked again = checkConcentration(r.text, r.text);
        // The result goes in as both previous and typed text, so an accepted or cut entry must
        // pass unchanged a second time. The caret is not compared here.
        EXPECT_EQ(again.text, r.text);
        EXPECT_FALSE(again.badData);
    }
}

// There is no previous text to fall back on, so an entry that breaks the rules gives an empty
// string: "1e2" yields "", where the entry check above kept "1". A comma goes out as a point, and
// a trailing point stays.
TEST(ServiceInput, ConcentrationAsSent) {
    const std::pair<QString, QString> cases[] = {
        {"25", "25"}, {"2,5", "2.5"}, {"0.1234", "0.1234"}, {"100", "100"}, {"5.", "5."}, {"", ""},
        {".5", ""},   {"150", ""},    {"-5", ""},           {"1e2", ""},    {"2\r", ""},  {"1.2.3", ""},
    };
    for (const auto& [entry, sent] : cases) EXPECT_EQ(concentrationToSend(entry), sent) << entry.toStdString();
}

TEST(ServiceInput, CustomerId) {
    struct Case {
        QString typed;
        bool ok;
    };
    // One literal is split before its final e because a hex escape takes in every hex digit that
    // follows, and e is one. Code 0x85 fits in a byte but is a control character, so it is refused
    // like CR and tab.
    const Case cases[] = {
        {"ABC", true},
        {"Station 7 / A-1", true},
        {QString::fromLatin1("Gr\xfc\xdf"
                             "e"),
         true},  // Latin-1 letters go out as their byte
        {"", true},
        {"AB\rC", false},
        {"AB\nC", false},
        {QString("AB") + QChar(0x7F), false},
        {QString("AB") + QChar(0x85), false},
        {QString("AB") + QChar(0x0416), false},
        {"A\tB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(customerIdAcceptable(c.typed), c.ok);
        // "AB" stands for the text already in the box, which must come back whenever the typed
        // text is refused.
        const Checked r = checkCustomerId("AB", c.typed);
        EXPECT_EQ(r.badData, !c.ok);
        EXPECT_EQ(r.text, c.ok ? c.typed : QString("AB"));
    }
    // The field is 14 characters wide whatever the ID: "ABC" gets 11 blanks, 20 letters are cut
    // after N, and an empty ID gives 14 characters too.
    EXPECT_EQ(customerIdField("ABC"), QString("ABC           "));
    EXPECT_EQ(customerIdField("ABCDEFGHIJKLMNOPQRST"), QString("ABCDEFGHIJKLMN"));
    EXPECT_EQ(customerIdField("").size(), 14);
}

// Up to four digits from 0 to 9 pass, leading zeros included, and so does an empty box. Signs,
// blanks, separators and CR are refused wherever they stand.
TEST(ServiceInput, ZeroBox) {
    const std::pair<QString, bool> cases[] = {
        {"", true},     {"0", true},
        {"20", true},   {"9999", true},
        {"0020", true}, {"12345", false},
        {"2a", false},  {"-5", false},
        {" 20", false}, {"2.0", false},
        {"2\r", false}, {QString("2") + QChar(0x0663), false},  // an Arabic-Indic digit is not a digit here
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(zeroTextAcceptable(text), ok) << text.toStdString();
}
