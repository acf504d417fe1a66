// The dialog Set -> Network: Test says what happened, OK stores the
// settings (never a password) and refuses a password file others can read.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "BrokerRig.h"
#include "network/NetworkSettings.h"
#include "ui/frmNetwork.h"

#include <sys/stat.h>

TEST(frmNetworkTest, TestSaysWhatHappenedAndOkStoresTheSettings) {
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("Meridax.ini"));
    // The broker has its URL before start() is called, so the dialog can be given a valid address
    // at which the first connection attempt still fails.
    rig::Broker broker(tmp.path());
    NetworkSettings applied;
    bool wasApplied = false;
    // The flag tells a callback that never ran from one that delivered default settings.
    auto* d = new frmNetwork(ini, QStringLiteral("nivaro-test"), [&](const NetworkSettings& s) {
        applied = s;
        wasApplied = true;
    });
    auto* broker_ = d->findChild<QLineEdit*>(QStringLiteral("txtBroker"));
    auto* result = d->findChild<QLabel*>(QStringLiteral("lblTest"));
    ASSERT_TRUE(broker_ && result);
    broker_->setText(broker.url());

    // Nobody there yet, then the broker.
    d->cmdTest_Click();
    ASSERT_TRUE(
        testutil::waitFor([&] { return result->text().startsWith(QStringLiteral("Could not connect")); }, 15000))
        << result->text().toStdString();
    ASSERT_TRUE(broker.start());
    d->cmdTest_Click();
    // The whole text is compared, so the failure message left by the first click cannot satisfy
    // this wait.
    ASSERT_TRUE(
        testutil::waitFor([&] { return result->text() == QStringLiteral("Connected to ") + broker.url(); }, 15000))
        << result->text().toStdString();

    // A password file the group can read is refused, and nothing is stored.
    const QString pw = tmp.filePath(QStringLiteral("pw"));
    // The content doubles as a marker that the last check searches for in the ini file.
    ASSERT_TRUE(testutil::writeBytes(pw, "not-for-the-ini\n"));
    ::chmod(pw.toUtf8().constData(), 0640);
    d->findChild<QCheckBox*>(QStringLiteral("chkPublish"))->setChecked(true);
    d->findChild<QLineEdit*>(QStringLiteral("txtPasswordFile"))->setText(pw);
    testutil::MessageLog log;
    d->cmdOK_Click();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.contains(QStringLiteral("readable by you only")));
    EXPECT_FALSE(wasApplied);

    ::chmod(pw.toUtf8().constData(), 0600);
    // Only the mode has changed, from 0640 to 0600, so the same dialog and entries now passing
    // ties the refusal to the group's read bit.
    d->cmdOK_Click();
    ASSERT_TRUE(wasApplied);
    EXPECT_TRUE(applied.Publish);
    // Reading the file back checks what was written, separately from what the callback received.
    const NetworkSettings stored = NetworkSettings::read(ini);
    EXPECT_TRUE(stored.Publish);
    EXPECT_EQ(stored.Broker, broker.url());
    EXPECT_EQ(stored.PasswordFile, pw);
    // Searching the raw bytes finds the password under whatever key it might be written; only its
    // path belongs there.
    EXPECT_FALSE(testutil::readBytes(ini).contains("not-for-the-ini"));
}
