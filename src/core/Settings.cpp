#include "core/Settings.h"

#include <QDir>
#include <QStandardPaths>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

namespace settings {

QString defaultIniPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Meridax.ini");
}

namespace {

// Runs one loading step; a step that fails is skipped and loading goes on.
template <typename F>
void step(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// "integer" keys: the text must be a number; a fraction rounds half to even.
void readInteger(const QString& file, const char* section, const char* key, std::int32_t& target) {
    step([&] {
        const QString text = profile::ReadIniValue(file, QLatin1String(section), QLatin1String(key));
        if (text.isEmpty()) return;
        target = textnum::toLong(text);
    });
}

// "number" keys: the leading number of the text (none gives 0), rounded.
void readNumber(const QString& file, const char* section, const char* key, std::int32_t& target,
                bool zeroKeeps = false) {
    step([&] {
        const QString text = profile::ReadIniValue(file, QLatin1String(section), QLatin1String(key));
        if (text.isEmpty()) return;
        const std::int32_t v = textnum::toLong(textnum::leadingValue(text));
        if (zeroKeeps && v == 0) return;
        target = v;
    });
}

// The main window's place and size: missing or empty gives the fallback; a
// value that is not a number leaves the variable alone.
void readPosition(const QString& file, const char* key, std::int32_t& target, std::int32_t fallback) {
    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("POSITIONS"), QLatin1String(key));
        if (text.isEmpty()) {
            target = fallback;
            return;
        }
        target = textnum::toLong(text);
    });
}

}  // namespace

void ReadIni(SharedState& state, const LoadHooks& hooks) {
    const QString file = state.IniFile;

    // The preset layout as far as it goes before the additional graph window
    // exists. The main window takes MDILeft/MDITop/... at its first
    // activation, so the preset's window move is the hook's business.
    step([&] {
        state.InitScaleYIndex = 4;
        state.InitScaleYIndexAdd[0] = 4;
        state.InitScaleXIndex = 7;
        state.InitScaleXIndexAdd[0] = 5;
        if (hooks.preset) hooks.preset();
    });

    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("COMPORTS"), QStringLiteral("CommSettings"));
        if (text.isEmpty()) return;
        state.CommSettings = text;
        if (state.myComm) state.myComm->setSettings(text);
    });
    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("COMPORTS"), QStringLiteral("NCOM"));
        if (text.isEmpty()) return;
        state.NCOM = textnum::toLong(text);
        if (state.myComm) state.myComm->setCommPort(state.NCOM);
    });
    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("Path"), QStringLiteral("IniPathDat"));
        if (text.isEmpty()) return;
        state.DataPath = text;
        // No drive letters here; only the folder is changed. When it cannot
        // be entered the current folder stays where it was.
        QDir::setCurrent(text);
    });
    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("Path"), QStringLiteral("IniPathDB"));
        if (!text.isEmpty()) state.DbPath = text;
    });
    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("TIMER"), QStringLiteral("INTERVAL"));
        const double v = textnum::leadingValue(text);
        if (v < 3 || v > 30) return;
        state.INTERVAL = textnum::toLong(v);
        if (hooks.setTimerInterval) hooks.setTimerInterval(state.INTERVAL);
    });

    readPosition(file, "MDITop", state.MDITop, 50);
    readPosition(file, "MDILeft", state.MDILeft, 50);
    readPosition(file, "MDIWidth", state.MDIWidth, 10000);
    readPosition(file, "MDIHeight", state.MDIHeight, 8000);
    readInteger(file, "POSITIONS", "frmValLeft", state.frmValLeft);
    readInteger(file, "POSITIONS", "frmValTop", state.frmValTop);
    readInteger(file, "POSITIONS", "frmValWidth", state.frmValWidth);
    readInteger(file, "POSITIONS", "frmValHeight", state.frmValHeight);

    readNumber(file, "POSITIONS", "W1State", state.W1State);
    readNumber(file, "POSITIONS", "W1X1", state.W1X1);
    readNumber(file, "POSITIONS", "W1X2", state.W1X2);
    readNumber(file, "POSITIONS", "W1Y1", state.W1Y1);
    readNumber(file, "POSITIONS", "W1Y2", state.W1Y2);
    readNumber(file, "POSITIONS", "W2State", state.W2State);
    readNumber(file, "POSITIONS", "W2X1", state.W2X1);
    readNumber(file, "POSITIONS", "W2X2", state.W2X2);
    readNumber(file, "POSITIONS", "W2Y1", state.W2Y1);
    readNumber(file, "POSITIONS", "W2Y2", state.W2Y2);

    readNumber(file, "SCALES", "InitScaleYIndex", state.InitScaleYIndex);
    readNumber(file, "SCALES", "InitScaleYIndexAdd0", state.InitScaleYIndexAdd[0]);
    readNumber(file, "SCALES", "InitScaleXIndex", state.InitScaleXIndex);
    readNumber(file, "SCALES", "InitScaleXIndexAdd0", state.InitScaleXIndexAdd[0]);

    readInteger(file, "LIMIT", "Limit1", state.Limit1);
    readInteger(file, "LIMIT", "Limit2", state.Limit2);

    for (int i = 0; i < 10; ++i) {
        const QByteArray key = "SCALEY" + QByteArray::number(i);
        readNumber(file, "SCALES", key.constData(), state.ScaleY[std::size_t(i)], true);
    }

    step([&] {
        const QString text = profile::ReadIniValue(file, QStringLiteral("RUS"), QStringLiteral("Rus"));
        if (!text.isEmpty()) state.RusFormat = textnum::toBool(text);
    });
}

