/*
 * Pins down the behaviour of the thin layer over SQLite that the queries rely on: statement
 * caching, parameter binding, reading columns from a Row, and errors raised as DatabaseException.
 * The fixture gives every test its own in-memory database with one small table, so cache counts
 * and inserted rows cannot leak between tests. A test usually gets a statement, binds, steps and
 * reads the current row, or lets queryOne do all of that. Opening and moving a Database are tested
 * apart from the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "database/database.hpp"
#include "catalogue_test_support.hpp"

namespace velmok::database {
namespace {

using testing::execScript;

class SqliteAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The values serve the conversion tests: 2.9 and -2.9 show which way reals are cut, and
        // row 1 holds a blob. The script leaves no statement in the cache, so the counts below
        // start at zero.
        execScript(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, r REAL, b BLOB);"
                       "INSERT INTO t VALUES (1, 'alpha', 2.9, x'00ff'), (2, 'beta', -2.9, NULL);");
    }
    Database db{":memory:"};
};

// The cache is keyed by SQL text and hands out the same object again, so whoever asks for it must
// find no trace of the previous use.
TEST_F(SqliteAccessTest, SameTextGivesSameStatementRewoundAndUnbound) {
    const std::string sql = "SELECT ?1 AS v";
    auto first = db.getStatement(sql);
    first->bindValue(1, 42);
    ASSERT_TRUE(first->step());
    EXPECT_EQ(first->currentRow().getInt("v"), 42);

    auto second = db.getStatement(sql);
    // Both handles refer to one statement, so fetching it a second time also rewinds it for the
    // holder of the first.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(db.cachedStatementCount(), 1u);
    // Rewound (steps again from the start) and every parameter is NULL again.
    ASSERT_TRUE(second->step());
    EXPECT_TRUE(second->currentRow().isNull("v"));

    // The returned handle is dropped at once, yet the statement still counts, so the cache keeps
    // it alive on its own.
    db.getStatement("SELECT 2");
    EXPECT_EQ(db.cachedStatementCount(), 2u);
}

// A failed prepare must leave nothing behind, or a later request for the same text could receive
// an unusable statement instead of an error.
TEST_F(SqliteAccessTest, FailedPrepareIsNotCachedAndFailsAgainTheSameWay) {
    std::string firstMessage;
    try {
        db.getStatement("SELECT * FROM missing_table");
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below does not catch it.
        FAIL() << "prepare should fail";
    } catch (const DatabaseException& e) {
        firstMessage = e.what();
        EXPECT_EQ(e.code, SQLITE_ERROR);
    }
    EXPECT_EQ(firstMessage, "Failed to prepare statement: no such table: missing_table");
    EXPECT_EQ(db.cachedStatementCount(), 0u);
    try {
        db.getStatement("SELECT * FROM missing_table");
        FAIL() << "prepare should fail again";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(firstMessage, e.what());
    }
}

TEST_F(SqliteAccessTest, TypedBindingStoresEachSqliteType) {
    auto stmt = db.getStatement("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), typeof(?5), typeof(?6), "
                                "typeof(?7), ?4, ?5, ?6, ?7");
    // Values go to ?1 through ?7 in argument order. The shifted value, 1099511627776, does not fit
    // in 32 bits and would be cut if it were bound as an int.
    stmt->bindParameter(1, 1.5, std::string("text"), "c-text", 7, std::int64_t{1} << 40, true, nullptr);
    ASSERT_TRUE(stmt->step());
    const Row row = stmt->currentRow();
    const char* expected[] = {"real", "text", "text", "integer", "integer", "integer", "null"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row.getString(i), expected[i]) << i;
    // Columns 0 to 6 hold the type names, so column 7 is the value of ?4, column 8 that of ?5, and
    // so on. The bool comes back as the integer 1.
    EXPECT_EQ(row.getInt(7), 7);
    EXPECT_EQ(row.getInt(8), std::int64_t{1} << 40);
    EXPECT_EQ(row.getInt(9), 1);
    EXPECT_TRUE(row.isNull(10));
}

TEST_F(SqliteAccessTest, BoundTextIsDataNeverSql) {
    // A hostile value is compared literally; the table survives.
    const std::string hostile = "x'; DROP TABLE t; --";
    auto found = db.queryOne("SELECT COUNT(*) AS n FROM t WHERE name = ?", hostile);
    // COUNT(*) gives a row even when nothing matches, so the row must be present and only its
    // number is 0.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getInt("n"), 0);
    auto stillThere = db.queryOne("SELECT COUNT(*) AS n FROM t");
    // Both seeded rows are still counted, so the text was not run as a statement.
    EXPECT_EQ(stillThere->getInt("n"), 2);
}

TEST_F(SqliteAccessTest, ColumnAccessConvertsOnlyBetweenNumbers) {
    // The Row is taken out of the optional that queryOne returns, and can be read after the call
    // has ended.
    const Row row = *db.queryOne(
        "SELECT r AS pos, (SELECT r FROM t WHERE id = 2) AS neg, 7 AS i, '42' AS s, NULL AS n, b AS blob "
        "FROM t WHERE id = 1");
    EXPECT_EQ(row.getInt("pos"), 2);    // truncated toward zero
    EXPECT_EQ(row.getInt("neg"), -2);
    EXPECT_DOUBLE_EQ(row.getDouble("i"), 7.0);
    EXPECT_EQ(row.getString("i"), "");  // numbers are never formatted as text
    EXPECT_EQ(row.getString("pos"), "");
    EXPECT_EQ(row.getInt("s"), 0);      // text is never parsed
    EXPECT_DOUBLE_EQ(row.getDouble("s"), 0.0);
    EXPECT_EQ(row.getString("s"), "42");
    EXPECT_TRUE(row.isNull("n"));
    EXPECT_EQ(row.getInt("n"), 0);
    // A blob reads as NULL.
    EXPECT_TRUE(row.isNull("blob"));
    EXPECT_EQ(row.getString("blob"), "");
    EXPECT_EQ(row.getInt("blob"), 0);
}

// Reals beyond the 64-bit range saturate instead of overflowing the conversion.
TEST_F(SqliteAccessTest, HugeRealsSaturateWhenReadAsIntegers) {
    // Both values lie far outside the 64-bit limits of about 9.2e18 in either direction, where a
    // plain C++ cast is undefined.
    const Row row = *db.queryOne("SELECT 1e300 AS big, -1e300 AS small");
    EXPECT_EQ(row.getInt("big"), INT64_MAX);
    EXPECT_EQ(row.getInt("small"), INT64_MIN);
}

TEST_F(SqliteAccessTest, RepeatedColumnNameFindsTheLastOne) {
    const Row row = *db.queryOne("SELECT 1 AS x, 2 AS x");
    // Positions start at 0, so the second x is at 1. Both names stay in the list, and the first
    // column can still be reached by position.
    EXPECT_EQ(row.columnIndex("x"), 1);
    EXPECT_EQ(row.getInt("x"), 2);
    EXPECT_EQ(row.names().size(), 2u);
}

TEST_F(SqliteAccessTest, MissingColumnAndBadPositionThrowWithCodeZero) {
    const Row row = *db.queryOne("SELECT 1 AS a");
    // Looking up the position reports a missing name as -1, whereas reading a value by that name
    // throws.
    EXPECT_EQ(row.columnIndex("nope"), -1);
    try {
        row.getDouble("nope");
        FAIL();
    } catch (const DatabaseException& e) {
        EXPECT_STREQ(e.what(), "Column not found: nope");
        // Code 0 marks an error raised by the wrapper itself, as no SQLite call failed.
        EXPECT_EQ(e.code, 0);
    }
    // The row has one column, so 0 is the only valid position and these are its nearest neighbours
    // on both sides.
    for (int bad : {-1, 1}) {
        try {
            row.getString(bad);
            FAIL();
        } catch (const DatabaseException& e) {
            EXPECT_STREQ(e.what(), "Column index out of range");
            EXPECT_EQ(e.code, 0);
        }
    }
}

TEST_F(SqliteAccessTest, QueryWithoutRows) {
    auto stmt = db.getStatement("SELECT * FROM t WHERE id = ?");
    stmt->bindValue(1, 99);
    EXPECT_FALSE(stmt->step());
    // Rewinds the finished statement before it runs again; the value is then bound anew, so the
    // test does not depend on bindings surviving a reset.
    stmt->reset();
    stmt->bindValue(1, 99);
    EXPECT_TRUE(stmt->executeQuery().empty());
    EXPECT_FALSE(db.queryOne("SELECT * FROM t WHERE id = ?", 99).has_value());
    EXPECT_EQ(db.queryOne("SELECT name FROM t WHERE id = ?", 2)->getString("name"), "beta");
}

TEST_F(SqliteAccessTest, StepFailureCarriesSqliteResultCode) {
    execScript(db, "CREATE TABLE u (v INTEGER NOT NULL);");
    auto stmt = db.getStatement("INSERT INTO u (v) VALUES (?)");
    // Binding NULL succeeds; the constraint is checked only when the INSERT runs, so the exception
    // comes from step.
    stmt->bindValue(1, nullptr);
    try {
        stmt->step();
        FAIL();
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.code, SQLITE_CONSTRAINT);
        EXPECT_EQ(std::string(e.what()).rfind("Failed to step statement: NOT NULL constraint failed", 0), 0u)
            << e.what();
    }
}

TEST(SqliteOpenTest, FailedOpenThrowsWithOpenResult) {
    testing::TempDir dir;
    const auto missing = dir.path() / "absent.db";
    try {
        // Read-only mode does not include permission to create the file, so SQLite reports that it
        // cannot open it.
        Database db(missing.string(), SQLITE_OPEN_READONLY);
        FAIL();
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.code, SQLITE_CANTOPEN);
        EXPECT_STREQ(e.what(), "Failed to open database: unable to open database file");
    }
    // A failed open must not leave an empty database behind at that path.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(SqliteOpenTest, MovedDatabaseKeepsItsCache) {
    Database a(":memory:");
    auto stmt = a.getStatement("SELECT 5 AS v");
    Database b(std::move(a));
    // The same address shows that the statement moved along with the connection and was not
    // prepared again.
    EXPECT_EQ(b.getStatement("SELECT 5 AS v").get(), stmt.get());
    // Locals are destroyed in reverse order, so without this the handle would outlive b. It also
    // leaves the cache as the only owner for the next query.
    stmt.reset();
    EXPECT_EQ(b.queryOne("SELECT 5 AS v")->getInt("v"), 5);
}

}  // namespace
}  // namespace velmok::database
