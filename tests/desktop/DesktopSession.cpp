#include "desktop/DesktopSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/Profile.h"
#include "support/Helpers.h"

namespace desktop {
namespace {

QString g_display;

QProcessEnvironment displayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    return env;
}

// Runs a tool on the display to its end; its standard output.
QString run(const QString& program, const QStringList& args, int timeoutMs = 10000) {
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The X server and the window manager of this test program. It is up before
// the application object exists, so the application opens on it.
class Desktop : public ::testing::Environment {
public:
    void SetUp() override {
        QStringList missing;
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) missing << QLatin1String(tool);
        ASSERT_TRUE(missing.isEmpty()) << "The desktop tests need " << missing.join(QStringLiteral(", ")).toStdString()
                                       << " (scripts/deps installs them: run ./test, or scripts/deps test as root).";
        ASSERT_TRUE(home_.isValid());
        // -displayfd: the server picks a free display and says which.
        // -noreset: the server stays as it is when a client disconnects; a
        // server that resets while another one starts beside it can lose its
        // socket.
        testutil::endsWithTest(xvfb_);
        testutil::endsWithTest(openbox_);
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset")});
        QByteArray out;
        const bool said = testutil::waitFor(
            [&] {
                xvfb_.waitForReadyRead(50);
                out += xvfb_.readAllStandardOutput();
                return out.contains('\n') || xvfb_.state() == QProcess::NotRunning;
            },
            20000);
        ASSERT_TRUE(said && out.contains('\n')) << "Xvfb did not start: " << xvfb_.readAllStandardError().constData();
        g_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        qputenv("DISPLAY", g_display.toLocal8Bit());

        // openbox with its own empty home, so no desktop settings of the
        // machine change what the tests see.
        QProcessEnvironment env = displayEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
        openbox_.setProcessEnvironment(env);
        openbox_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(openbox_.waitForStarted(10000)) << "openbox did not start";
        // The window manager is up once it has announced itself on the root
        // window.
        ASSERT_TRUE(testutil::waitFor(
            [] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QLatin1String("window id"));
            },
            20000))
            << "openbox did not take the display";

        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        for (QProcess* p : {&openbox_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

private:
    QTemporaryDir home_;
    QProcess xvfb_;
    QProcess openbox_;
    int argc_ = 1;
    char name_[16] = "test_desktop";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace

QString display() { return g_display; }

QString xdotool(const QStringList& args) { return run(QStringLiteral("xdotool"), args); }

void keys(const QStringList& chords) {
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + chords);
}

void type(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
             QStringLiteral("20"), text});
}

namespace {
// Sees the marker key settle() sends after the keys of a step: the X server
// delivers key events in order, so once the marker is handled, so is every
// key before it. Pause is on every keyboard and bound to nothing here.
class MarkerWatch : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Pause) seen = true;
        return false;
    }
};
}  // namespace

bool settle() {
    static MarkerWatch* watch = [] {
        auto* w = new MarkerWatch;
        qApp->installEventFilter(w);
        return w;
    }();
    watch->seen = false;
    key(QStringLiteral("Pause"));
    return testutil::waitFor([] { return watch->seen; }, 5000);
}

bool press(const QStringList& chords) {
    keys(chords);
    return settle();
}

bool typeText(const QString& text) {
    type(text);
    return settle();
}

void click(QWidget* target, Qt::MouseButton button) {
    const QPoint c = target->mapTo(target->window(), target->rect().center());
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(target->window()->winId()),
             QString::number(c.x()), QString::number(c.y()), QStringLiteral("click"),
             QString::number(button == Qt::RightButton    ? 3
                             : button == Qt::MiddleButton ? 2
                                                          : 1)});
}

bool clickToFocus(QWidget* target) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(target);
        if (testutil::waitFor(
                [&] {
                    QWidget* f = QApplication::focusWidget();
                    return f && (f == target || target->isAncestorOf(f));
                },
                3000))
            return true;
    }
    return false;
}

