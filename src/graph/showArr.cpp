/*
 * Moves the newer four fifths of a column-ordered table to the front and zero-fills the rest.
 * shiftArray works out the column count from the row count, while shiftArrayA treats its vector as
 * a single row. Both leave the move to shiftColumns and turn a standard exception into a message
 * box and false.
 */
#include "graph/showArr.h"

#include <QString>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/MessageBox.h"

namespace showArr {
namespace {
// Kept part into a zero-filled scratch table, then the scratch table back:
// two block copies, whatever the size.
template <typename T>
void shiftColumns(std::vector<T>& table, std::size_t columns, std::size_t rows) {
    const std::size_t dropped = columns / 5;
    std::vector<T> scratch(table.size(), T{});
    // With 100 columns of 10 rows, 20 columns go: 800 values are copied from element 200 on, and
    // the last 200 stay 0.
    const std::size_t kept = (columns - dropped) * rows;
    if (kept > 0) std::memcpy(scratch.data(), table.data() + dropped * rows, kept * sizeof(T));
    if (!table.empty()) std::memcpy(table.data(), scratch.data(), table.size() * sizeof(T));
}
}  // namespace

bool shiftArray(std::vector<std::int32_t>& table, int rows) {
    try {
        // The sign test must come first, since a modulo by zero rows is undefined. An empty table
        // passes and returns true unchanged.
        if (rows <= 0 || table.size() % static_cast<std::size_t>(rows) != 0)
            throw std::out_of_range("Subscript out of range");
        const std::size_t columns = table.size() / static_cast<std::size_t>(rows);
        if (columns % 5 != 0) {
            msgbox::show(QStringLiteral("Bad Bound if Array"));
            return false;
        }
        shiftColumns(table, columns, static_cast<std::size_t>(rows));
        return true;
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("shiftArray Error ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool shiftArrayA(std::vector<qint64>& stamps) {
    try {
        if (stamps.size() % 5 != 0) return false;
        shiftColumns(stamps, stamps.size(), 1);
        return true;
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("shiftArrayA Error ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

}  // namespace showArr