namespace {

// Window coordinates arrive as twips in floating point; the file holds whole
// twips. A value beyond the 32-bit range cannot come from a real window; it
// is not written rather than stopping the save.
bool whole(double v, std::int32_t& out) {
    try {
        out = textnum::toLong(v);
        return true;
    } catch (const textnum::ConversionError&) {
        return false;
    }
}

// The values of one save, in the order they are written.
struct Values {
    std::vector<profile::IniSet> sets;
    void number(const QString& section, const char* key, std::int32_t v) {
        sets.push_back({section, QLatin1String(key), QString::number(v)});
    }
    // A rounded coordinate, also stored in its shared variable when given.
    void coord(const char* key, double v, std::int32_t* shared) {
        std::int32_t n = 0;
        if (!whole(v, n)) return;
        number(QStringLiteral("POSITIONS"), key, n);
        if (shared) *shared = n;
    }
};

}  // namespace

bool WriteSettings(const QString& iniFile, const std::vector<profile::IniSet>& values) {
    const QString error = profile::WriteIniValues(iniFile, values);
    if (error.isEmpty()) return true;
    msgbox::show(QStringLiteral("Save Config failed: ") + error, msgbox::Icon::Exclamation, QStringLiteral("Nivaro"),
                 SaveFailedKind);
    return false;
}

bool SaveIni(SharedState& state, const PlacementSource& source) {
    const QString positions = QStringLiteral("POSITIONS");
    const QString scales = QStringLiteral("SCALES");
    Values out;

    out.sets.push_back(
        {QStringLiteral("GENERAL"), QStringLiteral("NofComponents"), textnum::leadingSpace(state.NofComponents)});

    const Placement val = source.valueWindow();
    out.coord("frmValTop", val.top, &state.frmValTop);
    out.coord("frmValLeft", val.left, &state.frmValLeft);
    // The size goes with the place: a window made larger stays larger.
    out.coord("frmValWidth", val.width, &state.frmValWidth);
    out.coord("frmValHeight", val.height, &state.frmValHeight);
    const Placement mdi = source.mainWindow();
    out.coord("MDITop", mdi.top, &state.MDITop);
    out.coord("MDILeft", mdi.left, &state.MDILeft);
    out.coord("MDIWidth", mdi.width, &state.MDIWidth);
    out.coord("MDIHeight", mdi.height, &state.MDIHeight);

    state.InitScaleYIndex = source.scaleYIndex(0);
    out.number(scales, "InitScaleYIndex", state.InitScaleYIndex);
    state.InitScaleYIndexAdd[0] = source.scaleYIndex(1);
    out.number(scales, "InitScaleYIndexAdd0", state.InitScaleYIndexAdd[0]);
    state.InitScaleXIndex = source.scaleXIndex(0);
    out.number(scales, "InitScaleXIndex", state.InitScaleXIndex);
    state.InitScaleXIndexAdd[0] = source.scaleXIndex(1);
    out.number(scales, "InitScaleXIndexAdd0", state.InitScaleXIndexAdd[0]);

    out.number(QStringLiteral("LIMIT"), "Limit1", state.Limit1);
    out.number(QStringLiteral("LIMIT"), "Limit2", state.Limit2);

    // The graph windows' placement goes to the file only: the resize handling
    // keeps using what was loaded at start-up.
    const Placement graphs[2] = {source.mainGraph(), source.addGraph()};
    const char* keys[2][5] = {{"W1State", "W1X1", "W1X2", "W1Y1", "W1Y2"}, {"W2State", "W2X1", "W2X2", "W2Y1", "W2Y2"}};
    for (int g = 0; g < 2; ++g) {
        const Placement& p = graphs[g];
        out.number(positions, keys[g][0], p.windowState);
        out.coord(keys[g][1], p.left, nullptr);
        out.coord(keys[g][2], p.width, nullptr);
        out.coord(keys[g][3], p.top, nullptr);
        out.coord(keys[g][4], p.height, nullptr);
    }
    return WriteSettings(state.IniFile, out.sets);
}

}  // namespace settings

namespace settings {

bool SavePortSettings(const SharedState& state, std::int32_t intervalSeconds) {
    return WriteSettings(
        state.IniFile, {{QStringLiteral("COMPORTS"), QStringLiteral("NCOM"), textnum::leadingSpace(state.NCOM)},
                        {QStringLiteral("TIMER"), QStringLiteral("INTERVAL"), textnum::leadingSpace(intervalSeconds)}});
}

bool SaveDataPath(const SharedState& state) {
    return WriteSettings(state.IniFile, {{QStringLiteral("Path"), QStringLiteral("IniPathDat"), state.DataPath}});
}

bool SaveScales(const SharedState& state) {
    std::vector<profile::IniSet> sets;
    for (std::size_t i = 0; i < state.ScaleY.size(); ++i)
        sets.push_back(
            {QStringLiteral("SCALES"), QStringLiteral("SCALEY%1").arg(i), textnum::leadingSpace(state.ScaleY[i])});
    return WriteSettings(state.IniFile, sets);
}

}  // namespace settings
