// Records per second through Recorder::WriteToFile, each record handed to
// the operating system before the call returns (no user-space buffer), or
// (argument > 1) in batches of that many records, one write per batch, as
// the receiver writes the readings of one delivery.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/SharedState.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"

namespace {

// Bytes of one record with a five-digit record number and ZCorr 0.
constexpr qint64 kRecordBytes = 30;

void BM_WriteToFile(benchmark::State& state) {
    const auto perBatch = static_cast<int>(state.range(0));
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());  // the daily log goes into the current folder

    SharedState st;
    st.DataPath = tmp.path();
    st.PtNew.Y = QStringLiteral("00061");
    const QByteArray frame("00061\r");
    qint64 written = 0;
    {
        // The system clock, as the receiver sees it; the rotation does not
        // run here, so an hour change during the run keeps the same file.
        Recorder rec(st);
        rec.startRecording();
        const QString name = rec.dataFileName();
        if (name.isEmpty()) {
            state.SkipWithError("data file did not open");
        } else {
            for (auto _ : state) {
                const Recorder::Batch batch(perBatch > 1 ? &rec : nullptr);
                for (int i = 0; i < perBatch; ++i) {
                    st.RecordNo = 1;  // keep every record the same length
                    rec.WriteToFile(frame);
                }
            }
            written = QFileInfo(name).size();
        }
        rec.endRecording();
    }
    QDir::setCurrent(oldCwd);
    const qint64 records = static_cast<qint64>(state.iterations()) * perBatch;
    if (written != records * kRecordBytes) state.SkipWithError("records missing from the file");
    state.SetItemsProcessed(records);
    state.SetBytesProcessed(written);
}
BENCHMARK(BM_WriteToFile)->Arg(1)->Arg(16)->Arg(66)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
