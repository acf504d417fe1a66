/*
 * Pins how ReadIniValue and WriteIniValue treat a settings file, down to the exact bytes a write
 * leaves behind. Most of the cases sit in tables: a row's raw bytes go to the fixture's file, the
 * function under test runs, and the value read or the whole file is compared. Rows of one table
 * share that path, so a row depends on its own bytes being written first. The remaining tests
 * cover places rather than content: absent files, folders, links, permissions and paths where
 * nothing can be created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Profile.h"
#include "support/Helpers.h"

using profile::ReadIniValue;
using profile::WriteIniValue;

namespace {

QByteArray readBytes(const QString& path) { return testutil::readBytes(path); }

// ASSERT_TRUE returns from the function it stands in, which is why this one is void. A failed
// write is recorded as a failure here, but the calling test carries on to its next statement.
void writeBytes(const QString& path, const QByteArray& data) { ASSERT_TRUE(testutil::writeBytes(path, data)); }

class ProfileTest : public ::testing::Test {
protected:
    // Must stay above ini, whose initializer calls it: members are built in declaration order. The
    // folder is new for each test and is removed with the fixture, and ini is only a path in it,
    // with no file there until a test writes one.
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
};

// One file content and the value a single lookup must give. A content with a NUL inside needs
// QByteArray's explicit length, since the conversion from a plain literal stops at the first NUL;
// the [A\0x] row therefore counts its 10 bytes.
struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    QString expected;
};

TEST_F(ProfileTest, ReadSemantics) {
    // Two rows use this to fix the length limit: all 200 characters come back as the first 127,
    // and a value of exactly 127 comes back whole.
    const QString long200(200, QLatin1Char('x'));
    // The lookup settles on the first match and does not search on. For "[A] j=0, [B], [a] k=2",
    // asking for A and k stops at the first [A], which has only j, so the answer is empty and the
    // 2 is not found. In the same way a bare line k answers for k with an empty value although k=3
    // follows.
    const ReadCase cases[] = {
        {"plain", "[TIMER]\nINTERVAL=5\n", "TIMER", "INTERVAL", "5"},
        {"names without case", "[timer]\ninterval=5\n", "TiMeR", "INTERVAL", "5"},
        {"blanks around names and value", "  [ TIMER ]  \n \t INTERVAL \t=\t 5 \t\n", "TIMER", "INTERVAL", "5"},
        {"double quotes removed", "[A]\nk=\"  a b \"\n", "A", "k", "  a b "},
        {"single quotes removed", "[A]\nk='x'\n", "A", "k", "x"},
        {"only one pair removed", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
        {"unmatched quotes kept", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
        {"lone quote kept", "[A]\nk=\"\n", "A", "k", "\""},
        {"first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"first duplicate section wins", "[A]\nj=0\n[B]\n[a]\nk=2\n", "A", "k", ""},
        {"line without = is the key, empty, and hides a later entry", "[A]\nk\nk=3\n", "A", "k", ""},
        {"line without = is no entry of another key", "[A]\nj\nk=3\n", "A", "k", "3"},
        {"line without = alone", "[A]\nk\n", "A", "k", ""},
        {"BOM skipped", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},
        {"CRLF", "[A]\r\nk=1\r\nm=2\r\n", "A", "m", "2"},
        {"no final line end", "[A]\nk=1", "A", "k", "1"},
        {"text after ] ignored", "[A] ; note\nk=1\n", "A", "k", "1"},
        {"a section name runs to the last ]", "[A] [x]\nk=1\n", "A] [x", "k", "1"},
        {"a section name ends at a NUL", QByteArray("[A\0x]\nk=1\n", 10), "A", "k", "1"},
        {"key of another section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", ""},
        {"keys before any section", "k=1\n[A]\n", "A", "k", ""},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"= in value kept", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"comment line is no key", "[A]\n;k=1\nk=2\n", "A", "k", "2"},
        {"UTF-8 value",
         "[A]\nk=D\xC3\xBC"
         "sseldorf\n",
         "A", "k", QString::fromUtf8("D\xC3\xBCsseldorf")},
        {"200 characters read as 127", "[A]\nk=" + long200.toLatin1() + "\n", "A", "k", long200.left(127)},
        {"127 characters whole", "[A]\nk=" + long200.left(127).toLatin1() + "\n", "A", "k", long200.left(127)},
        {"absent section", "[A]\nk=1\n", "B", "k", ""},
    };
    for (const auto& c : cases) {
        writeBytes(ini, c.content);
        EXPECT_EQ(ReadIniValue(ini, QLatin1String(c.section), QLatin1String(c.key)), c.expected) << c.name;
    }
}

// Linux text is UTF-8, the Windows program's is CP1252: each value is read
// the way that keeps its bytes, and a value nobody changed is never recoded.
TEST_F(ProfileTest, TextEncodings) {
    // The UTF-16 lengths count the mark and two bytes a character: 2 + 8 * 2 = 18. The odd row has
    // 17, so its final line feed is only half there and the value must still be x. The big-endian
    // literal is split before B because a hex escape would take that letter as another digit.
    const struct {
        const char* name;
        QByteArray content;
        QString expected;
    } reads[] = {
        {"UTF-8 without BOM", "[P]\nK=j\xC3\xBC\n", QString::fromUtf8("j\xC3\xBC")},
        {"CP1252 without BOM", "[P]\nK=M\xFCller \x80\x85\n",
         QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC\xE2\x80\xA6")},
        {"bytes CP1252 leaves unassigned are kept", "[P]\nK=\x81\x8D\x8F\x90\x9D\n",
         QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
        {"an overlong form is no UTF-8", "[P]\nK=\xC0\xAF\n", QString::fromUtf8("\xC3\x80\xC2\xAF")},
        {"UTF-8 BOM file", "\xEF\xBB\xBF[P]\nK=\xC5\x82\n", QString(QChar(0x142))},
        {"UTF-16LE", QByteArray("\xFF\xFE[\0P\0]\0\n\0K\0=\0B\x01\n\0", 18), QString(QChar(0x142))},
        {"UTF-16BE",
         QByteArray("\xFE\xFF\0[\0P\0]\0\n\0K\0=\x01"
                    "B\0\n",
                    18),
         QString(QChar(0x142))},
        {"UTF-16 with an odd last byte", QByteArray("\xFF\xFE[\0P\0]\0\n\0K\0=\0x\0\n", 17), QStringLiteral("x")},
    };
    for (const auto& c : reads) {
        writeBytes(ini, c.content);
        EXPECT_EQ(ReadIniValue(ini, QStringLiteral("P"), QStringLiteral("K")), c.expected) << c.name;
    }

    const QString mueller = QString::fromUtf8("M\xC3\xBCller");
    // The first and third rows belong together. Setting K to the text its 0xFC byte already reads
    // as leaves that byte alone, while changing x to the same text stores C3 BC. In the last row
    // the file has no line end at all, so one is added after [P] before the key, growing 8 bytes
    // to 18. Its literal is split before the 1 because an octal escape would take that digit.
    const struct {
        const char* name;
        QByteArray before;
        const char* key;
        QString value;
        QByteArray after;
    } writes[] = {
        {"unchanged CP1252 value stays byte for byte", "[P]\nK=M\xFCller\n", "K", mueller, "[P]\nK=M\xFCller\n"},
        {"other CP1252 lines stay byte for byte", "[P]\nK=M\xFCller\n", "J", QStringLiteral("1"),
         "[P]\nK=M\xFCller\nJ=1\n"},
        // Nivaro's own text is UTF-8 (the Windows program would write CP1252).
        {"new text into a file without BOM as UTF-8", "[P]\nK=x\n", "K", mueller, "[P]\nK=M\xC3\xBCller\n"},
        {"new text into a BOM file as UTF-8", "\xEF\xBB\xBF[P]\nK=x\n", "K", QString(QChar(0x142)),
         "\xEF\xBB\xBF[P]\nK=\xC5\x82\n"},
        {"UTF-16LE stays UTF-16LE", QByteArray("\xFF\xFE[\0P\0]\0\r\0\n\0", 12), "K", QString(QChar(0x142)),
         QByteArray("\xFF\xFE[\0P\0]\0\r\0\n\0K\0=\0B\x01\r\0\n\0", 22)},
        {"UTF-16BE stays UTF-16BE", QByteArray("\xFE\xFF\0[\0P\0]", 8), "K", QStringLiteral("1"),
         QByteArray("\xFE\xFF\0[\0P\0]\0\n\0K\0=\0"
                    "1\0\n",
                    18)},
    };
    for (const auto& c : writes) {
        writeBytes(ini, c.before);
        WriteIniValue(ini, QStringLiteral("P"), QLatin1String(c.key), c.value);
        EXPECT_EQ(readBytes(ini), c.after) << c.name;
        // The byte comparison alone would not show that the reader picks the right encoding for
        // what was just written, so the value has to come back as well.
        EXPECT_EQ(ReadIniValue(ini, QStringLiteral("P"), QLatin1String(c.key)), c.value) << c.name;
    }
}

TEST_F(ProfileTest, AbsentUnreadableAndOddFilesReadEmpty) {
    // Three places without a readable file: a path nobody has written, a folder, and an empty
    // path. QString compares null and empty as equal, so these checks accept either.
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("A"), QStringLiteral("k")), QString());
    EXPECT_EQ(ReadIniValue(dir.path(), QStringLiteral("A"), QStringLiteral("k")), QString());
    EXPECT_EQ(ReadIniValue(QString(), QStringLiteral("A"), QStringLiteral("k")), QString());

    // Binary bytes, invalid UTF-8 and a 10,000-character line: the readable
    // keys around them still read.
    const QByteArray junk = QByteArrayLiteral("\x00\xFF\xFE[\x00]=\xFF\n");
    const QByteArray longLine = "k=" + QByteArray(10000, 'y') + "\n";
    // The 0xFF 0xFE in junk follow a NUL, so they do not stand at the start of the file where they
    // would be a UTF-16 mark. The line of 10,000 opening brackets has no closing one and must not
    // start a section, otherwise z would no longer be found under [A].
    writeBytes(ini, junk + "[A]\n" + longLine + "bad=\xFF\xC3\n" + QByteArray(10000, '[') + "\nz=1\n");
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("A"), QStringLiteral("k")), QString(127, QLatin1Char('y')));
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("A"), QStringLiteral("z")), QStringLiteral("1"));
    // Only asks for some text: the exact characters for these bytes are not fixed here.
    EXPECT_FALSE(ReadIniValue(ini, QStringLiteral("A"), QStringLiteral("bad")).isEmpty());
}

// Whole file contents before and after one write, so a change to any other line fails the row too.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

TEST_F(ProfileTest, WriteKeepsEverythingElse) {
    // The first row shows what a replacement touches: "  Interval = 4 " becomes "  Interval=7",
    // keeping the indent and the key's spelling but not the blanks around the value. A new key
    // goes right after the last entry of its section, ahead of the blank line, so "; about B"
    // stays next to [B]. Added lines take the file's own line end, or a plain line feed in an
    // empty file. A value is cut at its first line break, otherwise it could add a section of its
    // own.
    const WriteCase cases[] = {
        {"replace in place, key spelling kept", "; top\n[Timer]\n  Interval = 4 \nx=1\n", "TIMER", "INTERVAL", "7",
         "; top\n[Timer]\n  Interval=7\nx=1\n"},
        {"new key after the last entry of its section", "[A]\na=1\n\n; about B\n[B]\nb=2\n", "a", "n", "9",
         "[A]\na=1\nn=9\n\n; about B\n[B]\nb=2\n"},
        {"new key in an empty section", "[A]\n\n[B]\n", "A", "n", "9", "[A]\nn=9\n\n[B]\n"},
        {"new section at the end", "[A]\na=1\n", "B", "k", "v", "[A]\na=1\n[B]\nk=v\n"},
        {"new section after a last line without end", "[A]\na=1", "B", "k", "v", "[A]\na=1\n[B]\nk=v\n"},
        {"CRLF kept and used", "[A]\r\n;c\r\na=1\r\n\r\n", "A", "b", "2", "[A]\r\n;c\r\na=1\r\nb=2\r\n\r\n"},
        {"CRLF new section", "[A]\r\na=1\r\n", "B", "k", "v", "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        {"BOM kept", "\xEF\xBB\xBF[A]\na=1\n", "A", "a", "2", "\xEF\xBB\xBF[A]\na=2\n"},
        {"first duplicate replaced", "[A]\na=1\na=2\n[a]\na=3\n", "A", "A", "x", "[A]\na=x\na=2\n[a]\na=3\n"},
        {"unknown keys and odd lines kept", QByteArrayLiteral("[A]\nzz=\xFF\x00q\nno equals\na=1\n"), "A", "a", "5",
         QByteArrayLiteral("[A]\nzz=\xFF\x00q\nno equals\na=5\n")},
        {"empty file", "", "A", "k", "v", "[A]\nk=v\n"},
        {"line break in a value cut", "[A]\n", "A", "k", "v\n[B]\nx=1", "[A]\nk=v\n"},
        {"UTF-8 value", "", "Path", "IniPathDat", "/home/j\xC3\xBC/data", "[Path]\nIniPathDat=/home/j\xC3\xBC/data\n"},
    };
    for (const auto& c : cases) {
        writeBytes(ini, c.before);
        // The value is decoded as UTF-8, unlike the names: read as Latin-1, the two bytes of the
        // last row's letter would become two characters and be written as four bytes.
        WriteIniValue(ini, QLatin1String(c.section), QLatin1String(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(readBytes(ini), c.after) << c.name;
    }
}

TEST_F(ProfileTest, WriteThenReadRoundTrip) {
    WriteIniValue(ini, QStringLiteral("COMPORTS"), QStringLiteral("NCOM"), QStringLiteral(" 3"));
    WriteIniValue(ini, QStringLiteral("Path"), QStringLiteral("IniPathDat"), QStringLiteral("/tmp/a b"));
    // Differs from the first write only in case, so it must find [COMPORTS] and NCOM and replace "
    // 3" there. The final byte check would show a second section or a respelled key.
    WriteIniValue(ini, QStringLiteral("comports"), QStringLiteral("ncom"), QStringLiteral("4"));
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("COMPORTS"), QStringLiteral("NCOM")), QStringLiteral("4"));
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("Path"), QStringLiteral("IniPathDat")), QStringLiteral("/tmp/a b"));
    EXPECT_EQ(readBytes(ini), QByteArray("[COMPORTS]\nNCOM=4\n[Path]\nIniPathDat=/tmp/a b\n"));
}

TEST_F(ProfileTest, CreatesFileAndFolder) {
    // Neither cfg nor cfg/sub exists yet, so the write has to create both levels.
    const QString nested = dir.filePath(QStringLiteral("cfg/sub/Meridax.ini"));
    WriteIniValue(nested, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(readBytes(nested), QByteArray("[A]\nk=v\n"));
    // Nothing but the file is left beside it (the temporary one is renamed).
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("cfg/sub"))).entryList(QDir::Files), QStringList{"Meridax.ini"});
}

TEST_F(ProfileTest, WritesThroughSymlinkAndKeepsPermissions) {
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    writeBytes(real, "[A]\nk=1\n");
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(real, ini));
    // Renaming a finished file onto the link's own path would replace the link and leave real.ini
    // at the old value. The write has to reach the target, and the target must keep its owner-only
    // mode.
    WriteIniValue(ini, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo(ini).isSymLink());
    EXPECT_EQ(readBytes(real), QByteArray("[A]\nk=2\n"));
    // Qt reports the rights of the current user beside those of the owner, so two bits set above
    // come back as four flags.
    EXPECT_EQ(QFile::permissions(real), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ProfileTest, UnwritablePlacesDoNotCrash) {
    // A folder in place of the file, and a path below a regular file.
    WriteIniValue(dir.path(), QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    writeBytes(ini, "[A]\n");
    // ini is a regular file here, so no folder can be made under it, and the attempt must not
    // disturb its content.
    const QString below = ini + QStringLiteral("/x/Meridax.ini");
    WriteIniValue(below, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(QFileInfo::exists(below));
    EXPECT_EQ(readBytes(ini), QByteArray("[A]\n"));
    // An empty path leaves nothing to compare; getting past this call is the check.
    WriteIniValue(QString(), QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeBytes(ini, "[A]\nk=1\n");
    // Leaves the file writable but not readable. A writer that took the failed read for an empty
    // file would store only the new key and lose k=1.
    QFile::setPermissions(ini, QFile::WriteOwner);
    WriteIniValue(ini, QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("2"));
    EXPECT_EQ(ReadIniValue(ini, QStringLiteral("A"), QStringLiteral("k")), QString());
    // Reading has to be allowed again before the bytes can be compared.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readBytes(ini), QByteArray("[A]\nk=1\n"));
}

}  // namespace
