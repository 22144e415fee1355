/*
 * Wraps one SQLite statement from compiling through binding and stepping to reading rows. The
 * constructor throws if the SQL does not compile; values are then bound, step moves to the next
 * row and currentRow copies it into a Row that no longer depends on SQLite. executeQuery joins the
 * last two in a loop, and reset prepares the handle for another round of binding.
 */
#include "database/statement.hpp"

#include "database/database_exception.hpp"

namespace velmok::database {

Statement::Statement(sqlite3* conn, const std::string& text) : connection(conn), sql(text) {
    const int rc = sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
        // The message is copied into a string first, as later calls may change the connection's
        // error text. The cleanup has to be here because the destructor does not run when its
        // constructor throws.
        sqlite3_finalize(statement);
        statement = nullptr;
        throw DatabaseException("Failed to prepare statement: " + message, rc);
    }
}

Statement::~Statement() {
    if (statement) sqlite3_finalize(statement);
}

// SQLite's result code is dropped in the bind methods, so a wrong index raises no error here.
void Statement::bindValue(int index, double value) { sqlite3_bind_double(statement, index, value); }

void Statement::bindValue(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may be gone
    // before step runs.
    sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
}

void Statement::bindValue(int index, const char* value) {
    if (!value) {
        sqlite3_bind_null(statement, index);
        return;
    }
    sqlite3_bind_text(statement, index, value, -1, SQLITE_TRANSIENT);
}

void Statement::bindValue(int index, int value) { sqlite3_bind_int(statement, index, value); }

void Statement::bindValue(int index, std::int64_t value) {
    sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value));
}

void Statement::bindValue(int index, bool value) { sqlite3_bind_int(statement, index, value ? 1 : 0); }

void Statement::bindValue(int index, std::nullptr_t) { sqlite3_bind_null(statement, index); }

bool Statement::step() {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DatabaseException(std::string("Failed to step statement: ") + sqlite3_errmsg(connection), rc);
}

Row Statement::currentRow() const {
    Row row;
    if (!statement) return row;
    const int n = sqlite3_column_count(statement);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        Row::ColumnValue value;
        switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                value.type = 1;
                value.intValue = sqlite3_column_int64(statement, i);
                break;
            case SQLITE_FLOAT:
                value.type = 2;
                value.doubleValue = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT: {
                value.type = 3;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                value.stringValue = text ? std::string(text) : std::string();
                break;
            }
            default:  // blob and NULL both read as NULL
                break;
        }
        row.addColumn(name ? std::string(name) : std::string(), std::move(value));
    }
    return row;
}

void Statement::reset() {
    sqlite3_reset(statement);
    // sqlite3_reset keeps the bound values; without this call an index skipped in the next round
    // would reuse its old value instead of NULL.
    sqlite3_clear_bindings(statement);
}

// Starts from the statement's present position: after one earlier step() the first row would be
// missing from the result.
std::vector<Row> Statement::executeQuery() {
    std::vector<Row> rows;
    while (step()) rows.push_back(currentRow());
    return rows;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(statement); }

}  // namespace velmok::database
