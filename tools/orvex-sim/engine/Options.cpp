/*
 * Turns the simulator's command line into an Options structure, and holds the help text and the
 * rate rule that go with it. parseCommandLine walks the arguments once, checks values as they are
 * met and writes them into the caller's Options, so after an error that structure may be partly
 * changed. Rules that tie several options together are checked after the walk, when the order in
 * which the options were given no longer matters. A replay file is loaded at that point too. The
 * parsing helpers report failure by returning false and leave their result as it was.
 */
#include "engine/Options.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "engine/Profile.h"

namespace orvexsim {

// Caps the requested rate at what the line can carry. At 115200 baud the line rate is 115200 / 70,
// about 1645.7 frames per second, so a rate of 2 stays 2 and a rate of 5000 becomes 1645.7. With
// rateMax set, rate is ignored, whatever number it still holds.
double Options::effectiveRate() const {
    const double line = lineRate();
    if (rateMax) return line;
    return std::min(rate, line);
}

// The two names are spelled as --type accepts them, so the result can be given back on a command
// line. A new device type needs its own case here, or it would be reported as velt-045m.
QString deviceTypeName(DeviceType t) {
    return t == DeviceType::Orvex014 ? QStringLiteral("orvex-014") : QStringLiteral("velt-045m");
}

// The defaults and ranges in this text are typed by hand. They repeat the initial values in
// Options and ProfileOptions and the limits in parseCommandLine, so a change in one of those
// places has to be made here as well.
QString helpText() {
    return QStringLiteral(
        "Usage: orvex-sim [options]\n"
        "\n"
        "Simulated methane analyzer on a pseudo-terminal. Prints the slave device\n"
        "path as the first line on stdout, then answers commands ended by CR (LF is\n"
        "taken too) until SIGINT or SIGTERM; at exit it prints \"frames sent: N\" on\n"
        "stderr.\n"
        "\n"
        "Commands: XDAT? starts the stream of reading frames, CDAT? stops it, DATA?\n"
        "sends one frame; ZERO, INIT, CALB <conc> are taken without an answer;\n"
        "CUST? answers the 14-character customer ID, CUST <id> stores it; AMB?\n"
        "answers the 11-byte zero-position reply A<zpos4><space><value4>CR, AMB nnnn\n"
        "sets the zero position and answers the same reply. #hh<command> addresses\n"
        "the device at hexadecimal address hh: #hhSRAL? answers its serial number\n"
        "(8 characters, then CR), #hhDATA? the 73-byte full-data frame (byte 0 = 14,\n"
        "field B = bytes 49..53, field A = the reading at bytes 55..59, byte 72 = CR).\n"
        "A command without an address goes to the first device; a command for an\n"
        "address with no device, and any other command, gets no answer.\n"
        "\n"
        "Device:\n"
        "  --type TYPE          orvex-014: frame = 5 digits, CR, LF (marker LF);\n"
        "                       velt-045m (default): 5 digits, LF, CR (marker CR).\n"
        "                       The digits are the reading in tenths of ppm.\n"
        "  --devices N          simulate devices at addresses 1..N (default 1)\n"
        "  --addresses LIST     simulate devices at these decimal addresses, e.g.\n"
        "                       1,5,12 (0..255); serial numbers are OX + the address\n"
        "                       in 6 digits (OX000001)\n"
        "  --cust ID            initial customer ID (default CUSTOMER-<address>)\n"
        "  --zero V             initial zero position, tenths of ppm (default 0)\n"
        "  --reply-delay MS     time before a query is answered (default 30)\n"
        "  --misbehave CMD:MODE[,MODE...]\n"
        "                       answer the command CMD (its first word: AMB?, AMB,\n"
        "                       CUST?, CUST, CALB, DATA?, SRAL?, ...) wrongly; may be\n"
        "                       repeated, one command each. MODE is one of:\n"
        "                         silent     no answer at all\n"
        "                         late=MS    answer after MS ms instead of --reply-delay\n"
        "                         short=N    leave out the last N bytes (default 1)\n"
        "                         long=N     add N bytes \"+\" at the end (default 3)\n"
        "                         garble     first byte '?', last byte LF\n"
        "                         zero=V     AMB/AMB? answers carry zero position V\n"
        "                                    (a \"different zero\")\n"
        "\n"
        "RS-485 line (several analyzers; every address named must be one of\n"
        "--addresses; each option may be repeated):\n"
        "  --serial A=TEXT      the serial-number text of the device at address A\n"
        "                       (answered to #hhSRAL?, then CR); may be longer or\n"
        "                       shorter than 8 characters\n"
        "  --addr-delay A=MS    reply delay of the device at address A\n"
        "  --silent LIST        devices at these addresses take every command and\n"
        "                       never answer\n"
        "  Addressed terminal commands: #hhALMH? / #hhALML? answer \"ALMH nnnn\" /\n"
        "  \"ALML nnnn\" (alarm levels, tenths of ppm; default 0080 / 0050), #hhALMH\n"
        "  nnnn / #hhALML nnnn set and answer the same, #hhF answers the firmware\n"
        "  text \"FW 2.14\", #hhCLBON / #hhCLBOFF answer \"CLB ON\" / \"CLB OFF\"; each\n"
        "  answer ends with CR.\n"
        "\n"
        "Stream:\n"
        "  --rate R             frames per second (default 2), or \"max\" for the line\n"
        "                       rate: baud / 70 (7 bytes of 10 bits); a higher rate is\n"
        "                       held at the line rate\n"
        "  --baud B             line speed used for the line rate (default 115200)\n"
        "  --count N            send at most N reading frames in all, then stop\n"
        "                       streaming (default 0 = no limit)\n"
        "  --stream             stream from the start, without waiting for XDAT?\n"
        "\n"
        "Readings:\n"
        "  --profile P          steady (default): always --value;\n"
        "                       noise: --value +/- --noise, repeatable with --seed;\n"
        "                       plume: --value, then every --period seconds a rise to\n"
        "                       --peak and back (crosses 5.0 and 8.0 ppm by default);\n"
        "                       replay: the readings of --file, looped\n"
        "  --value V            steady value / baseline, tenths of ppm (default 23)\n"
        "  --noise A            noise amplitude, tenths of ppm (default 5)\n"
        "  --seed S             noise seed (default 1)\n"
        "  --period SEC         plume period in seconds (default 60)\n"
        "  --peak V             plume peak, tenths of ppm (default 120)\n"
        "  --file PATH          replay file: one integer reading (tenths of ppm) per\n"
        "                       line; empty lines and # comments are skipped; implies\n"
        "                       --profile replay\n"
        "\n"
        "Faults (--fault may be repeated or take a comma-separated list):\n"
        "  --fault out-of-step  every Nth frame leaves out the byte before the marker\n"
        "  --fault bad-marker   every Nth frame has its marker replaced by the other\n"
        "                       terminator (e.g. 00123 CR CR for orvex-014)\n"
        "  --fault non-digit    every Nth frame has a non-digit (last digit 'A')\n"
        "  --fault burst[=K]    write K frames in one write (default 10)\n"
        "  --fault split[=B]    write each frame in two writes, B bytes first\n"
        "                       (default 3), --split-gap apart\n"
        "  --fault silence[=T]  from T seconds after start (default 0) ignore all\n"
        "                       commands and send nothing\n"
        "  --fault vanish=T     close the pseudo-terminal T seconds after start: the\n"
        "                       device disappears; the program then ends unless\n"
        "                       --reappear is given\n"
        "  --fault-every N      N for the per-frame faults (default 10)\n"
        "  --split-gap MS       pause between the two writes of a split frame\n"
        "                       (default 5)\n"
        "  --reappear SEC       SEC seconds after vanishing, open a new pseudo-terminal,\n"
        "                       print its path on stdout and move --link to it\n"
        "\n"
        "Output:\n"
        "  --link PATH          make a symbolic link PATH to the slave device (an\n"
        "                       existing symbolic link is replaced; other files are\n"
        "                       left alone); removed at exit\n"
        "  --log FILE           one line per frame sent: seconds since start and the\n"
        "                       frame's digits; \"-\" for stderr\n"
        "  --log-commands FILE  one line per command received: the local time, the\n"
        "                       seconds since start and the bytes as received, its\n"
        "                       terminator included, with \\r, \\n and \\xNN for\n"
        "                       control bytes; \"-\" for stderr\n"
        "  -h, --help           show this text\n");
}

namespace {

// Accepts lo and hi themselves. The text is read as a 64-bit number first, so 3000000000 is turned
// down by the range test instead of wrapping when it is narrowed to int. On failure out keeps its
// value, which lets callers put a default there beforehand.
bool toInt(const QString& s, int lo, int hi, int& out) {
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok);
    if (!ok || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool toDouble(const QString& s, double lo, double hi, double& out) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "CMD:MODE[,MODE...]", e.g. "AMB:zero=30,late=100".
bool parseCommandFault(const QString& value, QMap<QByteArray, CommandFault>& out, QString* error) {
    // For "AMB:zero=30,late=100" the colon is at 3 and the word is "AMB". Without a colon the
    // index is -1, and the test on colon below catches it together with an empty word at index 0.
    const qsizetype colon = value.lastIndexOf(':');
    const QString word = value.left(colon).trimmed();
    // A word with a blank inside could not match: the lookup key in ProtocolCore is the command
    // text up to its first blank, so "AMB 0030" is found under "AMB".
    if (colon <= 0 || word.isEmpty() || word.contains(' ')) {
        *error = QStringLiteral("\"%1\" is not CMD:MODE (see --help)").arg(value);
        return false;
    }
    // Starts from what an earlier --misbehave set for the same word, so AMB:late=100 followed by
    // AMB:garble gives both. The word keeps its upper or lower case, while the mode names below
    // are lowered.
    CommandFault f = out.value(word.toLatin1());
    const QStringList modes = value.mid(colon + 1).split(',', Qt::SkipEmptyParts);
    if (modes.isEmpty()) {
        *error = QStringLiteral("\"%1\" names no mode (see --help)").arg(value);
        return false;
    }
    for (const QString& item : modes) {
        const QString m = item.section('=', 0, 0).trimmed().toLower();
        // Kept apart from arg because "short" and "short=" differ: the first takes the default,
        // the second has an empty value and is refused as not a number.
        const bool hasArg = item.contains('=');
        const QString arg = item.section('=', 1).trimmed();
        const auto badArg = [&](const QString& what) {
            *error = QStringLiteral("%1 %2: \"%3\" is not %4").arg(word, m, arg, what);
            return false;
        };
        // "silent=" is refused too, since the equals sign alone counts as a value.
        if ((m == "silent" || m == "garble") && hasArg) {
            *error = QStringLiteral("%1 %2 takes no value").arg(word, m);
            return false;
        }
        if (m == "silent") {
            f.silent = true;
        } else if (m == "garble") {
            f.garble = true;
        } else if (m == "late") {
            // A delay has no default, so a bare "late" is an error. 0 is allowed and differs from
            // the field's initial -1, which means that the normal delay applies.
            if (!hasArg || !toInt(arg, 0, 60000, f.lateMs)) return badArg("a delay 0..60000 ms");
        } else if (m == "short") {
            // The default goes in first and is overwritten when a value is given: "short" leaves
            // out 1 byte, "short=4" leaves out 4. "long" below works the same way with 3.
            f.shortBy = 1;
            if (hasArg && !toInt(arg, 1, 1000, f.shortBy)) return badArg("a byte count 1..1000");
        } else if (m == "long") {
            f.longBy = 3;
            if (hasArg && !toInt(arg, 1, 1000, f.longBy)) return badArg("a byte count 1..1000");
        } else if (m == "zero") {
            // The upper bound is what fits the four digits of the zero position in an AMB reply.
            if (!hasArg || !toInt(arg, 0, 9999, f.zero)) return badArg("a zero position 0..9999");
        } else {
            *error = QStringLiteral("unknown mode \"%1\" (see --help)").arg(m);
            return false;
        }
    }
    // Reached when the whole list has been read without an error, and replaces the entry that f
    // was copied from.
    out.insert(word.toLatin1(), f);
    return true;
}

}  // namespace

// Later options win over earlier ones for single values, while --serial, --addr-delay, --silent,
// --fault and --misbehave add to what is there. Fields that no option names keep what the caller
// put in o. error may be null, in which case the message is dropped and the result alone tells of
// the failure.
ParseResult parseCommandLine(const QStringList& args, Options& o, QString* error) {
    auto fail = [&](const QString& msg) {
        if (error) *error = msg;
        return ParseResult::Error;
    };
    // These record that an option was given, which the values themselves cannot show: --devices 1
    // leaves the same address list as no option at all, and --profile steady the same kind.
    bool profileGiven = false, devicesGiven = false, addressesGiven = false;

    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        bool hasInline = false;
        // Ends the walk at once, so later arguments are not checked, while a mistake before it has
        // already been reported. A "-h" that follows an option needing a value is consumed as that
        // value and does not get here.
        if (name == "-h" || name == "--help") return ParseResult::Help;
        if (!name.startsWith("--")) return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(name));
        // Splits at the first equals sign, so "--serial=3=AB12" gives the name "--serial" and the
        // value "3=AB12". The value may be empty, as in "--log=", and hasInline then still stops
        // the next argument from being taken.
        if (const qsizetype eq = name.indexOf('='); eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasInline = true;
        }
        // Handled before the value is fetched, because --stream takes none and would otherwise
        // swallow the argument after it.
        if (name == "--stream") {
            if (hasInline) return fail(QStringLiteral("--stream takes no value"));
            o.streamAtStart = true;
            continue;
        }
        // Options that take a value. A new one has to be added here and to the chain of branches
        // below: missing here it is reported as unknown, and missing there its value is read and
        // dropped without a message. Testing the name first also means that a misspelt last option
        // is called unknown, not short of a value.
        static const QSet<QString> known = {
            "--type", "--devices",      "--addresses", "--cust",        "--zero",       "--reply-delay", "--rate",
            "--baud", "--count",        "--profile",   "--value",       "--noise",      "--seed",        "--period",
            "--peak", "--file",         "--fault",     "--fault-every", "--split-gap",  "--reappear",    "--link",
            "--log",  "--log-commands", "--misbehave", "--serial",      "--addr-delay", "--silent"};
        if (!known.contains(name)) return fail(QStringLiteral("unknown option %1 (see --help)").arg(name));
        if (!hasInline) {
            if (i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a value").arg(name));
            // The next argument is taken as it stands, even when it starts with a dash. "--value
            // -5" therefore reaches the range test and fails there with a message about the
            // reading.
            value = args.at(++i);
        }
        // Captures name and value by reference, so the message shows the option without its inline
        // part and the value as it was given.
        const auto bad = [&](const QString& what) {
            return fail(QStringLiteral("%1: \"%2\" is not %3").arg(name, value, what));
        };

        if (name == "--type") {
            const QString v = value.toLower();
            if (v == "orvex-014") o.type = DeviceType::Orvex014;
            else if (v == "velt-045m") o.type = DeviceType::Velt045M;
            else return bad("orvex-014 or velt-045m");
        } else if (name == "--devices") {
            int n = 0;
            if (!toInt(value, 1, 255, n)) return bad("a number of devices 1..255");
            // Replaces the default list {1}. --devices 3 gives the addresses 1, 2 and 3; address 0
            // can be had through --addresses.
            o.addresses.clear();
            for (int a = 1; a <= n; ++a) o.addresses << a;
            devicesGiven = true;
        } else if (name == "--addresses") {
            QList<int> list;
            for (const QString& part : value.split(',', Qt::SkipEmptyParts)) {
                int a = 0;
                if (!toInt(part.trimmed(), 0, 255, a)) return bad("a comma-separated list of addresses 0..255");
                // Repeats are dropped and the order is kept, so 5,1,5 becomes 5,1. The order
                // matters: a command without an address goes to the first device in the list.
                if (!list.contains(a)) list << a;
            }
            // A value such as "," splits into no parts and would leave a line without devices.
            if (list.isEmpty()) return bad("a comma-separated list of addresses 0..255");
            o.addresses = list;
            addressesGiven = true;
        } else if (name == "--serial" || name == "--addr-delay") {
            // The first equals sign ends the address, so the text may hold more of them: "7=A=B"
            // gives device 7 the serial text "A=B". An index of 0 means that the address is empty.
            const qsizetype eq = value.indexOf('=');
            int a = 0;
            if (eq <= 0 || !toInt(value.left(eq).trimmed(), 0, 255, a))
                return bad(name == "--serial" ? "A=TEXT with an address 0..255" : "A=MS with an address 0..255");
            const QString rest = value.mid(eq + 1);
            if (name == "--serial") {
                // The text is not trimmed, so blanks at its ends are kept and count towards the 64
                // characters.
                if (rest.isEmpty() || rest.size() > 64) return bad("A=TEXT with a text of 1..64 characters");
                for (QChar c : rest)
                    if (c.unicode() < 32 || c.unicode() > 126) return bad("A=TEXT with printable ASCII characters");
                // The character test above means that the conversion to Latin-1 loses nothing. A
                // second --serial for the same address replaces the first.
                o.serials[a] = rest.toLatin1();
            } else {
                int ms = 0;
                if (!toInt(rest, 0, 10000, ms)) return bad("A=MS with a delay 0..10000 ms");
                o.replyDelays[a] = ms;
            }
        } else if (name == "--silent") {
            for (const QString& part : value.split(',', Qt::SkipEmptyParts)) {
                int a = 0;
                if (!toInt(part.trimmed(), 0, 255, a)) return bad("a comma-separated list of addresses 0..255");
                // Adds to the list instead of replacing it as --addresses does, so --silent 2
                // --silent 5 silences both.
                if (!o.silent.contains(a)) o.silent << a;
            }
        } else if (name == "--cust") {
            o.customerId = value.toLatin1();
        } else if (name == "--zero") {
            if (!toInt(value, 0, 9999, o.zeroPosition)) return bad("a zero position 0..9999");
        } else if (name == "--reply-delay") {
            if (!toInt(value, 0, 10000, o.replyDelayMs)) return bad("a delay 0..10000 ms");
        } else if (name == "--rate") {
            if (value.toLower() == "max") {
                o.rateMax = true;
            } else {
                // Clears an earlier "max", so that the last --rate given decides. The lower bound
                // keeps the rate above zero.
                o.rateMax = false;
                if (!toDouble(value, 0.001, 1e7, o.rate)) return bad("a rate in frames per second or \"max\"");
            }
        } else if (name == "--baud") {
            if (!toInt(value, 50, 100000000, o.baud)) return bad("a baud rate");
        } else if (name == "--count") {
            // Parsed here and not with toInt because the count is 64 bits wide. A text that is no
            // number leaves 0 in o.count, which would mean no limit, so ok has to be tested.
            bool ok = false;
            o.count = value.toLongLong(&ok);
            if (!ok || o.count < 0) return bad("a frame count (0 = no limit)");
        } else if (name == "--profile") {
            const QString v = value.toLower();
            if (v == "steady") o.profile.kind = ProfileKind::Steady;
            else if (v == "noise") o.profile.kind = ProfileKind::Noise;
            else if (v == "plume") o.profile.kind = ProfileKind::Plume;
            else if (v == "replay") o.profile.kind = ProfileKind::Replay;
            else return bad("steady, noise, plume or replay");
            profileGiven = true;
        } else if (name == "--value") {
            if (!toInt(value, 0, 99999, o.profile.value)) return bad("a reading 0..99999");
        } else if (name == "--noise") {
            if (!toInt(value, 0, 99999, o.profile.noise)) return bad("an amplitude 0..99999");
        } else if (name == "--seed") {
            // Takes the full unsigned 64-bit range, which toInt could not hold.
            bool ok = false;
            o.profile.seed = value.toULongLong(&ok);
            if (!ok) return bad("a seed (unsigned integer)");
        } else if (name == "--period") {
            if (!toDouble(value, 0.01, 1e7, o.profile.period)) return bad("a period in seconds");
        } else if (name == "--peak") {
            if (!toInt(value, 0, 99999, o.profile.peak)) return bad("a reading 0..99999");
        } else if (name == "--file") {
            o.profile.file = value;
        } else if (name == "--fault") {
            // One value may carry several faults, as in "split=2,non-digit". Each sets its own
            // fields, so faults from several --fault options add up.
            for (const QString& item : value.split(',', Qt::SkipEmptyParts)) {
                const QString f = item.section('=', 0, 0).trimmed().toLower();
                const bool hasArg = item.contains('=');
                // The value is not trimmed or lowered here, unlike the fault's name.
                const QString arg = item.section('=', 1);
                const auto badArg = [&](const QString& what) {
                    return fail(QStringLiteral("--fault %1: \"%2\" is not %3").arg(f, arg, what));
                };
                // These three share one interval, faults.every, so there is no field for a value
                // of their own. They can be combined, and then strike the same frames.
                if ((f == "out-of-step" || f == "bad-marker" || f == "non-digit") && hasArg)
                    return fail(QStringLiteral("--fault %1 takes no value (use --fault-every)").arg(f));
                if (f == "out-of-step") {
                    o.faults.outOfStep = true;
                } else if (f == "bad-marker") {
                    o.faults.badMarker = true;
                } else if (f == "non-digit") {
                    o.faults.nonDigit = true;
                } else if (f == "burst") {
                    // A bare "burst" means 10 frames. An explicit count starts at 2 because the
                    // field calls for a burst from 2 upwards; 0 is its value for no burst.
                    o.faults.burst = 10;
                    if (hasArg && !toInt(arg, 2, 100000, o.faults.burst)) return badArg("a frame count 2..100000");
                } else if (f == "split") {
                    o.faults.split = true;
                    // With 1..6 a full 7-byte frame has at least one byte left for the second
                    // write. Without a value splitAt stays as it is, which is 3 unless it was set
                    // before.
                    if (hasArg && !toInt(arg, 1, 6, o.faults.splitAt)) return badArg("a byte count 1..6");
                } else if (f == "silence") {
                    // 0 turns the fault on from the start, since the field's initial -1 is what
                    // stands for off. A value such as silence=20 then moves the time to 20
                    // seconds.
                    o.faults.silenceAfter = 0;
                    if (hasArg && !toDouble(arg, 0, 1e7, o.faults.silenceAfter)) return badArg("a time in seconds");
                } else if (f == "vanish") {
                    // Unlike silence, a vanish without a time is refused, so its start has to be
                    // stated even when it is 0.
                    if (!hasArg) return fail(QStringLiteral("--fault vanish needs a time: vanish=T (seconds)"));
                    if (!toDouble(arg, 0, 1e7, o.faults.vanishAfter)) return badArg("a time in seconds");
                } else {
                    return fail(QStringLiteral("unknown fault \"%1\" (see --help)").arg(f));
                }
            }
        } else if (name == "--fault-every") {
            // The interval is a divisor in ProtocolCore::nextFrame, so 0 is kept out.
            if (!toInt(value, 1, 1000000000, o.faults.every)) return bad("a frame interval 1 or more");
        } else if (name == "--split-gap") {
            if (!toInt(value, 0, 1000, o.faults.splitGapMs)) return bad("a pause 0..1000 ms");
        } else if (name == "--reappear") {
            if (!toDouble(value, 0, 1e7, o.faults.reappearAfter)) return bad("a time in seconds");
        } else if (name == "--link") {
            // An empty string is the field's initial state, so "--link=" would look the same as no
            // link having been asked for. The two log options refuse an empty value likewise.
            if (value.isEmpty()) return bad("a path");
            o.link = value;
        } else if (name == "--log") {
            if (value.isEmpty()) return bad("a file name or -");
            o.logPath = value;
        } else if (name == "--log-commands") {
            if (value.isEmpty()) return bad("a file name or -");
            o.commandLogPath = value;
        } else if (name == "--misbehave") {
            QString err;
            // The helper's messages leave out the option's name, so it is put in front here.
            if (!parseCommandFault(value, o.commandFaults, &err)) return fail(QStringLiteral("--misbehave: ") + err);
        }
    }

