/*
 * Checks how settings are read from an ini file into SharedState and written back, down to the
 * bytes. Loads go through ReadIni() with hooks that count presets and record timer periods; saves
 * take window positions from FakePlacement. The later part makes writing fail through a full or
 * read-only disk, a size limit and missing permissions, and demands that the old file stays whole
 * and one message appears. The last two tests watch parse counts and memory; the parse kept
 * between calls is shared by the process, so they drop it before they measure.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "core/Settings.h"
#include "core/SharedState.h"
#include "platform/CommControl.h"
#include "platform/Profile.h"
#include "support/FullDisk.h"
#include "support/Helpers.h"

namespace {

QByteArray readBytes(const QString& path) { return testutil::readBytes(path); }

// The assertion sits in a void function, as gtest requires; when it fails, this helper returns and
// the calling test goes on, marked as failed.
void writeBytes(const QString& path, const QByteArray& data) { ASSERT_TRUE(testutil::writeBytes(path, data)); }

class SettingsTest : public ::testing::Test {
protected:
    // ReadIni() may change the current folder, so it is noted here and put back in TearDown(). The
    // ini file itself is not created: a test that wants one writes it.
    void SetUp() override {
        cwd = QDir::currentPath();
        state.IniFile = dir.filePath(QStringLiteral("Meridax.ini"));
        // The hooks just record their calls, so a test can tell whether a period was passed on and
        // how often.
        hooks.preset = [this] { ++presets; };
        hooks.setTimerInterval = [this](int s) { timerPeriods.push_back(s); };
    }
    void TearDown() override { QDir::setCurrent(cwd); }

    void load(const QByteArray& content) {
        writeBytes(state.IniFile, content);
        settings::ReadIni(state, hooks);
    }

    QString cwd;
    QTemporaryDir dir;
    SharedState state;
    settings::LoadHooks hooks;
    int presets = 0;
    std::vector<int> timerPeriods;
};

// What a load leaves when nothing usable is in the file. The four main
// window values are those of a missing key; `badPositions` gives those of
// keys that are present but not numbers. Keys read by their leading number
// take 0 from a text without one (`textIndices`): for the window layout
// values that is their default anyway, the scale indices become entry 0.
void expectDefaults(const SharedState& s, bool badPositions, bool textIndices, const std::string& label,
                    bool rus = false) {
    SCOPED_TRACE(label);
    EXPECT_EQ(s.NCOM, 2);
    EXPECT_EQ(s.INTERVAL, 4);
    EXPECT_EQ(s.DataPath, QString());
    EXPECT_EQ(s.DbPath, QString());
    EXPECT_EQ(s.CommSettings, QString());
    // A missing key gives 50, 50, 10000 and 8000; text or a number out of range gives 260 for the
    // position and 0 for the size.
    EXPECT_EQ(s.MDITop, badPositions ? 260 : 50);
    EXPECT_EQ(s.MDILeft, badPositions ? 260 : 50);
    EXPECT_EQ(s.MDIWidth, badPositions ? 0 : 10000);
    EXPECT_EQ(s.MDIHeight, badPositions ? 0 : 8000);
    EXPECT_EQ(s.frmValLeft, 0);
    EXPECT_EQ(s.frmValTop, 360);
    for (int v : {s.W1State, s.W1X1, s.W1X2, s.W1Y1, s.W1Y2, s.W2State, s.W2X1, s.W2X2, s.W2Y1, s.W2Y2})
        EXPECT_EQ(v, 0);
    // With textIndices the four indices are 0, otherwise the defaults 4, 4, 7 and 5. Numbers too
    // large to fit also leave the defaults.
    EXPECT_EQ((std::array{s.InitScaleYIndex, s.InitScaleYIndexAdd[0], s.InitScaleXIndex, s.InitScaleXIndexAdd[0]}),
              textIndices ? (std::array{0, 0, 0, 0}) : (std::array{4, 4, 7, 5}));
    EXPECT_EQ(s.Limit1, 50);
    EXPECT_EQ(s.Limit2, 80);
    for (int v : s.ScaleY) EXPECT_EQ(v, 10000);
    EXPECT_EQ(s.RusFormat, rus);
}

// clang-format off
const char* const kAllKeys[][2] = {
    {"COMPORTS", "NCOM"},          {"TIMER", "INTERVAL"},        {"POSITIONS", "MDITop"},
    {"POSITIONS", "MDILeft"},      {"POSITIONS", "MDIWidth"},    {"POSITIONS", "MDIHeight"},
    {"POSITIONS", "frmValLeft"},   {"POSITIONS", "frmValTop"},   {"POSITIONS", "W1State"},
    {"POSITIONS", "W1X1"},         {"POSITIONS", "W1X2"},        {"POSITIONS", "W1Y1"},
    {"POSITIONS", "W1Y2"},         {"POSITIONS", "W2State"},     {"POSITIONS", "W2X1"},
    {"POSITIONS", "W2X2"},         {"POSITIONS", "W2Y1"},        {"POSITIONS", "W2Y2"},
    {"SCALES", "InitScaleYIndex"}, {"SCALES", "InitScaleYIndexAdd0"}, {"SCALES", "InitScaleXIndex"},
    {"SCALES", "InitScaleXIndexAdd0"}, {"LIMIT", "Limit1"},      {"LIMIT", "Limit2"},
    {"SCALES", "SCALEY0"},         {"SCALES", "SCALEY5"},        {"SCALES", "SCALEY9"},
    {"RUS", "Rus"},
};
// clang-format on

// Every numeric key set to `value`.
QByteArray everyKey(const QByteArray& value, const QByteArray& eol = "\n") {
    QByteArray out;
    QByteArray section;
    for (const auto& k : kAllKeys) {
        // A header is written when the section changes. SCALES comes up twice in the table, before
        // and after LIMIT, so its header appears twice in the text.
        if (section != k[0]) {
            section = k[0];
            out += "[" + section + "]" + eol;
        }
        out += QByteArray(k[1]) + "=" + value + eol;
    }
    return out;
}

// An absent file, an empty one and a folder in place of a file end in the same values. The preset
// hook runs even without a file, the timer hook does not, and the second load shows that hooks may
// be left out.
TEST_F(SettingsTest, EmptyAbsentAndUnreadableFilesGiveDefaults) {
    settings::ReadIni(state, hooks);  // absent
    expectDefaults(state, false, false, "absent");
    EXPECT_EQ(presets, 1);
    EXPECT_TRUE(timerPeriods.empty());

    SharedState empty;
    empty.IniFile = state.IniFile;
    writeBytes(state.IniFile, "");
    settings::ReadIni(empty);  // and no hooks at all
    expectDefaults(empty, false, false, "empty");

    SharedState folder;
    folder.IniFile = dir.path();
    settings::ReadIni(folder, hooks);
    expectDefaults(folder, false, false, "folder");
}

TEST_F(SettingsTest, GarbageFilesLeaveDefaults) {
    // A NUL ends a value, as on Windows: binary text with one up front reads
    // as an empty value, that is, as a missing key.
    const QByteArray binary = QByteArrayLiteral("\x01\xFF\xFE\x00\x02");
    const struct {
        const char* name;
        QByteArray content;
        bool textIndices;
        bool rus = false;          // a number that is not 0 reads as true
        bool badPositions = true;  // false: the keys read as missing
    } cases[] = {
        {"NUL first", everyKey(QByteArrayLiteral("\x00\xFF\xFE\x01")), false, false, false},
        {"words", everyKey("abc"), true},
        {"huge", everyKey("99999999999999"), false, true},
        {"huge negative", everyKey("-1e300"), false, true},
        {"binary", everyKey(binary), true},
        {"invalid UTF-8", everyKey("\xFF\xC3("), true},
        {"10,000 characters", everyKey(QByteArray(10000, 'q')), true},
        {"10,000 digits (127 read)", everyKey(QByteArray(10000, '9')), false, true},
        {"BOM and CRLF", "\xEF\xBB\xBF" + everyKey("x1", "\r\n"), true},
        {"junk lines", QByteArray(10000, '[') + "\n" + binary + "\n=\n[\n]\n==\n" + everyKey("="), true},
    };
    // A new SharedState per case, so that no value can be left over from the case before. For
    // "huge" the number fits no int: positions go to 260, sizes to 0, the indices keep their
    // defaults, yet Rus reads as true, not being 0.
    for (const auto& c : cases) {
        SharedState s;
        s.IniFile = state.IniFile;
        writeBytes(s.IniFile, c.content);
        settings::ReadIni(s, hooks);
        expectDefaults(s, c.badPositions, c.textIndices, c.name, c.rus);
    }
    EXPECT_TRUE(timerPeriods.empty());
}

TEST_F(SettingsTest, LoadsEveryKey) {
    // clang-format off
    const QByteArray lines[] = {
        "[COMPORTS]", "CommSettings=19200,e,7,2", "NCOM= 3", "[Path]", "IniPathDB=/db", "[TIMER]",
        "INTERVAL= 10", "[POSITIONS]", "MDITop=100", "MDILeft=200", "MDIWidth=9000", "MDIHeight=7000",
        "frmValLeft=11", "frmValTop=12", "W1State=2", "W1X1=21", "W1X2=22", "W1Y1=23", "W1Y2=24",
        "W2State=1", "W2X1=31", "W2X2=32", "W2Y1=33.5", "W2Y2=34.5", "[SCALES]", "InitScaleYIndex=1",
        "InitScaleYIndexAdd0=2", "InitScaleXIndex=3", "InitScaleXIndexAdd0=0", "SCALEY0=500",
        "SCALEY9= 2.5e3", "SCALEY3=0", "[LIMIT]", "Limit1=60", "Limit2=-90", "[RUS]", "Rus=True",
    };
    // clang-format on
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        // Both kinds of line end must give the same result. The byte order mark in front must not
        // hide the first section, or CommSettings and NCOM would stay at their defaults.
        SharedState s;
        s.IniFile = state.IniFile;
        QByteArray content = "\xEF\xBB\xBF";
        for (const auto& l : lines) content += l + eol;
        writeBytes(s.IniFile, content);
        settings::ReadIni(s, hooks);
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        EXPECT_EQ(s.CommSettings, QStringLiteral("19200,e,7,2"));
        EXPECT_EQ(s.NCOM, 3);
        EXPECT_EQ(s.DbPath, QStringLiteral("/db"));
        EXPECT_EQ(s.INTERVAL, 10);
        EXPECT_EQ((std::array{s.MDITop, s.MDILeft, s.MDIWidth, s.MDIHeight}), (std::array{100, 200, 9000, 7000}));
        EXPECT_EQ(s.frmValLeft, 11);
        EXPECT_EQ(s.frmValTop, 12);
        EXPECT_EQ((std::array{s.W1State, s.W1X1, s.W1X2, s.W1Y1, s.W1Y2}), (std::array{2, 21, 22, 23, 24}));
        // Halves go to the even neighbour: 33.5 becomes 34 and 34.5 becomes 34 as well.
        EXPECT_EQ((std::array{s.W2State, s.W2X1, s.W2X2, s.W2Y1, s.W2Y2}), (std::array{1, 31, 32, 34, 34}));
        EXPECT_EQ((std::array{s.InitScaleYIndex, s.InitScaleYIndexAdd[0], s.InitScaleXIndex, s.InitScaleXIndexAdd[0]}),
                  (std::array{1, 2, 3, 0}));
        EXPECT_EQ(s.ScaleY[0], 500);
        // SCALEY3=0 is refused and the default stays, while 2.5e3 is read as 2500.
        EXPECT_EQ(s.ScaleY[3], 10000);
        EXPECT_EQ(s.ScaleY[9], 2500);
        EXPECT_EQ(s.Limit1, 60);
        EXPECT_EQ(s.Limit2, -90);
        EXPECT_TRUE(s.RusFormat);
    }
    EXPECT_EQ(timerPeriods, (std::vector<int>{10, 10}));
}

// The range is tested before rounding: 2.9 and 30.1 would round to 3 and 30 but are refused, while
// 4.5 is taken as 4 and 29.5 as 30, halves going to the even number. A leading number is enough,
// so 10s gives 10.
TEST_F(SettingsTest, IntervalTakenOnlyFrom3To30) {
    const struct {
        const char* text;
        int expected;
        bool taken;
        // clang-format off
    } cases[] = {
        {"2", 4, false},   {"31", 4, false},  {"3", 3, true},      {"30", 30, true},   {"4.5", 4, true},
        {"29.5", 30, true}, {"abc", 4, false}, {"", 4, false},      {" 5", 5, true},    {"10s", 10, true},
        {"2.9", 4, false}, {"30.1", 4, false}, {"-5", 4, false},   {"1e1", 10, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SharedState s;
        s.IniFile = state.IniFile;
        timerPeriods.clear();
        writeBytes(s.IniFile, QByteArray("[TIMER]\nINTERVAL=") + c.text + "\n");
        settings::ReadIni(s, hooks);
        EXPECT_EQ(s.INTERVAL, c.expected) << c.text;
        EXPECT_EQ(timerPeriods, c.taken ? std::vector<int>{c.expected} : std::vector<int>{}) << c.text;
    }
}

// An empty value, even a quoted one, counts as missing and gives 50; a value that is no number or
// does not fit gives 260. Fractions round to even at the half: 12.5 to 12, 13.5 to 14.
TEST_F(SettingsTest, MainWindowFallsBackOnlyWhenMissing) {
    const struct {
        QByteArray line;
        int expected;
        // clang-format off
    } cases[] = {
        {"MDITop=", 50},   {"MDITop=abc", 260}, {"", 50},                 {"MDITop=99999999999999", 260},
        {"MDITop=12.5", 12}, {"MDITop= 300", 300}, {"MDITop=-40", -40},    {"MDITop=\"\"", 50},
        {"MDITop=1e3", 1000}, {"MDITop=13.5", 14},
    };
    // clang-format on
    for (const auto& c : cases) {
        SharedState s;
        s.IniFile = state.IniFile;
        writeBytes(s.IniFile, "[POSITIONS]\n" + c.line + "\n");
        settings::ReadIni(s, hooks);
        EXPECT_EQ(s.MDITop, c.expected) << c.line.constData();
        EXPECT_EQ(s.MDILeft, 50);
    }
}

// 0.4 rounds to 0 and is refused like 0 itself; 1e20 does not fit. SCALEY4 on the next line shows
// that a refused entry does not disturb its neighbour.
TEST_F(SettingsTest, ScaleYZeroOrTextKeepsDefault) {
    for (const char* v : {"0", "abc", "0.4", "", "1e20"}) {
        SharedState s;
        s.IniFile = state.IniFile;
        writeBytes(s.IniFile, QByteArray("[SCALES]\nSCALEY3=") + v + "\nSCALEY4=250\n");
        settings::ReadIni(s, hooks);
        EXPECT_EQ(s.ScaleY[3], 10000) << v;
        EXPECT_EQ(s.ScaleY[4], 250) << v;
    }
}

TEST_F(SettingsTest, LongValueReadAs127Characters) {
    load("[Path]\nIniPathDB=" + QByteArray(200, 'd') + "\n");
    EXPECT_EQ(state.DbPath, QString(127, QLatin1Char('d')));
}

TEST_F(SettingsTest, DataPathBecomesTheCurrentFolderWhenItExists) {
    QTemporaryDir data;
    load("[Path]\nIniPathDat=" + data.path().toUtf8() + "\n");
    EXPECT_EQ(state.DataPath, data.path());
    // Canonical paths, because the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(data.path()).canonicalPath());

    // Back to the old folder first: the load above has moved, and the last check would fail for
    // that reason alone.
    QDir::setCurrent(cwd);
    const QString missing = data.filePath(QStringLiteral("gone"));
    SharedState s;
    s.IniFile = state.IniFile;
    writeBytes(s.IniFile, "[Path]\nIniPathDat=" + missing.toUtf8() + "\n");
    settings::ReadIni(s, hooks);
    EXPECT_EQ(s.DataPath, missing);
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(SettingsTest, PortSettingsGoToTheSerialControl) {
    CommControl comm;
    state.myComm = &comm;
    load("[COMPORTS]\nCommSettings=19200,e,7,2\nNCOM=5\n");
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,e,7,2"));
    EXPECT_EQ(comm.CommPort(), 5);
    EXPECT_EQ(state.NCOM, 5);

    // Nothing in the file: the control keeps what it has.
    comm.setCommPort(7);
    SharedState s;
    s.IniFile = dir.filePath(QStringLiteral("none.ini"));
    s.myComm = &comm;
    settings::ReadIni(s, hooks);
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,e,7,2"));
    EXPECT_EQ(comm.CommPort(), 7);
}

// Fixed window values for SaveIni(). The numbers stand in the order left, top, width, height and
// state, so graph1 ends up as W1X1=21, W1Y1=23, W1X2=22, W1Y2=24 and W1State=2. Fractions are
// rounded on the way to the file: 100.4 is saved as 100, 200.6 as 201, 12.5 as 12.
class FakePlacement : public settings::PlacementSource {
public:
    settings::Placement main{100.4, 200.6, 9000, 7000.5, 0};
    settings::Placement value{11, 12.5, 3300, 1100.4, 0};
    settings::Placement graph1{21, 23, 22, 24, 2};
    settings::Placement graph2{31, 33, 32, 34, 1};
    settings::Placement mainWindow() const override { return main; }
    settings::Placement valueWindow() const override { return value; }
    settings::Placement mainGraph() const override { return graph1; }
    settings::Placement addGraph() const override { return graph2; }
    // Graph 0 is the main graph and graph 1 the added one: their Y indices 1 and 2 become
    // InitScaleYIndex and InitScaleYIndexAdd0.
    int scaleYIndex(int g) const override { return g == 0 ? 1 : 2; }
    int scaleXIndex(int g) const override { return g == 0 ? 3 : 0; }
};

// A key that exists is changed in its place and keeps its spelling, as mditop does; a missing key
// goes to the end of its section, and a missing section to the end of the file. Section and key
// names match without regard to case, or a second [POSITIONS] would appear. What SaveIni() does
// not write, such as the comment, CommSettings and Rus, stays as it is.
TEST_F(SettingsTest, SaveRewritesItsKeysAndKeepsTheRest) {
    writeBytes(state.IniFile,
               "; written by hand\r\n[COMPORTS]\r\nCommSettings=9600,n,8,1\r\nNCOM= 2\r\n\r\n"
               "[Path]\r\nIniPathDB=/db\r\n[GENERAL]\r\nNofComponents= 9\r\nOther=x\r\n"
               "[RUS]\r\nRus=1\r\n[positions]\r\nmditop=1\r\n");
    state.NofComponents = 1;
    state.Limit1 = 55;
    state.Limit2 = 85;
    FakePlacement src;
    settings::SaveIni(state, src);

    EXPECT_EQ(readBytes(state.IniFile),
              QByteArray("; written by hand\r\n[COMPORTS]\r\nCommSettings=9600,n,8,1\r\nNCOM= 2\r\n\r\n"
                         "[Path]\r\nIniPathDB=/db\r\n[GENERAL]\r\nNofComponents= 1\r\nOther=x\r\n"
                         "[RUS]\r\nRus=1\r\n[positions]\r\nmditop=201\r\n"
                         "frmValTop=12\r\nfrmValLeft=11\r\nfrmValWidth=3300\r\nfrmValHeight=1100\r\nMDILeft="
                         "100\r\nMDIWidth=9000\r\nMDIHeight=7000\r\n"
                         "W1State=2\r\nW1X1=21\r\nW1X2=22\r\nW1Y1=23\r\nW1Y2=24\r\n"
                         "W2State=1\r\nW2X1=31\r\nW2X2=32\r\nW2Y1=33\r\nW2Y2=34\r\n"
                         "[SCALES]\r\nInitScaleYIndex=1\r\nInitScaleYIndexAdd0=2\r\nInitScaleXIndex=3\r\n"
                         "InitScaleXIndexAdd0=0\r\n[LIMIT]\r\nLimit1=55\r\nLimit2=85\r\n"));

    // The main and value window values and the scale choices are also kept
    // in the shared state; the graph windows' values are not.
    EXPECT_EQ((std::array{state.MDITop, state.MDILeft, state.MDIWidth, state.MDIHeight}),
              (std::array{201, 100, 9000, 7000}));
    EXPECT_EQ(state.frmValTop, 12);
    EXPECT_EQ(state.frmValLeft, 11);
    EXPECT_EQ(state.frmValWidth, 3300);
    EXPECT_EQ(state.frmValHeight, 1100);
    EXPECT_EQ((std::array{state.InitScaleYIndex, state.InitScaleYIndexAdd[0], state.InitScaleXIndex,
                          state.InitScaleXIndexAdd[0]}),
              (std::array{1, 2, 3, 0}));
    EXPECT_EQ((std::array{state.W1State, state.W1X1, state.W2State, state.W2Y2}), (std::array{0, 0, 0, 0}));
}

// A file whose lines end in a bare CR (an old Mac editor): every line
// counts, "Limit1=120" + CR is 120, and Save Config keeps every other key and
// section, in the file's own line ends.
TEST_F(SettingsTest, BareCrLineEndsLoadAndSaveKeepingEveryKey) {
    const QByteArray before =
        "; by hand\r[COMPORTS]\rCommSettings=9600,n,8,1\rNCOM= 3\r\r[Path]\rIniPathDB=/db\r[GENERAL]\rOther=x\r"
        "[SCALES]\rX=1\rSCALEY2=700\r[RUS]\rRus=1\r[LIMIT]\rLimit2=90\rLimit1=120\r";
    load(before);
    EXPECT_EQ(state.Limit1, 120);
    EXPECT_EQ(state.Limit2, 90);
    EXPECT_EQ(state.NCOM, 3);
    EXPECT_EQ(state.CommSettings, QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(state.DbPath, QStringLiteral("/db"));
    EXPECT_EQ(state.ScaleY[2], 700);
    EXPECT_TRUE(state.RusFormat);

    std::map<std::pair<QString, QString>, QString> old;
    for (const profile::IniKey& k : profile::ReadIniKeys(state.IniFile))
        old[{k.section, k.key}] = profile::ReadIniValue(state.IniFile, k.section, k.key);
    EXPECT_EQ(old.size(), 10u);  // the comment line is a key without a value
    FakePlacement src;
    settings::SaveIni(state, src);

    const QByteArray after = readBytes(state.IniFile);
    // A single LF would mean that an added line did not take over the file's own line end.
    EXPECT_FALSE(after.contains('\n'));
    // Every line is still there, in its order (Limit1 and Limit2 kept their
    // values, so their lines too).
    const QList<QByteArray> lines = after.split('\r');
    // Looks for the old lines in the new file as a sequence: `at` just moves forward, so a line
    // found in the wrong place counts as lost. New lines in between are skipped.
    qsizetype at = 0;
    for (const QByteArray& l : before.split('\r')) {
        while (at < lines.size() && lines[at] != l) ++at;
        EXPECT_LT(at, lines.size()) << "lost: " << l.constData();
        ++at;
    }
    for (const auto& [key, value] : old)
        EXPECT_EQ(profile::ReadIniValue(state.IniFile, key.first, key.second), value)
            << key.first.toStdString() << "/" << key.second.toStdString();
    EXPECT_EQ(profile::ReadIniValue(state.IniFile, QStringLiteral("LIMIT"), QStringLiteral("Limit1")),
              QStringLiteral("120"));
    EXPECT_EQ(profile::ReadIniValue(state.IniFile, QStringLiteral("SCALES"), QStringLiteral("InitScaleYIndex")),
              QStringLiteral("1"));
    EXPECT_EQ(profile::ReadIniValue(state.IniFile, QStringLiteral("POSITIONS"), QStringLiteral("W2Y2")),
              QStringLiteral("34"));

    SharedState again;
    again.IniFile = state.IniFile;
    settings::ReadIni(again, hooks);
    EXPECT_EQ(again.Limit1, 120);
    EXPECT_EQ(again.MDITop, 201);
    EXPECT_EQ(again.ScaleY[2], 700);
}

// The last line "Limit1=120" ended by a bare CR: the CR ends the line, it is
// not part of the value, so 120 is taken and Save Config keeps it.
TEST_F(SettingsTest, LastLineEndedByABareCrKeepsItsValue) {
    load("[POSITIONS]\r\nMDITop=100\r\n[LIMIT]\r\nLimit2=90\r\nLimit1=120\r");
    EXPECT_EQ(state.Limit1, 120);
    EXPECT_EQ(state.Limit2, 90);
    FakePlacement src;
    settings::SaveIni(state, src);
    EXPECT_EQ(profile::ReadIniValue(state.IniFile, QStringLiteral("LIMIT"), QStringLiteral("Limit1")),
              QStringLiteral("120"));
    EXPECT_TRUE(readBytes(state.IniFile).contains("\r\nLimit1=120\r"));
}

// There is no file at first, so the save has to create it. What comes back are the rounded values,
// such as 201 for 200.6, and NofComponents is written although the test never sets it.
TEST_F(SettingsTest, SaveThenLoadRestoresPlacement) {
    FakePlacement src;
    settings::SaveIni(state, src);
    SharedState s;
    s.IniFile = state.IniFile;
    settings::ReadIni(s, hooks);
    EXPECT_EQ((std::array{s.MDITop, s.MDILeft, s.MDIWidth, s.MDIHeight}), (std::array{201, 100, 9000, 7000}));
    EXPECT_EQ(s.frmValTop, 12);
    EXPECT_EQ(s.frmValLeft, 11);
    EXPECT_EQ((std::array{s.W1State, s.W1X1, s.W1X2, s.W1Y1, s.W1Y2}), (std::array{2, 21, 22, 23, 24}));
    EXPECT_EQ((std::array{s.W2State, s.W2X1, s.W2X2, s.W2Y1, s.W2Y2}), (std::array{1, 31, 32, 33, 34}));
    EXPECT_EQ((std::array{s.InitScaleYIndex, s.InitScaleYIndexAdd[0], s.InitScaleXIndex, s.InitScaleXIndexAdd[0]}),
              (std::array{1, 2, 3, 0}));
    EXPECT_EQ(profile::ReadIniValue(s.IniFile, QStringLiteral("GENERAL"), QStringLiteral("NofComponents")),
              QStringLiteral("1"));
}

TEST_F(SettingsTest, SaveToAnUnwritablePlaceDoesNotCrash) {
    FakePlacement src;
    src.main.left = 1e12;  // beyond 32 bits: that key is left out
    state.IniFile = dir.path();
    settings::SaveIni(state, src);
    // The value that does not fit becomes 260 in the shared state, the same as an unreadable
    // MDITop when loading. The state is updated although the path is a folder and nothing can be
    // written.
    EXPECT_EQ(state.MDILeft, 260);
    EXPECT_EQ(state.MDITop, 201);
}

}  // namespace

namespace {

// Every way the program writes the settings file, each changing something.
struct Writer {
    const char* name;
    std::function<bool(SharedState&)> write;
};
// Each entry sets a value that differs from kSettings, for example Limit1 61 against 50 or NCOM 4
// against 2, so the file would have to change and a refusal cannot be hidden by having nothing to
// write.
std::vector<Writer> writers() {
    return {
        {"Save Config",
         [](SharedState& s) {
             s.Limit1 = 61;
             return settings::SaveIni(s, FakePlacement());
         }},
        {"the port dialog's Save",
         [](SharedState& s) {
             s.NCOM = 4;
             return settings::SavePortSettings(s, 9);
         }},
        {"the paths dialog's OK",
         [](SharedState& s) {
             s.DataPath = QStringLiteral("/srv/data");
             return settings::SaveDataPath(s);
         }},
        {"the finder at exit",
         [](SharedState& s) {
             s.ScaleY.fill(500);
             return settings::SaveScales(s);
         }},
    };
}

const QByteArray kSettings =
    "[COMPORTS]\nNCOM= 2\n[TIMER]\nINTERVAL= 4\n[Path]\nIniPathDat=/data\n"
    "[LIMIT]\nLimit1=50\nLimit2=80\n[SCALES]\nSCALEY0= 10000\n";

// Each writer leaves the file as it was and shows one box with the reason.
void expectEveryWriterRefused(const QString& ini, const QString& reason) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        testutil::MessageLog log;
        SharedState s;
        s.IniFile = ini;
        EXPECT_FALSE(w.write(s));
        EXPECT_EQ(readBytes(ini), kSettings);
        EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Save Config failed: ") + reason});
        // Nothing half-written is left beside it either.
        QStringList files = QDir(QFileInfo(ini).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        // Beside the settings file just .filler is tolerated; a temporary file left behind, even a
        // hidden one, would fail the comparison.
        files.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(files, QStringList{QFileInfo(ini).fileName()});
    }
}

// The settings folder on a disk of its own, holding the settings.
class SettingsOnADisk : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Skipping here also skips the test body. The settings are written after the check, so
        // they land on the disk itself.
        if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
        writeBytes(ini, kSettings);
    }
    // Order matters: disk needs dir from the base class, and ini needs disk, so the members must
    // stay in this sequence.
    testutil::FullDisk disk{dir.filePath(QStringLiteral("cfg"))};
    QString ini = disk.folder() + QStringLiteral("/Meridax.ini");
};

TEST_F(SettingsOnADisk, AFullDiskKeepsTheFileByteForByte) {
    // Filled after SetUp() has stored the settings, so the old file is complete and just a new one
    // finds no room.
    ASSERT_TRUE(disk.fill());
    expectEveryWriterRefused(ini, QStringLiteral("No space left on device"));
    // With room again the same save goes through.
    disk.makeRoom();
    testutil::MessageLog log;
    SharedState s;
    s.IniFile = ini;
    s.Limit1 = 61;
    EXPECT_TRUE(settings::SaveIni(s, FakePlacement()));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(profile::ReadIniValue(ini, QStringLiteral("LIMIT"), QStringLiteral("Limit1")), QStringLiteral("61"));
}

TEST_F(SettingsOnADisk, AReadOnlyDiskKeepsTheFile) {
    ASSERT_TRUE(disk.makeReadOnly());
    expectEveryWriterRefused(ini, QStringLiteral("Read-only file system"));
}

// The file size limit stands in for a quota: the new file cannot grow to its
// size, and the old one stays.
TEST_F(SettingsTest, AFileSizeLimitKeepsTheFile) {
    writeBytes(state.IniFile, kSettings);
    // Half the size of the present file, so a complete replacement cannot fit. The limit holds
    // while `limit` exists, that is, to the end of the test.
    const testutil::FileSizeLimit limit(kSettings.size() / 2);
    expectEveryWriterRefused(state.IniFile, QStringLiteral("File too large"));
}

// As a user who may not write the folder, or the file: refused with the
// system's reason (root would be let through, so a child process becomes
// the user "nobody" for the writes).
TEST_F(SettingsTest, AReadOnlyFolderOrFileKeepsTheFileForAUser) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
    };
    // In the first case no new file can be created. In the second the folder would allow a new
    // file to be renamed over the old one, and still the read-only mode of the old file has to be
    // respected.
    for (const Case c : {Case{"read-only folder", 0555, 0644}, Case{"read-only file", 0755, 0444}}) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/Meridax.ini");
        writeBytes(ini, kSettings);
        const QByteArray f = QFile::encodeName(folder), i = QFile::encodeName(ini);
        // The parent folder must let the other user pass through, but not write. Giving files away
        // takes root, so without it this assertion ends the test.
        ASSERT_EQ(::chown(dir.path().toLocal8Bit().constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
        ASSERT_EQ(::chown(f.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(i.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(i.constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(f.constData(), c.folderMode), 0);

        // The child's results come back through a pipe, because a gtest failure recorded in the
        // child would not reach this process.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            // Groups go first and the user id last: once the process is no longer root it may not
            // change its groups. Real, effective and saved ids are all set, so there is no way
            // back.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                _exit(3);
            QStringList seen;
            for (const Writer& w : writers()) {
                testutil::MessageLog log;
                SharedState s;
                s.IniFile = ini;
                seen << (w.write(s) ? QStringLiteral("written") : log.texts().join(QLatin1Char('|')));
            }
            const QByteArray out = seen.join(QLatin1Char('\n')).toUtf8();
            // _exit() leaves without running destructors or exit handlers, so the child does not
            // try to remove the parent's temporary folder or go on with the tests. Code 4 means
            // that the text was not written in full.
            _exit(::write(pipeFds[1], out.constData(), std::size_t(out.size())) == out.size() ? 0 : 4);
        }
        ::close(pipeFds[1]);
        // The write end had to be closed here too, or read() would never report the end. Reading
        // comes before waitpid(), so the child cannot get stuck on a full pipe.
        QByteArray got;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got.append(buf, n);
        }
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const QString refused = QStringLiteral("Save Config failed: Permission denied");
        EXPECT_EQ(QString::fromUtf8(got), QStringList(4, refused).join(QLatin1Char('\n')));
        EXPECT_EQ(readBytes(ini), kSettings);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Meridax.ini")});
        ::chmod(f.constData(), 0755);
    }
}

// Start-up reads every key from one parse of the file, Save Config writes
// them all with no further parse and in one write, and a file changed on
// disk is read again.
TEST_F(SettingsTest, StartUpAndSaveParseTheFileOnce) {
    writeBytes(state.IniFile, kSettings);
    // The kept parse of an earlier test must not count. parseCount() runs on for the whole
    // process, so the checks use differences.
    profile::forgetParsedFile();
    const long long before = profile::parseCount();
    settings::ReadIni(state, hooks);
    EXPECT_EQ(profile::parseCount() - before, 1);
    EXPECT_EQ(state.NCOM, 2);
    EXPECT_TRUE(settings::SaveIni(state, FakePlacement()));
    EXPECT_EQ(profile::parseCount() - before, 1);
    SharedState again;
    again.IniFile = state.IniFile;
    settings::ReadIni(again, hooks);
    // Still one parse, and yet MDIWidth is the saved 9000: the save has brought the kept parse up
    // to date.
    EXPECT_EQ(profile::parseCount() - before, 1);
    EXPECT_EQ(again.MDIWidth, 9000);

    // Changed by hand at once, the same size and all: read again.
    QByteArray edited = readBytes(state.IniFile);
    // 71 for 50 keeps the length, so the file size alone cannot reveal the change.
    edited.replace("Limit1=50", "Limit1=71");
    writeBytes(state.IniFile, edited);
    SharedState third;
    third.IniFile = state.IniFile;
    settings::ReadIni(third, hooks);
    EXPECT_EQ(third.Limit1, 71);
    EXPECT_EQ(profile::parseCount() - before, 2);
}

// Ten megabytes of bare CRs hold nothing; reading them must not cost
// memory by the line (it used to take about 100 bytes a line).
TEST_F(SettingsTest, LineBreaksCostNoMemoryByTheLine) {
    // At 100 bytes for each of ten million lines a load would need about 1 GB, roughly ten times
    // the limit checked below.
    writeBytes(state.IniFile, "[LIMIT]\rLimit1=66" + QByteArray(10 * 1000 * 1000, '\r') + "Limit2=88\r");
    profile::forgetParsedFile();
    rusage before{};
    // Measured after the file is written: ru_maxrss is a peak that never falls, so memory used for
    // building the text is already in it.
    getrusage(RUSAGE_SELF, &before);
    settings::ReadIni(state, hooks);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(state.Limit1, 66);
    EXPECT_EQ(state.Limit2, 88);
    // ru_maxrss is in KiB; the text itself takes 20 MB as 16-bit units.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024);
    // Releases the large text before other tests run.
    profile::forgetParsedFile();
}

}  // namespace
