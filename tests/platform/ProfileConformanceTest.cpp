// The settings file against what the Windows profile functions did with the
// same files: a table of cases kept once, beside the source trees, in
// shared/ini-conformance (see its README for the fields).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "platform/Profile.h"
#include "support/Helpers.h"

using profile::ReadIniKeys;
using profile::ReadIniValue;
using profile::WriteIniValue;

namespace {

// The folder is looked for in the source tree's root and each folder above
// it, so a checkout anywhere beside the shared folder finds it.
QString casesFile() {
    QDir d(QStringLiteral(NIVARO_SOURCE_DIR));
    for (;;) {
        const QString f = d.filePath(QStringLiteral("shared/ini-conformance/cases.jsonl"));
        if (QFileInfo::exists(f)) return f;
        if (!d.cdUp()) return QString();
    }
}

QByteArray hex(const QJsonValue& v) { return QByteArray::fromHex(v.toString().toLatin1()); }

// A Windows program's 8-bit text (CP1252). The table's bytes above 0x7F are
// all in 0xA0..0xFF, where CP1252 and Latin-1 agree; a case with other bytes
// must extend this first.
QString ansi(const QByteArray& b) {
    for (char c : b) EXPECT_FALSE(uchar(c) >= 0x80 && uchar(c) < 0xA0) << "CP1252 byte 0x80..0x9F in a case";
    return QString::fromLatin1(b);
}

// Where Nivaro reads otherwise than Windows, on purpose: Linux text is
// UTF-8, and no byte is ever replaced.
struct Departure {
    QString reads;
    const char* why;
};
const std::map<QString, Departure>& readDepartures() {
    static const std::map<QString, Departure> d = {
        {QStringLiteral("UTF-8 bytes, no BOM"),
         {QString::fromUtf8("D:\\M\xC3\xBCller"),
          "valid UTF-8 in a file without BOM reads as UTF-8 (Windows: the same bytes as CP1252 text)"}},
        {QStringLiteral("UTF-8 bytes, no BOM, long value"),
         {QString(63, QChar(0xE9)),
          "read as UTF-8; the buffer counts bytes as on Windows, and the character it cut in half is dropped"}},
        {QStringLiteral("BOM, character outside CP1252"),
         {QString(QChar(0x142)), "the character itself (Windows returns its code-page stand-in 'l')"}},
        {QStringLiteral("BOM, invalid UTF-8 byte"),
         {QString(QChar(0xFC)), "the byte read as CP1252, never replaced (Windows returns '?')"}},
    };
    return d;
}

// What Nivaro writes where that differs from the Windows program's bytes.
// The Windows function lays the whole file out anew; Nivaro changes only the
// line it writes, so these files read the same but keep the user's layout.
const std::map<QString, QByteArray>& writtenBytes() {
    static const std::map<QString, QByteArray> w = {
        {QStringLiteral("bare CR file, existing key"), "[S]\rK=2\r"},
        {QStringLiteral("bare CR inside a line: another key is dropped"), "[S]\nA=3\rB=2\n"},
        {QStringLiteral("bare CR: the write lands in another section"),
         "[SCALES]\rX=1\rLimit1=7\r[LIMIT]\nLimit1=50\n"},
        {QStringLiteral("other lines are rewritten in the Windows layout"), "; c\n\n[S]\n  A = 1  \nK=3\n[ T ]\nB=2\n"},
        {QStringLiteral("same value again"), "[S]\r\n  K = 1  \r\n"},
        // The leading-space number form stays as the program writes it.
        {QStringLiteral("value with leading blank (port form \" 2\")"), "[COMPORTS]\r\nNCOM= 2\r\n"},
        // Departure: new text goes into an 8-bit file as UTF-8, which this
        // program reads back as the same path; the Windows program would
        // read its CP1252 stand-ins.
        {QStringLiteral("non-ASCII value into an ANSI file"), "[Path]\r\nIniPathDat=D:\\M\xC3\xBCller\r\n"},
    };
    return w;
}

class ProfileConformance : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = casesFile();
        if (path.isEmpty())
            GTEST_SKIP() << "no shared/ini-conformance/cases.jsonl in " << NIVARO_SOURCE_DIR << " or a folder above it";
        const QByteArray data = testutil::readBytes(path);
        for (const QByteArray& line : data.split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
            ASSERT_EQ(err.error, QJsonParseError::NoError) << line.constData();
            cases.push_back(doc.object());
        }
        ASSERT_FALSE(cases.empty());
    }

    std::set<QString> names() const {
        std::set<QString> n;
        for (const QJsonObject& c : cases) n.insert(c.value(QStringLiteral("name")).toString());
        return n;
    }

    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
    QString windows = dir.filePath(QStringLiteral("windows.ini"));
    std::vector<QJsonObject> cases;
};