QString waitForWindow(const QString& title, qint64 pid, int timeoutMs) {
    QString window;
    testutil::waitFor(
        [&] {
            QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
            if (pid) args << QStringLiteral("--pid") << QString::number(pid);
            args << QStringLiteral("--name") << QStringLiteral("^%1$").arg(QRegularExpression::escape(title));
            // The search also finds the program's hidden group leader while
            // the title is being set; the window shown has the title itself.
            window.clear();
            for (const QString& w : xdotool(args).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (xdotool({QStringLiteral("getwindowname"), w}) == title) window = w;
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

bool activate(const QString& window) {
    return testutil::waitFor(
        [&] {
            if (xdotool({QStringLiteral("getactivewindow")}) == window) return true;
            xdotool({QStringLiteral("windowactivate"), window});
            return testutil::waitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; }, 1000);
        },
        10000);
}

bool waitForMenu(qint64 pid, int timeoutMs) {
    return testutil::waitFor(
        [&] {
            // A menu is a window of its own straight under the root (the
            // window manager frames the others) that the window manager
            // leaves alone. Its menu type is not enough: Qt gives a menu
            // shown the second time the normal type.
            const QStringList windows =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--maxdepth"),
                         QStringLiteral("1"), QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                         QStringLiteral("")})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& w : windows)
                if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w})
                        .contains(QLatin1String("Override Redirect State: yes")))
                    return true;
            return false;
        },
        timeoutMs);
}

QRect frameOf(const QString& window) {
    // The client's place on the screen (xwininfo; xdotool's geometry counts
    // the frame's offset twice), widened by the frame extents openbox
    // publishes.
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto value = [&](const char* label) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
        return re.match(info).captured(1).toInt();
    };
    const QString ext =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpression nums(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = nums.match(ext);
    if (!m.hasMatch()) return {};  // not framed yet
    const int l = m.captured(1).toInt(), r = m.captured(2).toInt(), t = m.captured(3).toInt(),
              b = m.captured(4).toInt();
    return QRect(value("Absolute upper-left X") - l, value("Absolute upper-left Y") - t, value("Width") + l + r,
                 value("Height") + t + b);
}

Program::Program(double rate) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    orvexsim::Options o;
    o.rate = rate;
    sim_ = std::make_unique<orvexsim::SimHost>(o);
    if (!sim_->start()) {
        error_ = sim_->errorString();
        return;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    ready_ = testutil::writeBytes(settingsPath(), "[COMPORTS]\nCOM2=" + sim_->slavePath().toLocal8Bit() +
                                                      "\n[Path]\nIniPathDat=" + dataDir().toLocal8Bit() + "\n");
    if (!ready_) error_ = QStringLiteral("cannot write ") + settingsPath();
}

Program::~Program() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    if (sim_) sim_->stop();
}

QString Program::settingsPath() const { return dir_.filePath(QStringLiteral("config/Meridax.ini")); }
QString Program::dataDir() const { return dir_.filePath(QStringLiteral("data")); }

QString Program::setting(const QString& section, const QString& key) const {
    return profile::ReadIniValue(settingsPath(), section, key);
}

bool Program::setSetting(const QString& section, const QString& key, const QString& value) {
    profile::WriteIniValue(settingsPath(), section, key, value);
    return setting(section, key) == value;
}

bool Program::start(const QStringList& env) {
    QProcessEnvironment e = displayEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    for (const QString& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    process_.setProcessEnvironment(e);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testutil::endsWithTest(process_);
    process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nivaro"), {});
    if (!process_.waitForStarted(10000)) return false;
    // A start-up on a loaded machine can take long.
    window_ = waitForWindow(QStringLiteral("Orvex CH4 - Monitoring"), process_.processId(), 60000);
    return !window_.isEmpty();
}

bool menu(const QString& window, qint64 pid, const QString& altLetter, const QString& item) {
    // The menu's keys go out only once the menu is on the screen: pressed
    // earlier, the item's letter reaches the main window instead.
    return testutil::waitFor(
        [&] {
            if (!activate(window)) return false;
            key(QStringLiteral("alt+") + altLetter);
            if (!waitForMenu(pid, 3000)) {
                key(QStringLiteral("Escape"));
                return false;
            }
            key(item);
            return true;
        },
        20000);
}

bool Program::menu(const QString& altLetter, const QString& item) {
    return desktop::menu(window_, process_.processId(), altLetter, item);
}

bool Program::waitForEnd(int timeoutMs) {
    return testutil::waitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
}

}  // namespace desktop

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (the build does it) needs no desktop.
    if (!::testing::GTEST_FLAG(list_tests)) ::testing::AddGlobalTestEnvironment(new desktop::Desktop);
    return RUN_ALL_TESTS();
}
