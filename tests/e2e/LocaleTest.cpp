// What the user reads follows the system's decimal separator; the data
// files do not. The system's locale is fixed when a process starts, so each
// locale runs this program's own probe in a process of its own.
#include <QLabel>
#include <QLocale>
#include <QProcess>

#include "MonitoringFixture.h"
#include "acquisition/Acquisition.h"
#include "graph/frmOscil.h"
#include "platform/PictureBox.h"
#include "recording/Recorder.h"
#include "views/frmVal.h"

namespace {

// Run by LocaleTest below, in a process started under the locale to probe.
TEST_F(Monitoring, DISABLED_NumbersShownInTheSystemLocale) {
    const QString sep = QLocale::system().decimalPoint();
    std::printf("decimal separator [%s]\n", qPrintable(sep));
    orvexsim::Options o;
    o.rate = 50;
    o.count = 1;
    o.profile.kind = orvexsim::ProfileKind::Replay;
    o.profile.replay = {123};
    start(o);
    trigger("mnuRunSaving");
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() == 1; }, 10000));
    const QString value = QStringLiteral("12") + sep + QStringLiteral("3");
    EXPECT_TRUE(testutil::waitFor([&] { return w->valWindow()->label()->text() == value; }))
        << w->valWindow()->label()->text().toStdString();
    // The Y labels of both graphs: their numbers carry the same separator.
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow()}) {
        const PictureSurface& pict = g->MyPict()->surface();
        int decimals = 0;
        for (int i : pict.labelIndices()) {
            const QString c = pict.label(i)->caption();
            if (c.isEmpty()) continue;
            EXPECT_TRUE(c.contains(sep)) << c.toStdString();
            if (sep != QLatin1String(".")) {
                EXPECT_FALSE(c.contains(QLatin1Char('.'))) << c.toStdString();
            }
            ++decimals;
        }
        EXPECT_GT(decimals, 1);
    }
    const QString file = w->recorder().dataFileName();
    trigger("mnuEndSaving");
    const QList<QByteArray> fields = testutil::readBytes(file).trimmed().split('\t');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], "00000");
    EXPECT_EQ(fields[2], "00123");
    EXPECT_EQ(fields[3], "00000");
    EXPECT_EQ(fields[4], "3");  // above the second threshold
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

TEST(LocaleTest, ValueTextAndAxisLabelsFollowTheSystem) {
    struct Case {
        const char* locale;
        const char* separator;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", ","}, Case{"en_US.UTF-8", "."}}) {
        SCOPED_TRACE(c.locale);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QLatin1String(c.locale));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=Monitoring.DISABLED_NumbersShownInTheSystemLocale")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("decimal separator [%1]").arg(QLatin1String(c.separator))))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    }
}

}  // namespace
