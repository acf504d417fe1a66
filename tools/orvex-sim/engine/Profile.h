#pragma once
#include <QList>
#include <QString>

#include "engine/Options.h"

namespace orvexsim {

// The readings the simulated analyzer measures, in tenths of ppm, always
// within 0..99999. Time is handed in, so the generator is deterministic.
class ReadingProfile {
public:
    explicit ReadingProfile(const ProfileOptions& opts = {});

    // The reading of the next frame, t seconds after the simulator started.
    // Noise and replay advance by one step per call; steady and plume depend
    // on t only.
    int sample(double t);
    // The last sampled reading (the profile's first value before any sample);
    // queries such as AMB? report it without advancing the profile.
    int current() const { return current_; }

private:
    int valueAt(double t) const;
    static int clamp(long long v);

    ProfileOptions o_;
    quint64 rng_;
    qsizetype replayIndex_ = 0;
    int current_ = 0;
};

// Reads a replay file: one integer reading (tenths of ppm, 0..99999) per
// line; empty lines and lines starting with '#' are skipped. Returns false
// with a message naming the file and line on any other content or when the
// file holds no reading.
bool loadReplayFile(const QString& path, QList<int>& out, QString* error);

}  // namespace orvexsim
