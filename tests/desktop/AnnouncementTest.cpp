// What a screen reader hears, where it hears it: the desktop's
// accessibility bus (AT-SPI, on a session bus of the test's own), listened
// to as a screen reader listens, while the real program monitors the
// simulated analyzer. The alarm is a notification that shows as each level
// starts, with its event text; F9 has the reading and the alarm state shown
// the same way. The device-type box says the entry chosen by keyboard.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "desktop/DesktopSession.h"
#include "support/Helpers.h"

namespace {

// Prints one line per event: type, detail, role, name.
const char* kListener = R"(
import sys, pyatspi
def heard(e):
    try:
        role, name = e.source.getRoleName(), e.source.name
    except Exception:
        return
    print(e.type, e.detail1, role, '|' + name, flush=True)
def changed(e):
    # Only what the device-type box says is of interest; the readings rename
    # labels many times a second. The caption comes with it, as a screen
    # reader takes it: from the label the box is labelled by.
    try:
        if e.source.getRoleName() != 'combo box':
            return
        caption = [r.getTarget(0).name for r in e.source.getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        print(e.type, e.detail1, 'combo box', '|' + e.source.name, '|by', *caption, flush=True)
    except Exception:
        pass
pyatspi.Registry.registerEventListener(heard, 'object:state-changed:showing')
pyatspi.Registry.registerEventListener(changed, 'object:state-changed:focused')
# Names are cached on this side: following their changes keeps them current.
pyatspi.Registry.registerEventListener(changed, 'object:property-change:accessible-name')
pyatspi.Registry.registerEventListener(changed, 'object:property-change:accessible-value')
pyatspi.Registry.registerEventListener(changed, 'object:selection-changed')
print('listening', flush=True)
pyatspi.Registry.start()
)";

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// A session bus with the accessibility bus on it, and a listener.
class AccessibilityBus {
public:
    ~AccessibilityBus() {
        for (QProcess* p : {&listener_, &launcher_, &dbus_}) {
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(3000);
        }
    }
    QString start() {
        for (QProcess* p : {&dbus_, &launcher_}) testutil::endsWithTest(*p);
        dbus_.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!testutil::waitFor([&] { return dbus_.canReadLine() || dbus_.state() == QProcess::NotRunning; }, 10000) ||
            !dbus_.canReadLine())
            return QStringLiteral("dbus-daemon did not start");
        address_ = QString::fromLatin1(dbus_.readLine().trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("DISPLAY"), desktop::display());
        launcher_.setProcessEnvironment(env);
        launcher_.start(kLauncher, {QStringLiteral("--launch-immediately")});
        if (!launcher_.waitForStarted(10000)) return QStringLiteral("the accessibility bus did not start");
        listener_.setProcessEnvironment(env);
        listener_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testutil::endsWithTest(listener_);
        listener_.start(kPython, {QStringLiteral("-c"), QString::fromLatin1(kListener)});
        if (!waitForLine(QStringLiteral("listening"))) return QStringLiteral("the listener did not register");
        return QString();
    }
    QString address() const { return address_; }
    // Whether a line holding all the parts comes (or came).
    bool waitForLine(const QStringList& parts, int timeoutMs = 20000) {
        return testutil::waitFor(
            [&] {
                while (listener_.canReadLine()) lines_ << QString::fromUtf8(listener_.readLine().trimmed());
                for (const QString& l : std::as_const(lines_)) {
                    bool all = true;
                    for (const QString& p : parts) all = all && l.contains(p);
                    if (all) return true;
                }
                return false;
            },
            timeoutMs);
    }
    bool waitForLine(const QString& part) { return waitForLine(QStringList{part}); }
    QString heard() const { return lines_.join(QLatin1Char('\n')); }

private:
    QProcess dbus_, launcher_, listener_;
    QString address_;
    QStringList lines_;
};

bool haveBus() {
    if (!QFile::exists(kLauncher) || !QFile::exists(kPython) ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return false;
    return QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) == 0;
}

