/*
 * Owns one SQLite connection and reuses its prepared statements, keyed by SQL text. Moving hands
 * over both the connection and the cache, leaving the source closed and empty.
 */
#include "database/database.hpp"

namespace velmok::database {

Database::Database(const std::string& filePath, int flags) : path(filePath) {
    const int rc = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
        // SQLite can return a handle even when opening fails, and the destructor does not run
        // after a throwing constructor, so the handle is closed here, after its message has been
        // copied.
        sqlite3_close(connection);
        connection = nullptr;
        throw DatabaseException("Failed to open database: " + message, rc);
    }
}

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : connection(std::exchange(other.connection, nullptr)),
      path(std::move(other.path)),
      statementCache(std::move(other.statementCache)) {
    other.statementCache.clear();
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        connection = std::exchange(other.connection, nullptr);
        path = std::move(other.path);
        statementCache = std::move(other.statementCache);
        other.statementCache.clear();
    }
    return *this;
}

void Database::close() noexcept {
    if (connection) {
        clearStatementCache();
        // Statements still held by a caller keep the connection busy; close_v2
        // defers the close until they are finalized instead of leaking it.
        sqlite3_close_v2(connection);
        connection = nullptr;
    }
}

std::shared_ptr<Statement> Database::getStatement(const std::string& sql) {
    const auto it = statementCache.find(sql);
    if (it != statementCache.end()) {
        // The cached object is shared: asking for the same text again rewinds a statement that an
        // earlier caller may still be holding.
        it->second->reset();
        return it->second;
    }
    auto stmt = std::make_shared<Statement>(connection, sql);  // throws; nothing cached then
    statementCache.emplace(sql, stmt);
    return stmt;
}

void Database::clearStatementCache() { statementCache.clear(); }

}  // namespace velmok::database
