#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/SharedState.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"

// A recorder writing into a temporary folder, which is also the current
// folder (the daily log goes there), with a clock that stands still.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("data")));
        st.DataPath = tmp.path() + QStringLiteral("/data");
        Clock::install(&clock);
        at(2024, 2, 3, 9, 30, 0);
        rec = std::make_unique<Recorder>(st);
        QObject::connect(rec.get(), &Recorder::recordingChanged, [this](bool on) { states.push_back(on); });
        QObject::connect(rec.get(), &Recorder::captionChanged, [this](const QString& c) { captions << c; });
    }

    void TearDown() override {
        rec.reset();
        Clock::install(nullptr);
        QDir::setCurrent(oldCwd);
    }

    void at(int y, int mo, int d, int h, int mi, int s) { clock.set(QDateTime(QDate(y, mo, d), QTime(h, mi, s))); }

    // One accepted reading as the receiver hands it over: five digits and the
    // byte after them.
    void write(const char* digits) {
        st.PtNew.Y = QString::fromLatin1(digits);
        rec->WriteToFile(QByteArray(digits) + '\r');
    }

    // Removes the data files and the logs of an earlier case.
    void clearFiles() const {
        for (const QString& dir : {st.DataPath, tmp.path()}) {
            QDir d(dir);
            for (const QString& f : d.entryList(QDir::Files | QDir::System)) d.remove(f);
        }
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QByteArray dataFile(const QString& name) const { return read(st.DataPath + QLatin1Char('/') + name); }
    QByteArray textFile(const QString& name) const { return read(tmp.path() + QLatin1Char('/') + name); }
    bool textExists(const QString& name) const { return QFile::exists(tmp.path() + QLatin1Char('/') + name); }

    QTemporaryDir tmp;
    QString oldCwd;
    ManualClock clock;
    SharedState st;
    testutil::MessageLog log;
    std::unique_ptr<Recorder> rec;
    std::vector<bool> states;
    QStringList captions;
};
