/*
 * Declares the prepared-statement wrapper that binds values, steps through results and copies rows
 * out.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "database/row.hpp"

namespace velmok::database {

// One prepared statement. Values always reach SQLite as positional
// parameters (indexes from 1), never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3* connection, const std::string& sql);
    ~Statement();
    // A copy would share the handle, and both destructors would finalize it.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindValue(int index, double value);
    void bindValue(int index, const std::string& value);
    // Needed beside the string overload: a literal would otherwise convert to bool in preference
    // to std::string.
    void bindValue(int index, const char* value);
    void bindValue(int index, int value);
    void bindValue(int index, std::int64_t value);
    void bindValue(int index, bool value);
    void bindValue(int index, std::nullptr_t);

    // Ends the recursion below: bindParameter(1, "a", 2.5) binds index 1, then 2, and arrives here
    // with 3.
    void bindParameter(int /*index*/) {}
    template <typename T, typename... Rest>
    void bindParameter(int index, T&& value, Rest&&... rest) {
        bindValue(index, std::forward<T>(value));
        bindParameter(index + 1, std::forward<Rest>(rest)...);
    }

    bool step();
    Row currentRow() const;
    void reset();
    std::vector<Row> executeQuery();

    const std::string& sqlText() const { return sql; }
    int parameterCount() const;

private:
    // Must outlive the statement, since step reads its error text from it.
    sqlite3* connection = nullptr;  // not owned
    sqlite3_stmt* statement = nullptr;
    std::string sql;
};

}  // namespace velmok::database
