#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/Profile.h"

using namespace orvexsim;

TEST(SimProfile, PlumeCrossesBothThresholdsAndComesBack) {
    ProfileOptions p;
    p.kind = ProfileKind::Plume;
    p.period = 60;
    ReadingProfile prof(p);
    QList<int> v;
    for (int i = 0; i <= 600; ++i) v << prof.sample(i * 0.1);  // one period at 10 Hz
    const auto first = [&](auto pred) { return std::find_if(v.begin(), v.end(), pred) - v.begin(); };
    const auto last = [&](auto pred) { return v.rend() - std::find_if(v.rbegin(), v.rend(), pred) - 1; };
    const auto up50 = first([](int x) { return x >= 50; });
    const auto up80 = first([](int x) { return x >= 80; });
    const auto down80 = last([](int x) { return x >= 80; });
    const auto down50 = last([](int x) { return x >= 50; });
    EXPECT_LT(v.first(), 50);
    ASSERT_LT(up80, v.size());
    EXPECT_LT(up50, up80);
    EXPECT_LT(up80, down80);
    EXPECT_LT(down80, down50);
    EXPECT_LT(down50, v.size() - 1);
    EXPECT_LT(v.last(), 50);
    // The next period repeats the same shape.
    ReadingProfile again(p);
    EXPECT_EQ(again.sample(27.5), again.sample(87.5));
}

TEST(SimProfile, ReplayLoops) {
    ProfileOptions p;
    p.kind = ProfileKind::Replay;
    p.replay = {1, 2, 3};
    ReadingProfile prof(p);
    QList<int> v;
    for (int i = 0; i < 7; ++i) v << prof.sample(i);
    EXPECT_EQ(v, (QList<int>{1, 2, 3, 1, 2, 3, 1}));
}

TEST(SimProfile, NoiseIsDeterministicForASeed) {
    ProfileOptions p;
    p.kind = ProfileKind::Noise;
    p.value = 100;
    p.noise = 7;
    p.seed = 42;
    const auto run = [](const ProfileOptions& o) {
        ReadingProfile prof(o);
        QList<int> v;
        for (int i = 0; i < 200; ++i) v << prof.sample(i);
        return v;
    };
    const QList<int> a = run(p);
    EXPECT_EQ(a, run(p));
    for (int x : a) {
        EXPECT_GE(x, 93);
        EXPECT_LE(x, 107);
    }
    EXPECT_NE(*std::min_element(a.begin(), a.end()), *std::max_element(a.begin(), a.end()));
    p.seed = 43;
    EXPECT_NE(a, run(p));
}

TEST(SimProfile, SteadyIsConstant) {
    ProfileOptions p;
    p.value = 77;
    ReadingProfile prof(p);
    EXPECT_EQ(prof.current(), 77);
    EXPECT_EQ(prof.sample(0), 77);
    EXPECT_EQ(prof.sample(1e6), 77);
}

TEST(SimProfile, ReplayFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        QList<int> values;
        const char* messagePart;
    };
    const Case cases[] = {
        {"readings with comments and blank lines", "# plume\n23\n\n 50 \r\n99999\n", true, {23, 50, 99999}, ""},
        {"not a number", "23\n5.0\n", false, {}, ":2:"},
        {"out of range", "100000\n", false, {}, ":1:"},
        {"negative", "-1\n", false, {}, ":1:"},
        {"no reading", "# nothing\n\n", false, {}, "no reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("replay.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        QList<int> values{-7};
        QString err;
        EXPECT_EQ(loadReplayFile(path, values, &err), c.ok) << err.toStdString();
        if (c.ok) {
            EXPECT_EQ(values, c.values);
        } else {
            EXPECT_TRUE(err.contains(c.messagePart)) << err.toStdString();
            EXPECT_EQ(values, QList<int>{-7});  // untouched on failure
        }
    }
    QList<int> values;
    QString err;
    EXPECT_FALSE(loadReplayFile(dir.filePath("missing.txt"), values, &err));
    EXPECT_TRUE(err.contains("missing.txt"));
}
