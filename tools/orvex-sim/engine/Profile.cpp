/*
 * Generates the readings that go into the simulated frames and loads the list that replay runs
 * through. sample works out a new reading and keeps it in current_, which can then be asked for
 * again without moving on. Steady and plume follow from the time alone, while noise and replay
 * carry state between calls, so there the number of calls decides the sequence.
 */
#include "engine/Profile.h"

#include <QFile>
#include <cmath>
#include <numbers>

namespace orvexsim {

namespace {

// splitmix64: tiny, fast and the same on every platform and library, unlike
// the standard distributions.
quint64 nextRandom(quint64& state) {
    quint64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

ReadingProfile::ReadingProfile(const ProfileOptions& opts) : o_(opts), rng_(opts.seed) {
    // replayIndex_ stays at 0, so the first sample returns this same first reading and none is
    // skipped.
    if (o_.kind == ProfileKind::Replay && !o_.replay.isEmpty()) current_ = clamp(o_.replay.first());
    else current_ = clamp(o_.value);
}

int ReadingProfile::clamp(long long v) {
    if (v < 0) return 0;
    if (v > 99999) return 99999;
    return static_cast<int>(v);
}

// With value 23, peak 120 and period 60, t = 15 gives 23, t = 22.5 gives shape 0.5 and 71.5,
// rounded to 72, and t = 30 gives 120. Negative times count as 0.
int ReadingProfile::valueAt(double t) const {
    if (o_.kind != ProfileKind::Plume || o_.period <= 0) return clamp(o_.value);
    // Baseline for the first and last quarter of each period, a raised-cosine
    // hump over the middle half, peaking at the period's midpoint.
    double phase = std::fmod(std::max(t, 0.0), o_.period) / o_.period;
    double shape = 0.0;
    if (phase > 0.25 && phase < 0.75) shape = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * (phase - 0.25) / 0.5));
    return clamp(std::llround(o_.value + (o_.peak - o_.value) * shape));
}

int ReadingProfile::sample(double t) {
    switch (o_.kind) {
    case ProfileKind::Steady:
    case ProfileKind::Plume: current_ = valueAt(t); break;
    case ProfileKind::Noise: {
        const long long a = std::max(o_.noise, 0);
        // With noise 5 the remainder of 11 is 0..10, and taking off 5 gives -5..5. Holding a at 0
        // or more keeps the divisor at least 1.
        const long long offset = static_cast<long long>(nextRandom(rng_) % static_cast<quint64>(2 * a + 1)) - a;
        current_ = clamp(o_.value + offset);
        break;
    }
    case ProfileKind::Replay:
        if (o_.replay.isEmpty()) {
            current_ = clamp(o_.value);
        } else {
            current_ = clamp(o_.replay.at(replayIndex_));
            replayIndex_ = (replayIndex_ + 1) % o_.replay.size();
        }
        break;
    }
    return current_;
}

bool loadReplayFile(const QString& path, QList<int>& out, QString* error) {
    auto fail = [&](const QString& msg) {
        if (error) *error = msg;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot open replay file %1: %2").arg(path, f.errorString()));
    QList<int> values;
    int lineNo = 0;
    while (!f.atEnd()) {
        // Skipped lines count too, so the number in a message matches the file.
        ++lineNo;
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        bool ok = false;
        const int v = line.toInt(&ok);
        if (!ok || v < 0 || v > 99999)
            return fail(QStringLiteral("%1:%2: expected a reading 0..99999 in tenths of ppm, got \"%3\"")
                            .arg(path)
                            .arg(lineNo)
                            .arg(QString::fromLatin1(line)));
        values << v;
    }
    if (values.isEmpty()) return fail(QStringLiteral("replay file %1 holds no reading").arg(path));
    // out is replaced once the whole file has been read, so a failure leaves it unchanged.
    out = values;
    return true;
}

}  // namespace orvexsim
