#include <gtest/gtest.h>

#include "engine/Options.h"

using namespace orvexsim;

namespace {

QStringList split(const char* line) { return QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts); }

}  // namespace

TEST(SimOptions, Defaults) {
    Options o;
    ASSERT_EQ(parseCommandLine({}, o, nullptr), ParseResult::Ok);
    EXPECT_EQ(o.type, DeviceType::Velt045M);
    EXPECT_DOUBLE_EQ(o.effectiveRate(), 2.0);
    EXPECT_EQ(o.addresses, QList<int>{1});
    EXPECT_EQ(o.profile.kind, ProfileKind::Steady);
    EXPECT_EQ(o.profile.value, 23);
    EXPECT_EQ(o.count, 0);
}

TEST(SimOptions, Accepted) {
    struct Case {
        const char* args;
        bool (*check)(const Options&);
    };
    // clang-format off
    const Case cases[] = {
        {"--type orvex-014", [](const Options& o) { return o.type == DeviceType::Orvex014; }},
        {"--type=Velt-045M", [](const Options& o) { return o.type == DeviceType::Velt045M; }},
        {"--rate max", [](const Options& o) { return std::abs(o.effectiveRate() - 115200 / 70.0) < 1e-9; }},
        {"--rate max --baud 9600", [](const Options& o) { return std::abs(o.effectiveRate() - 9600 / 70.0) < 1e-9; }},
        {"--rate 0.2", [](const Options& o) { return o.effectiveRate() == 0.2; }},
        {"--rate 5000 --baud 9600", [](const Options& o) { return std::abs(o.effectiveRate() - 9600 / 70.0) < 1e-9; }},
        {"--devices 3", [](const Options& o) { return o.addresses == QList<int>{1, 2, 3}; }},
        {"--addresses 1,5,12,5", [](const Options& o) { return o.addresses == QList<int>{1, 5, 12}; }},
        {"--profile noise --value 40 --noise 3 --seed 9",
         [](const Options& o) {
             return o.profile.kind == ProfileKind::Noise && o.profile.value == 40 && o.profile.noise == 3 &&
                    o.profile.seed == 9;
         }},
        {"--profile plume --period 10 --peak 200",
         [](const Options& o) {
             return o.profile.kind == ProfileKind::Plume && o.profile.period == 10 && o.profile.peak == 200;
         }},
        {"--fault out-of-step,burst=5 --fault non-digit --fault-every 4",
         [](const Options& o) {
             return o.faults.outOfStep && o.faults.nonDigit && !o.faults.badMarker && o.faults.burst == 5 &&
                    o.faults.every == 4;
         }},
        {"--fault burst", [](const Options& o) { return o.faults.burst == 10; }},
        {"--fault split=2 --split-gap 20",
         [](const Options& o) { return o.faults.split && o.faults.splitAt == 2 && o.faults.splitGapMs == 20; }},
        {"--fault silence", [](const Options& o) { return o.faults.silenceAfter == 0; }},
        {"--fault silence=1.5", [](const Options& o) { return o.faults.silenceAfter == 1.5; }},
        {"--fault vanish=2.5 --reappear 1",
         [](const Options& o) { return o.faults.vanishAfter == 2.5 && o.faults.reappearAfter == 1; }},
        {"--count 100 --stream", [](const Options& o) { return o.count == 100 && o.streamAtStart; }},
        {"--link=/tmp/x --log -", [](const Options& o) { return o.link == "/tmp/x" && o.logPath == "-"; }},
        {"--cust ABC --zero 20 --reply-delay 0",
         [](const Options& o) { return o.customerId == "ABC" && o.zeroPosition == 20 && o.replyDelayMs == 0; }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Options o;
        QString err;
        ASSERT_EQ(parseCommandLine(split(c.args), o, &err), ParseResult::Ok) << err.toStdString();
        EXPECT_TRUE(c.check(o));
    }
}

TEST(SimOptions, Rejected) {
    // clang-format off
    const char* cases[] = {
        "--rate 0",           "--rate fast",         "--type foo",          "--devices 0",
        "--devices 1 --addresses 2", "--addresses 1,256", "--profile replay", "--profile wave",
        "--fault vanish",     "--fault split=9",     "--fault sparks",      "--fault non-digit=3",
        "--reappear 1",       "--bogus",             "--value",             "extra",
        "--stream=1",         "--zero 10000",        "--file /nonexistent/replay.txt",
    };
    // clang-format on
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        Options o;
        QString err;
        EXPECT_EQ(parseCommandLine(split(args), o, &err), ParseResult::Error);
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(SimOptions, Help) {
    Options o;
    EXPECT_EQ(parseCommandLine({"--rate", "5", "--help"}, o, nullptr), ParseResult::Help);
    EXPECT_EQ(parseCommandLine({"-h"}, o, nullptr), ParseResult::Help);
}
