/*
 * Pins the behaviour that every kind of catalogue part inherits: category keys, loading from a
 * row, reading and writing JSON, and the basic validation rules. A minimal derived type stands in
 * for a real kind, so the results come from the base alone. Reading happens in a fixed order
 * without rollback, which the failure tests make visible through the column or member reached. The
 * base has no SQL of its own, so its write side binds nothing and throws when asked for a
 * statement.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue_test_support.hpp"
#include "database/part.hpp"

namespace velmok::database {
namespace {

using testing::rowOf;

// The base share on its own, as a kind without members of its own.
struct BarePart : Part {
    // The category is fixed at construction; a "category" key in JSON does not alter it, as a
    // later test confirms.
    BarePart() : Part(PartCategory::Valve) {}
};

TEST(PartTest, CategoryKeys) {
    // Casting raw numbers, not naming enumerators, ties each key to its numeric value, so
    // reordering the enumeration fails here. Values just outside the range, 13 and -1, give
    // "unknown".
    const std::pair<int, const char*> cases[] = {
        {0, "engine_block"}, {1, "cylinder_head"}, {2, "crankshaft"}, {3, "connecting_rod"}, {4, "piston"},
        {5, "camshaft"}, {6, "valve"}, {7, "turbocharger"}, {8, "supercharger"}, {9, "intake_manifold"},
        {10, "exhaust_manifold"}, {11, "fuel_injector"}, {12, "ecu"}, {13, "unknown"}, {-1, "unknown"},
    };
    for (const auto& [value, key] : cases) {
        EXPECT_EQ(partCategoryToString(static_cast<PartCategory>(value)), key) << value;
    }
}

TEST(PartTest, NullColumnsGiveEmptyMembersAndMinimalJson) {
    BarePart part;
    // Preset so that the check below proves fromRow clears an old year, not merely that a new part
    // starts without one.
    part.year = 1999;
    part.fromRow(rowOf("SELECT 7 AS id, NULL AS manufacturer_name, 'X1' AS model, NULL AS price_new, "
                       "NULL AS price_used, NULL AS weight, NULL AS notes"));
    EXPECT_EQ(part.id, 7);
    EXPECT_EQ(part.manufacturer, "");
    EXPECT_FALSE(part.year.has_value());  // never read from a row
    EXPECT_FALSE(part.price_new || part.price_used || part.weight);
    // Comparing the whole object also catches surplus keys: unset prices, weight, year and empty
    // notes must not appear, while an empty manufacturer must.
    const nlohmann::json expected = {{"id", 7}, {"manufacturer", ""}, {"model", "X1"}, {"category", "valve"}};
    EXPECT_EQ(part.toJson(), expected);
}

TEST(PartTest, TextInANumberColumnGivesZeroAndNotesKeyOnlyWhenNotEmpty) {
    BarePart part;
    // SQLite converts non-numeric text to 0.0 when it is read as a number. The column is not NULL,
    // so price_new holds 0.0 and is not left empty.
    part.fromRow(rowOf("SELECT 1 AS id, 'M' AS manufacturer_name, 'X' AS model, 'cheap' AS price_new, "
                       "12.5 AS price_used, 3 AS weight, ' ' AS notes"));
    ASSERT_TRUE(part.price_new);
    EXPECT_EQ(*part.price_new, 0.0);
    EXPECT_EQ(*part.price_used, 12.5);
    EXPECT_EQ(*part.weight, 3.0);
    // Notes are not trimmed: a single space counts as content and keeps the key.
    EXPECT_EQ(part.toJson().at("notes"), " ");
    part.notes.clear();
    EXPECT_FALSE(part.toJson().contains("notes"));
}

TEST(PartTest, MissingBaseColumnNamesIt) {
    BarePart part;
    try {
        // Four columns are absent, and the error names price_new because it is read before the
        // other three.
        part.fromRow(rowOf("SELECT 1 AS id, 'M' AS manufacturer_name, 'X' AS model"));
        FAIL();
    } catch (const DatabaseException& e) {
        EXPECT_STREQ(e.what(), "Column not found: price_new");
    }
}

TEST(PartTest, FromJsonReadsPresentKeysAndKeepsTheRest) {
    BarePart part;
    part.model = "old";
    part.year = 2001;
    // JSON that is not an object is ignored without an exception, leaving earlier values
    // untouched.
    part.fromJson(nlohmann::json::array({1, 2}));
    part.fromJson(42);
    EXPECT_EQ(part.model, "old");

    // Absent keys and null both keep the old value, so the model stays "old" and the year 2001.
    // The integer 100 is accepted for a floating-point price.
    part.fromJson({{"id", 5}, {"manufacturer", "Acme"}, {"year", nullptr}, {"price_new", 100}, {"weight", 2.5},
                   {"notes", "n"}, {"category", "engine_block"}});
    EXPECT_EQ(part.id, 5);
    EXPECT_EQ(part.manufacturer, "Acme");
    EXPECT_EQ(part.model, "old");
    EXPECT_EQ(part.year, 2001);
    EXPECT_EQ(part.price_new, 100.0);
    EXPECT_EQ(part.category, PartCategory::Valve);

    try {
        part.fromJson({{"id", 9}, {"manufacturer", 3}});
        FAIL();
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be string, but is number"), std::string::npos);
    }
    EXPECT_EQ(part.id, 9);  // read before the failing key

    // 1e12 is far beyond a 32-bit int, whose maximum is about 2.1e9, and must throw instead of
    // wrapping. The JSON library's own out_of_range does not derive from the std type expected
    // here.
    EXPECT_THROW(part.fromJson({{"id", 1e12}}), std::out_of_range);
}

TEST(PartTest, BaseValidationRules) {
    BarePart part;
    // Both messages are returned together and in this order, so validation does not stop at the
    // first problem.
    EXPECT_EQ(part.validate(), (std::vector<std::string>{"Manufacturer is required", "Model is required"}));
    part.manufacturer = "M";
    part.model = "X";
    EXPECT_TRUE(part.validate().empty());

    struct Case {
        void (*apply)(BarePart&);
        const char* message;  // nullptr: valid
    };
    // Both year limits are inclusive. A price of zero is allowed but a weight of zero is not, and
    // an unset weight passes.
    const Case cases[] = {
        {[](BarePart& p) { p.year = 1900; }, nullptr},
        {[](BarePart& p) { p.year = 2100; }, nullptr},
        {[](BarePart& p) { p.year = 1899; }, "Year must be between 1900 and 2100"},
        {[](BarePart& p) { p.year = 2101; }, "Year must be between 1900 and 2100"},
        {[](BarePart& p) { p.price_new = -0.01; }, "Price (new) cannot be negative"},
        {[](BarePart& p) { p.price_used = -1; }, "Price (used) cannot be negative"},
        {[](BarePart& p) { p.price_new = 0; }, nullptr},
        {[](BarePart& p) { p.weight = 0; }, "Weight must be positive"},
        {[](BarePart& p) { p.weight.reset(); }, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        BarePart p = part;
        c.apply(p);
        const auto errors = p.validate();
        if (c.message) {
            EXPECT_EQ(errors, std::vector<std::string>{c.message});
        } else {
            // The streamed front() is evaluated only when the expectation fails, at which point
            // the list has an element.
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
}

TEST(PartTest, BaseWriteSideBindsNothingAndRefusesSql) {
    BarePart part;
    Database db(":memory:");
    auto stmt = db.getStatement("SELECT ?");
    // Getting the start index back unchanged means no slot was used, so a derived kind can carry
    // on counting from the returned value.
    EXPECT_EQ(part.bindInsertParameters(*stmt, 3), 3);
    EXPECT_EQ(part.bindUpdateParameters(*stmt, 3), 3);
    try {
        part.getInsertSQL();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getInsertSQL() must be implemented by derived class");
    }
    try {
        part.getUpdateSQL();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "getUpdateSQL() must be implemented by derived class");
    }
}

}  // namespace
}  // namespace velmok::database