TEST(ScreenReader, HearsTheAlarmAtEachLevelAndTheReadingOnF9) {
    ASSERT_TRUE(haveBus()) << "needs at-spi2-core, dbus-daemon and python3-pyatspi (scripts/deps installs them)";
    AccessibilityBus bus;
    const QString error = bus.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The simulated analyzer reads 2.3 ppm (give or take 0.5): above both
    // thresholds from the first reading.
    desktop::Program p(5);
    ASSERT_TRUE(p.ready()) << p.errorText().toStdString();
    ASSERT_TRUE(p.setSetting(QStringLiteral("LIMIT"), QStringLiteral("Limit1"), QStringLiteral("10")));
    ASSERT_TRUE(p.setSetting(QStringLiteral("LIMIT"), QStringLiteral("Limit2"), QStringLiteral("15")));
    ASSERT_TRUE(p.start({QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address(),
                         QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}));
    ASSERT_TRUE(desktop::activate(p.mainWindow()));

    // Before the first reading, F9 says there is none.
    desktop::key(QStringLiteral("F9"));
    ASSERT_TRUE(bus.waitForLine({QStringLiteral("showing 1 notification"), QStringLiteral("|no reading yet")}))
        << bus.heard().toStdString();

    ASSERT_TRUE(p.menu(QStringLiteral("m"), QStringLiteral("r")));  // Mode, Run
    ASSERT_TRUE(testutil::waitFor([&] { return p.sim().streaming(); })) << "Run did not start the readings";
    EXPECT_TRUE(bus.waitForLine(
        {QStringLiteral("showing 1 notification"), QStringLiteral("|Alarm "), QStringLiteral("1-й порог превышен")}))
        << bus.heard().toStdString();
    EXPECT_TRUE(bus.waitForLine({QStringLiteral("showing 1 notification"), QStringLiteral("2-й порог превышен")}))
        << bus.heard().toStdString();
    // The comment dialog came up without the keyboard: it stays in the main
    // window, where F9 is heard.
    ASSERT_TRUE(desktop::activate(p.mainWindow()));
    desktop::key(QStringLiteral("F9"));
    EXPECT_TRUE(bus.waitForLine({QStringLiteral("showing 1 notification"), QStringLiteral(" ppm, above threshold 2")}))
        << bus.heard().toStdString();
    // The comment dialog is named by its alarm.
    EXPECT_TRUE(bus.waitForLine({QStringLiteral("showing 1 dialog"), QStringLiteral("|Alarm ")}))
        << bus.heard().toStdString();
}

// The device-type box, chosen by keyboard: the screen reader hears the
// entry chosen, as the box's name and value, when it changes.
TEST(ScreenReader, HearsTheDeviceTypeChosenByKeyboard) {
    ASSERT_TRUE(haveBus()) << "needs at-spi2-core, dbus-daemon and python3-pyatspi (scripts/deps installs them)";
    AccessibilityBus bus;
    const QString error = bus.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    desktop::Program p;
    ASSERT_TRUE(p.ready()) << p.errorText().toStdString();
    ASSERT_TRUE(p.start({QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address(),
                         QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}));
    ASSERT_TRUE(desktop::activate(p.mainWindow()));

    // F6 goes round the toolbar (whose first control is the box), the
    // Commands panel and the document area.
    bool focused = false;
    for (int i = 0; i < 3 && !focused; ++i) {
        desktop::key(QStringLiteral("F6"));
        focused = bus.waitForLine({QStringLiteral("focused 1 combo box")}, 3000);
    }
    ASSERT_TRUE(focused) << bus.heard().toStdString();
    EXPECT_TRUE(bus.waitForLine(QStringLiteral("focused 1 combo box |Velt-045M |by Type of Device:")))
        << bus.heard().toStdString();
    // The name changes, which a screen reader takes as redundant for a list;
    // so the choice is also announced, as a screen reader speaks it.
    desktop::key(QStringLiteral("Up"));
    EXPECT_TRUE(bus.waitForLine(QStringLiteral("accessible-name 0 combo box |Orvex-014"))) << bus.heard().toStdString();
    EXPECT_TRUE(bus.waitForLine({QStringLiteral("showing 1 notification |Orvex-014")})) << bus.heard().toStdString();
    desktop::key(QStringLiteral("Down"));
    EXPECT_TRUE(bus.waitForLine(QStringLiteral("accessible-name 0 combo box |Velt-045M"))) << bus.heard().toStdString();
    EXPECT_TRUE(bus.waitForLine({QStringLiteral("showing 1 notification |Velt-045M")})) << bus.heard().toStdString();
}

}  // namespace
