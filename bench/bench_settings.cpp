// The settings file at start-up (ReadIni: every key the program reads) and
// on Save Config (SaveIni: every key it writes, with a changed value, so the
// file is written each time), for three files:
//   typical    - the program's own sections and keys (about 700 bytes);
//   1M lines   - the same keys and a section of a million short lines (10 MB);
//   10MB CRs   - the same keys with 10 MB of bare CRs between the sections.
// Start-up begins without the parsed file, as a new run of the program does;
// Save Config follows a start-up, as it does in the program. Each case also
// reports the peak resident memory of a separate process that starts up and
// saves once (peak_MB), measured with getrusage.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "core/Settings.h"
#include "core/SharedState.h"
#include "platform/Profile.h"

namespace {

QByteArray typical() {
    return "[COMPORTS]\r\nCommSettings=9600,n,8,1\r\nNCOM= 2\r\nCOM2=/dev/ttyUSB0\r\n[Path]\r\nIniPathDat=/nonexistent/"
           "data\r\nIniPathDB=\r\n[TIMER]\r\nINTERVAL= 4\r\n[POSITIONS]\r\nMDITop=1200\r\nMDILeft=900\r\nMDIWidth="
           "14000\r\nMDIHeight=9000\r\nfrmValLeft=300\r\nfrmValTop=360\r\nW1State=0\r\nW1X1=0\r\nW1X2=7000\r\nW1Y1="
           "0\r\n"
           "W1Y2=6000\r\nW2State=0\r\nW2X1=7000\r\nW2X2=7000\r\nW2Y1=0\r\nW2Y2=6000\r\n[SCALES]\r\nInitScaleYIndex="
           "4\r\n"
           "InitScaleYIndexAdd0=4\r\nInitScaleXIndex=7\r\nInitScaleXIndexAdd0=5\r\nSCALEY0= 10000\r\nSCALEY1= 10000\r\n"
           "SCALEY2= 10000\r\nSCALEY3= 10000\r\nSCALEY4= 10000\r\nSCALEY5= 10000\r\nSCALEY6= 10000\r\nSCALEY7= "
           "10000\r\n"
           "SCALEY8= 10000\r\nSCALEY9= 10000\r\n[LIMIT]\r\nLimit1=50\r\nLimit2=80\r\n[RUS]\r\nRus=0\r\n[GENERAL]\r\n"
           "NofComponents= 1\r\n";
}

QByteArray fileOf(int kind) {
    QByteArray t = typical();
    if (kind == 1) {
        // A million lines of 10 bytes in a section of their own.
        QByteArray lines;
        lines.reserve(10'000'000);
        char line[16];
        for (int i = 0; i < 1'000'000; ++i) {
            std::snprintf(line, sizeof line, "n%06d=1\n", i);
            lines.append(line, 10);
        }
        const qsizetype at = t.indexOf("[POSITIONS]");
        t.insert(at, "[NOTES]\r\n" + lines);
    } else if (kind == 2) {
        t.insert(t.indexOf("[POSITIONS]"), QByteArray(10'000'000, '\r'));
    }
    return t;
}

const char* const kNames[] = {"typical", "1M lines", "10MB CRs"};

class Placement : public settings::PlacementSource {
public:
    settings::Placement mainWindow() const override { return {900, 1200, 14000, 9000, 0}; }
    settings::Placement valueWindow() const override { return {300, 360, 0, 0, 0}; }
    settings::Placement mainGraph() const override { return {0, 0, 7000, 6000, 0}; }
    settings::Placement addGraph() const override { return {7000, 0, 7000, 6000, 0}; }
    int scaleYIndex(int) const override { return 4; }
    int scaleXIndex(int g) const override { return g == 0 ? 7 : 5; }
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A start-up and one Save Config in a process of their own; its peak
// resident memory in MB, or -1.
double peakMegabytes(const QString& ini) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const QByteArray path = QFile::encodeName(ini);
        execl("/proc/self/exe", "bench_settings", "--start-and-save", path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(ru.ru_maxrss) / 1024.0;
}

// The case's settings file in `dir`, named in `st`.
bool prepare(benchmark::State& state, const QTemporaryDir& dir, SharedState& st) {
    st.IniFile = dir.filePath(QStringLiteral("Meridax.ini"));
    state.SetLabel(kNames[state.range(0)]);
    if (writeFile(st.IniFile, fileOf(int(state.range(0))))) return true;
    state.SkipWithError("cannot write the file");
    return false;
}

void BM_StartUp(benchmark::State& state) {
    QTemporaryDir dir;
    SharedState st;
    if (!prepare(state, dir, st)) return;
    for (auto _ : state) {
        profile::forgetParsedFile();  // a new run of the program
        settings::ReadIni(st);
        benchmark::DoNotOptimize(st.Limit2);
    }
    if (st.Limit2 != 80) state.SkipWithError("the file did not read as written");
    state.counters["peak_MB"] = peakMegabytes(st.IniFile);
}

void BM_SaveConfig(benchmark::State& state) {
    QTemporaryDir dir;
    SharedState st;
    if (!prepare(state, dir, st)) return;
    profile::forgetParsedFile();
    settings::ReadIni(st);
    const Placement source;
    for (auto _ : state) {
        st.Limit1 = st.Limit1 == 50 ? 51 : 50;  // something to write every time
        settings::SaveIni(st, source);
    }
}

BENCHMARK(BM_StartUp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SaveConfig)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start-and-save") == 0) {
        SharedState st;
        st.IniFile = QFile::decodeName(argv[2]);
        settings::ReadIni(st);
        st.Limit1 += 1;
        settings::SaveIni(st, Placement());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
