#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "database/database_exception.hpp"
#include "database/row.hpp"
#include "database/statement.hpp"

namespace velmok::database {

// One open catalogue connection with a cache of prepared statements keyed by
// the exact SQL text. Used from one thread only.
class Database {
public:
    explicit Database(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The cached statement for this text, rewound and with every parameter NULL.
    std::shared_ptr<Statement> getStatement(const std::string& sql);

    template <typename... Args>
    std::optional<Row> queryOne(const std::string& sql, Args&&... args) {
        auto stmt = getStatement(sql);
        stmt->reset();
        stmt->bindParameter(1, std::forward<Args>(args)...);
        auto rows = stmt->executeQuery();
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }

    void clearStatementCache();
    std::size_t cachedStatementCount() const { return statementCache.size(); }
    const std::string& filePath() const { return path; }
    sqlite3* handle() const { return connection; }

private:
    void close() noexcept;

    sqlite3* connection = nullptr;
    std::string path;
    std::unordered_map<std::string, std::shared_ptr<Statement>> statementCache;
};

}  // namespace velmok::database
