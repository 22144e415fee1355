/*
 * Stores the columns of one result row and reads them back by position or by name. Access by name
 * looks up the position and then takes the same path as access by position, so a bad name or
 * position ends in a DatabaseException. The getters convert between integer and real but give a
 * zero or empty value for other mismatches.
 */
#include "database/row.hpp"

#include "database/database_exception.hpp"

#include <cmath>
#include <limits>

namespace velmok::database {

void Row::addColumn(const std::string& name, ColumnValue value) {
    const int position = static_cast<int>(values.size());
    columnIndices[name] = position;  // a repeated name maps to its last position
    columnNames.push_back(name);
    values.push_back(std::move(value));
}

// Gives -1 for an unknown name, so a caller can test for a column without an exception;
// requireColumn turns that -1 into a throw.
int Row::columnIndex(const std::string& name) const {
    const auto it = columnIndices.find(name);
    return it == columnIndices.end() ? -1 : it->second;
}

int Row::requireColumn(const std::string& name) const {
    const int index = columnIndex(name);
    if (index < 0) {
        throw DatabaseException("Column not found: " + name, 0);
    }
    return index;
}

const Row::ColumnValue& Row::valueAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) {
        throw DatabaseException("Column index out of range", 0);
    }
    return values[static_cast<std::size_t>(index)];
}

std::int64_t Row::getInt(int index) const {
    const ColumnValue& v = valueAt(index);
    if (v.type == 1) return v.intValue;
    if (v.type == 2) {
        // Truncate toward zero; values outside the 64-bit range saturate
        // instead of invoking undefined behaviour, NaN reads as 0.
        const double d = v.doubleValue;
        if (std::isnan(d)) return 0;
        // As a double this literal rounds up to 2^63, one past the largest int64, so >= catches
        // just the values that would not fit.
        if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    // NULL and text end here, so the text "12" reads as 0; isNull tells a NULL from a stored zero.
    return 0;
}

double Row::getDouble(int index) const {
    const ColumnValue& v = valueAt(index);
    if (v.type == 1) return static_cast<double>(v.intValue);
    if (v.type == 2) return v.doubleValue;
    return 0.0;
}

std::string Row::getString(int index) const {
    const ColumnValue& v = valueAt(index);
    // Numbers are not formatted: an integer 5 gives an empty string.
    return v.type == 3 ? v.stringValue : std::string();
}

bool Row::isNull(int index) const { return valueAt(index).type == 0; }

std::int64_t Row::getInt(const std::string& name) const { return getInt(requireColumn(name)); }
double Row::getDouble(const std::string& name) const { return getDouble(requireColumn(name)); }
std::string Row::getString(const std::string& name) const { return getString(requireColumn(name)); }
bool Row::isNull(const std::string& name) const { return isNull(requireColumn(name)); }

}  // namespace velmok::database