    // Both options replace the same list, so without this test the later one would quietly win.
    if (devicesGiven && addressesGiven) return fail(QStringLiteral("use either --devices or --addresses, not both"));
    // A file alone selects replay. This has to come before the tests below, which would otherwise
    // refuse --file with the default steady profile. With --profile noise --file x the kind stays
    // noise and the last branch reports the conflict.
    if (!o.profile.file.isEmpty() && !profileGiven) o.profile.kind = ProfileKind::Replay;
    if (o.profile.kind == ProfileKind::Replay) {
        if (o.profile.file.isEmpty()) return fail(QStringLiteral("--profile replay needs --file PATH"));
        QString err;
        // Loading waits until the walk is over, so a repeated --file opens just the last one, and
        // a file that goes with another profile is not opened. A missing, malformed or empty file
        // makes the whole parse fail with the loader's message.
        if (!loadReplayFile(o.profile.file, o.profile.replay, &err)) return fail(err);
    } else if (!o.profile.file.isEmpty()) {
        return fail(QStringLiteral("--file is only used with --profile replay"));
    }
    // Checked after the walk so that --silent 5 may stand before --addresses 1,5. With the default
    // list {1}, --silent 5 alone is an error. An address may occur several times in this list,
    // which does no harm since it is merely looked up.
    QList<int> named = o.serials.keys() + o.replyDelays.keys() + o.silent;
    for (int a : named)
        if (!o.addresses.contains(a))
            return fail(QStringLiteral("address %1 is named by --serial, --addr-delay or --silent but has no device "
                                       "(add it to --addresses)")
                            .arg(a));
    // Both fields use a negative value for not given, so the test also works when the two options
    // come in reverse order or with a time of 0.
    if (o.faults.reappearAfter >= 0 && o.faults.vanishAfter < 0)
        return fail(QStringLiteral("--reappear needs --fault vanish=T"));
    return ParseResult::Ok;
}

}  // namespace orvexsim
