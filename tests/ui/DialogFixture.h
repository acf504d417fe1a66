#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <vector>

#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/WindowApi.h"
#include "support/Helpers.h"

// A settings file of its own in a temporary folder, read into a fresh shared
// state as start-up reads it, and every message box recorded.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        st.IniFile = tmp.filePath(QStringLiteral("Meridax.ini"));
        oldCwd = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(oldCwd); }

    // A fresh start: writes the settings file (none at all for nullptr) and
    // loads it into a new shared state.
    void load(const char* ini) {
        const QString path = st.IniFile;
        st = SharedState();
        st.IniFile = path;
        QFile::remove(path);
        if (ini) {
            ASSERT_TRUE(testutil::writeBytes(path, QByteArray(ini)));
        }
        settings::ReadIni(st);
    }
    QByteArray file() const { return testutil::readBytes(st.IniFile); }

    QTemporaryDir tmp;
    SharedState st;
    testutil::MessageLog log;
    QString oldCwd;
};

// A graph window as the threshold dialog sees it: the limits it was given.
struct LimitGraph : GraphWindowApi {
    std::int32_t curValue() const override { return 0; }
    void setCurValue(std::int32_t) override {}
    void SetNewPointA() override {}
    void SetLimit1Y(std::int32_t v) override { limit1.push_back(v); }
    void SetLimit2Y(std::int32_t v) override { limit2.push_back(v); }
    std::vector<std::int32_t> limit1, limit2;
};
