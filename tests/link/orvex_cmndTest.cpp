/*
 * Checks what the device setup writes into SharedState: the command strings, and the frame marker
 * that follows from the chosen device type. A type choice sets the marker from the type's text,
 * and from the second choice on it also calls the stop callback. TypeChosen in the state carries
 * that difference from one call to the next.
 */
#include <gtest/gtest.h>

#include "core/SharedState.h"
#include "link/orvex_cmnd.h"
#include "support/Helpers.h"

namespace {

TEST(InitCommands, FillsTheCommandStrings) {
    SharedState state;
    EXPECT_TRUE(orvex::InitCommands(state));
    const QString cr(QChar(13));
    struct Case {
        const QString* value;
        QString expected;
    } cases[] = {
        {&state.CmdSerial, "SRAL?" + cr},    {&state.CmdZero, "ZERO" + cr},      {&state.CmdInit, "INIT" + cr},
        {&state.CmdCustQuery, "CUST?" + cr}, {&state.CmdCust, "CUST"},           {&state.CmdCalib, "CALB"},
        {&state.CmdData, "DATA?" + cr},      {&state.CmdContData, "CDAT?" + cr},
    };
    // CUST and CALB are the two strings without a CR, so the count must be 0 for them and 1 for
    // the other six.
    for (const auto& c : cases) {
        EXPECT_EQ(*c.value, c.expected);
        // At most one CR, and only at the end.
        EXPECT_EQ(c.value->count(cr), c.expected.endsWith(cr) ? 1 : 0) << c.expected.toStdString();
    }
}

TEST(DeviceTypes, ListOrderAndDefault) {
    EXPECT_EQ(orvex::DeviceTypes(), (QStringList{QStringLiteral("Orvex-014"), QStringLiteral("Velt-045M")}));
    // The default is an index into the list, so reordering the types means changing it as well.
    EXPECT_EQ(orvex::DeviceTypes().at(orvex::DefaultDeviceTypeIndex), QStringLiteral("Velt-045M"));
}

// The text must match exactly: other case or a trailing blank leaves the marker alone, yet the
// call still returns true. The known types start from the opposite marker, so a call that did
// nothing would fail.
TEST(InitDataFormat, SetsMarkerOnlyForKnownTypes) {
    struct Case {
        const char* text;
        std::uint8_t before, after;
    } cases[] = {
        {"Orvex-014", 13, 10}, {"Velt-045M", 10, 13},  {"velt-045m", 10, 10},
        {"ORVEX-014", 13, 13}, {"Orvex-014 ", 13, 13}, {"", 10, 10},
    };
    for (const auto& c : cases) {
        testutil::MessageLog log;
        SharedState state;
        state.FrameMarker = c.before;
        EXPECT_TRUE(orvex::InitDataFormat(state, QString::fromLatin1(c.text)));
        EXPECT_EQ(state.FrameMarker, c.after) << c.text;
        EXPECT_TRUE(log.messages.empty());
    }
}

// The same state serves all three calls, since the first choice is recognised by what the state
// remembers. The last call returns to the first type and must stop again.
TEST(cmbType_Click, FirstChoiceOnlySetsMarkerLaterChoicesStop) {
    SharedState state;
    int stops = 0;
    const auto stop = [&] { ++stops; };

    orvex::cmbType_Click(state, QStringLiteral("Velt-045M"), stop);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(state.TypeChosen);
    EXPECT_EQ(state.FrameMarker, 13);

    orvex::cmbType_Click(state, QStringLiteral("Orvex-014"), stop);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(state.FrameMarker, 10);

    orvex::cmbType_Click(state, QStringLiteral("Velt-045M"), stop);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(state.FrameMarker, 13);
}

}  // namespace
