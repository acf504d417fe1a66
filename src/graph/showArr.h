#pragma once
#include <QtGlobal>
#include <cstdint>
#include <vector>

// Dropping the oldest fifth of a graph window's point history.
namespace showArr {

// Rows of the point table: the ten components of one column lie side by
// side, columns follow each other.
constexpr int kRows = 10;

// Drops the first fifth of the columns of a point table laid out column by
// column (rows values per column): the rest moves to the front, the freed
// columns at the end become 0. A column count that is not a multiple of 5
// shows "Bad Bound if Array" and leaves the table as it is. Returns whether
// it shifted.
bool shiftArray(std::vector<std::int32_t>& table, int rows = kRows);

// The same for the time stamps (0 = none); a count that is not a multiple
// of 5 returns false without a message.
bool shiftArrayA(std::vector<qint64>& stamps);

}  // namespace showArr
