// Fuzzes the settings file: any file must load and save (Save Config)
// without a crash, and the save must keep every key the Windows reading
// finds in it: each still reads as before, except the keys Save Config
// writes, which read as written. A single write to one of the file's own
// keys is checked the same way first.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/Profile.h"

namespace {

// The windows are where the file put them, so some writes find their value
// already there and leave the line alone, others change it.
class Source : public settings::PlacementSource {
public:
    explicit Source(const SharedState& s) : s_(s) {}
    settings::Placement mainWindow() const override {
        return {double(s_.MDILeft), double(s_.MDITop), double(s_.MDIWidth), double(s_.MDIHeight), 0};
    }
    settings::Placement valueWindow() const override { return {double(s_.frmValLeft), double(s_.frmValTop), 0, 0, 0}; }
    settings::Placement mainGraph() const override {
        return {double(s_.W1X1), double(s_.W1Y1), double(s_.W1X2), double(s_.W1Y2), int(s_.W1State)};
    }
    settings::Placement addGraph() const override {
        return {double(s_.W2X1), double(s_.W2Y1), double(s_.W2X2), double(s_.W2Y2), int(s_.W2State)};
    }
    int scaleYIndex(int g) const override { return g == 0 ? s_.InitScaleYIndex : s_.InitScaleYIndexAdd[0]; }
    int scaleXIndex(int g) const override { return g == 0 ? s_.InitScaleXIndex : s_.InitScaleXIndexAdd[0]; }

private:
    const SharedState& s_;
};

struct Written {
    QString section, key, value;
};

// What Save Config writes from this state, in the form a reader gets back.
std::vector<Written> saved(const SharedState& s) {
    const QString pos = QStringLiteral("POSITIONS"), sc = QStringLiteral("SCALES"), lim = QStringLiteral("LIMIT");
    auto n = [](std::int32_t v) { return QString::number(v); };
    // clang-format off
    return {
        {QStringLiteral("GENERAL"), QStringLiteral("NofComponents"), textnum::leadingSpace(s.NofComponents).trimmed()},
        {pos, QStringLiteral("frmValTop"), n(s.frmValTop)},   {pos, QStringLiteral("frmValLeft"), n(s.frmValLeft)},
        {pos, QStringLiteral("MDITop"), n(s.MDITop)},         {pos, QStringLiteral("MDILeft"), n(s.MDILeft)},
        {pos, QStringLiteral("MDIWidth"), n(s.MDIWidth)},     {pos, QStringLiteral("MDIHeight"), n(s.MDIHeight)},
        {sc, QStringLiteral("InitScaleYIndex"), n(s.InitScaleYIndex)},
        {sc, QStringLiteral("InitScaleYIndexAdd0"), n(s.InitScaleYIndexAdd[0])},
        {sc, QStringLiteral("InitScaleXIndex"), n(s.InitScaleXIndex)},
        {sc, QStringLiteral("InitScaleXIndexAdd0"), n(s.InitScaleXIndexAdd[0])},
        {lim, QStringLiteral("Limit1"), n(s.Limit1)},         {lim, QStringLiteral("Limit2"), n(s.Limit2)},
        {pos, QStringLiteral("W1State"), n(s.W1State)},       {pos, QStringLiteral("W1X1"), n(s.W1X1)},
        {pos, QStringLiteral("W1X2"), n(s.W1X2)},             {pos, QStringLiteral("W1Y1"), n(s.W1Y1)},
        {pos, QStringLiteral("W1Y2"), n(s.W1Y2)},             {pos, QStringLiteral("W2State"), n(s.W2State)},
        {pos, QStringLiteral("W2X1"), n(s.W2X1)},             {pos, QStringLiteral("W2X2"), n(s.W2X2)},
        {pos, QStringLiteral("W2Y1"), n(s.W2Y1)},             {pos, QStringLiteral("W2Y2"), n(s.W2Y2)},
    };
    // clang-format on
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

[[noreturn]] void lost(const char* what, const QString& section, const QString& key, const QString& got,
                       const QString& want) {
    std::fprintf(stderr, "%s: [%s] %s reads \"%s\", expected \"%s\"\n", what, qPrintable(section), qPrintable(key),
                 qPrintable(got), qPrintable(want));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
    static const QString cwd = QDir::currentPath();
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    std::vector<Written> before;
    for (const profile::IniKey& k : profile::ReadIniKeys(ini))
        before.push_back({k.section, k.key, profile::ReadIniValue(ini, k.section, k.key)});

    // One of the file's own keys, whatever its line looks like, takes a new
    // value; every other key keeps its own.
    if (!before.empty()) {
        Written& w = before[size % before.size()];
        w.value = QStringLiteral("v%1").arg(size);
        profile::WriteIniValue(ini, w.section, w.key, w.value);
        for (const Written& b : before) {
            const QString got = profile::ReadIniValue(ini, b.section, b.key);
            if (got != b.value) lost("key changed by a write", b.section, b.key, got, b.value);
        }
    }

    SharedState state;
    state.IniFile = ini;
    settings::ReadIni(state);
    QDir::setCurrent(cwd);  // the loader enters the file's data folder
    const std::vector<Written> writes = saved(state);
    settings::SaveIni(state, Source(state));

    for (const Written& b : before) {
        QString want = b.value;
        for (const Written& w : writes)
            if (same(w.section, b.section) && same(w.key, b.key)) want = w.value;
        const QString got = profile::ReadIniValue(ini, b.section, b.key);
        if (got != want) lost("key changed by the save", b.section, b.key, got, want);
    }
    for (const Written& w : writes) {
        const QString got = profile::ReadIniValue(ini, w.section, w.key);
        if (got != w.value) lost("saved key reads otherwise", w.section, w.key, got, w.value);
    }
    return 0;
}
