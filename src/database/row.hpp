/*
 * Declares the row type that a statement fills and the parts read from, with lookup of values by
 * name or by position.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmok::database {

// One result row copied out of a statement; independent of the statement.
class Row {
public:
    // type says which of the value fields counts; the others keep their defaults.
    struct ColumnValue {
        int type = 0;  // 0 null (also blob), 1 integer, 2 real, 3 text
        std::int64_t intValue = 0;
        double doubleValue = 0.0;
        std::string stringValue;
    };

    void addColumn(const std::string& name, ColumnValue value);

    int columnIndex(const std::string& name) const;
    std::size_t columnCount() const { return values.size(); }
    // Keeps column order and repeated names, unlike the name map, which holds one position per
    // name.
    const std::vector<std::string>& names() const { return columnNames; }

    std::int64_t getInt(const std::string& name) const;
    std::int64_t getInt(int index) const;
    double getDouble(const std::string& name) const;
    double getDouble(int index) const;
    std::string getString(const std::string& name) const;
    std::string getString(int index) const;
    bool isNull(const std::string& name) const;
    bool isNull(int index) const;

private:
    int requireColumn(const std::string& name) const;
    const ColumnValue& valueAt(int index) const;

    // Positions index both vectors below, so addColumn must grow the two together.
    std::unordered_map<std::string, int> columnIndices;
    std::vector<std::string> columnNames;
    std::vector<ColumnValue> values;
};

}  // namespace velmok::database