TEST_F(ProfileConformance, ReadsAsWindowsDoes) {
    int n = 0;
    for (const QJsonObject& c : cases) {
        if (c.value(QStringLiteral("kind")).toString() != QLatin1String("read")) continue;
        ++n;
        const QString name = c.value(QStringLiteral("name")).toString();
        ASSERT_TRUE(testutil::writeBytes(ini, hex(c.value(QStringLiteral("file")))));
        const QJsonValue w = c.value(QStringLiteral("windows_reads"));
        QString expected = w.isNull() ? QString() : ansi(hex(w));
        const auto dep = readDepartures().find(name);
        if (dep != readDepartures().end()) expected = dep->second.reads;
        const QString got =
            ReadIniValue(ini, ansi(hex(c.value(QStringLiteral("section")))), ansi(hex(c.value(QStringLiteral("key")))));
        EXPECT_EQ(got, expected) << name.toStdString()
                                 << (dep != readDepartures().end()
                                         ? std::string(" (departure: ") + dep->second.why + ")"
                                         : std::string());
    }
    EXPECT_GT(n, 0);
}

TEST_F(ProfileConformance, WritesAFileThatReadsAsWindowsWroteIt) {
    int n = 0;
    for (const QJsonObject& c : cases) {
        if (c.value(QStringLiteral("kind")).toString() != QLatin1String("write")) continue;
        ++n;
        const QString name = c.value(QStringLiteral("name")).toString();
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(testutil::writeBytes(ini, hex(c.value(QStringLiteral("file")))));
        for (const QJsonValue& s : c.value(QStringLiteral("sets")).toArray()) {
            const QJsonArray set = s.toArray();
            WriteIniValue(ini, ansi(hex(set[0])), ansi(hex(set[1])), ansi(hex(set[2])));
        }
        ASSERT_TRUE(testutil::writeBytes(windows, hex(c.value(QStringLiteral("windows_result")))));

        // Every key either file has answers the same from both.
        std::vector<profile::IniKey> keys = ReadIniKeys(windows);
        const std::vector<profile::IniKey> ours = ReadIniKeys(ini);
        keys.insert(keys.end(), ours.begin(), ours.end());
        EXPECT_FALSE(keys.empty());
        for (const profile::IniKey& k : keys)
            EXPECT_EQ(ReadIniValue(ini, k.section, k.key), ReadIniValue(windows, k.section, k.key))
                << "[" << k.section.toStdString() << "] " << k.key.toStdString();

        const auto bytes = writtenBytes().find(name);
        if (bytes != writtenBytes().end()) {
            EXPECT_EQ(testutil::readBytes(ini), bytes->second);
        }
    }
    EXPECT_GT(n, 0);
}

// A departure or an expected layout that names no case would test nothing.
TEST_F(ProfileConformance, EveryNamedDepartureIsACase) {
    const std::set<QString> all = names();
    for (const auto& [name, dep] : readDepartures()) EXPECT_TRUE(all.count(name)) << name.toStdString();
    for (const auto& [name, bytes] : writtenBytes()) EXPECT_TRUE(all.count(name)) << name.toStdString();
}

}  // namespace
