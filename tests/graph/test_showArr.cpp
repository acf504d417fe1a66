/*
 * Checks that showArr drops the oldest fifth of a table by moving the rest to the front and
 * zeroing the freed end, for value tables of ten rows per column and for flat lists of time
 * stamps.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "graph/showArr.h"
#include "support/Helpers.h"

namespace {

TEST(ShiftArray, DropsTheOldestFifthOfEveryColumnSize) {
    struct Case {
        int columns;
    };
    for (const Case c : {Case{5}, Case{20}, Case{1000}, Case{24000}}) {
        SCOPED_TRACE(c.columns);
        std::vector<std::int32_t> table(std::size_t(c.columns) * 10);
        std::iota(table.begin(), table.end(), 1);  // column j, row r holds j*10 + r + 1
        testutil::MessageLog log;
        ASSERT_TRUE(showArr::shiftArray(table));
        EXPECT_TRUE(log.messages.empty());
        const int dropped = c.columns / 5;
        for (int j = 0; j < c.columns; ++j) {
            for (int r = 0; r < 10; ++r) {
                // With 5 columns one is dropped: column 0, row 0 then holds (0 + 1) * 10 + 0 + 1 =
                // 11, and column 4 is all zero.
                const std::int32_t want = j < c.columns - dropped ? (j + dropped) * 10 + r + 1 : 0;
                ASSERT_EQ(table[std::size_t(j) * 10 + r], want) << "column " << j << " row " << r;
            }
        }
    }
}

TEST(ShiftArray, ColumnCountNotAMultipleOfFiveIsRefusedWithTheMessage) {
    // 70 values are 7 columns, which have no whole fifth; the refusal must leave all of them
    // untouched.
    std::vector<std::int32_t> table(70, 7);
    testutil::MessageLog log;
    EXPECT_FALSE(showArr::shiftArray(table));
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Bad Bound if Array")});
    EXPECT_EQ(table, std::vector<std::int32_t>(70, 7));
}

TEST(ShiftArrayA, MovesTimeStampsAndRefusesSilently) {
    testutil::MessageLog log;
    std::vector<qint64> stamps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(showArr::shiftArrayA(stamps));
    EXPECT_EQ(stamps, (std::vector<qint64>{3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));

    std::vector<qint64> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(showArr::shiftArrayA(seven));
    EXPECT_EQ(seven, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
