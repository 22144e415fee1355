/*
 * Implements what the part kinds have in common: reading and writing the shared members, the base
 * checks, and helpers for optional values, JSON numbers and JSON text. A derived kind calls the
 * Part version of fromRow, toJson, fromJson or validate and then adds its own members, but it
 * supplies its own SQL and bindings, since the base has no table. Absence is carried through as an
 * empty optional, which becomes NULL in SQL and a missing key in JSON.
 */
#include "database/part.hpp"

#include "utils/config/json_text.hpp"

#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace velmok::database {

std::string partCategoryToString(PartCategory category) {
    // There is no default case, so compilers that check switches over enumerations can point out a
    // new category that has no name here. The return after the switch serves values outside the
    // enumeration.
    switch (category) {
        case PartCategory::EngineBlock: return "engine_block";
        case PartCategory::CylinderHead: return "cylinder_head";
        case PartCategory::Crankshaft: return "crankshaft";
        case PartCategory::ConnectingRod: return "connecting_rod";
        case PartCategory::Piston: return "piston";
        case PartCategory::Camshaft: return "camshaft";
        case PartCategory::Valve: return "valve";
        case PartCategory::Turbocharger: return "turbocharger";
        case PartCategory::Supercharger: return "supercharger";
        case PartCategory::IntakeManifold: return "intake_manifold";
        case PartCategory::ExhaustManifold: return "exhaust_manifold";
        case PartCategory::FuelInjector: return "fuel_injector";
        case PartCategory::Ecu: return "ecu";
    }
    return "unknown";
}

std::optional<double> extractOptionalDouble(const Row& row, const std::string& column) {
    // The NULL test comes first so that a missing figure stays distinct from a stored 0.
    if (row.isNull(column)) return std::nullopt;
    return row.getDouble(column);
}

std::optional<int> extractOptionalInt(const Row& row, const std::string& column) {
    if (row.isNull(column)) return std::nullopt;
    return static_cast<int>(row.getInt(column));
}

void Part::fromRow(const Row& row) {
    // The id and the model are read without a NULL test, so the query is expected to supply both.
    // The manufacturer arrives as a name under manufacturer_name, which means the query has to
    // provide that column besides the part's own.
    id = static_cast<int>(row.getInt("id"));
    manufacturer = row.isNull("manufacturer_name") ? std::string() : row.getString("manufacturer_name");
    model = row.getString("model");
    // No year is read from the row; clearing it keeps a reused object from showing the year of an
    // earlier record.
    year.reset();
    price_new = extractOptionalDouble(row, "price_new");
    price_used = extractOptionalDouble(row, "price_used");
    weight = extractOptionalDouble(row, "weight");
    notes = row.isNull("notes") ? std::string() : row.getString("notes");
}

nlohmann::json Part::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["id"] = id;
    j["manufacturer"] = manufacturer;
    j["model"] = model;
    // Written for readers of the JSON only: fromJson ignores it, and the category stays as the
    // constructor set it.
    j["category"] = partCategoryToString(category);
    if (year) j["year"] = *year;
    if (price_new) j["price_new"] = *price_new;
    if (price_used) j["price_used"] = *price_used;
    if (weight) j["weight"] = *weight;
    if (!notes.empty()) j["notes"] = notes;
    return j;
}

void Part::fromJson(const nlohmann::json& j) {
    // Anything but an object is ignored without an error and leaves the record unchanged.
    if (!j.is_object()) return;
    if (j.contains("id")) id = part_detail::jsonToInt(j.at("id"));
    if (j.contains("manufacturer")) manufacturer = j.at("manufacturer").get<std::string>();
    if (j.contains("model")) model = j.at("model").get<std::string>();
    part_detail::readOptional(j, "year", year);
    part_detail::readOptional(j, "price_new", price_new);
    part_detail::readOptional(j, "price_used", price_used);
    part_detail::readOptional(j, "weight", weight);
    if (j.contains("notes")) notes = j.at("notes").get<std::string>();
}

std::string Part::getInsertSQL() const {
    // Part can be instantiated itself, so a kind that lacks an override is noticed here at run
    // time, not by the compiler.
    throw std::runtime_error("getInsertSQL() must be implemented by derived class");
}

std::string Part::getUpdateSQL() const {
    throw std::runtime_error("getUpdateSQL() must be implemented by derived class");
}

// Binds nothing and returns the index unchanged, keeping to the rule that the result is the next
// free index.
int Part::bindInsertParameters(Statement& /*stmt*/, int firstIndex) const { return firstIndex; }

int Part::bindUpdateParameters(Statement& /*stmt*/, int firstIndex) const { return firstIndex; }

int Part::bindInsertThenId(Statement& stmt, int firstIndex) const {
    // The call is virtual, so the derived kind's values are bound, and its return value says where
    // the id belongs. This holds only if the update statement lists its values in insert order
    // with the id last.
    const int next = bindInsertParameters(stmt, firstIndex);
    stmt.bindValue(next, id);
    return next + 1;
}

std::vector<std::string> Part::validate() const {
    std::vector<std::string> errors;
    if (manufacturer.empty()) errors.emplace_back("Manufacturer is required");
    if (model.empty()) errors.emplace_back("Model is required");
    // Both limits are allowed: 1900 and 2100 pass, 1899 and 2101 are reported. An unset year is no
    // error.
    if (year && (*year < 1900 || *year > 2100)) errors.emplace_back("Year must be between 1900 and 2100");
    if (price_new && *price_new < 0) errors.emplace_back("Price (new) cannot be negative");
    if (price_used && *price_used < 0) errors.emplace_back("Price (used) cannot be negative");
    // Zero is refused for a weight, whereas the price checks above accept it.
    if (weight && *weight <= 0) errors.emplace_back("Weight must be positive");
    return errors;
}

namespace part_detail {

void bindOptional(Statement& stmt, int index, const std::optional<double>& value) {
    if (value) {
        stmt.bindValue(index, *value);
    } else {
        stmt.bindValue(index, nullptr);
    }
}

void bindOptional(Statement& stmt, int index, const std::optional<int>& value) {
    if (value) {
        stmt.bindValue(index, *value);
    } else {
        stmt.bindValue(index, nullptr);
    }
}

void bindTextOrNull(Statement& stmt, int index, const std::string& value) {
    // Empty text and NULL become the same thing in the database, so use this only where that
    // difference does not matter.
    if (value.empty()) {
        stmt.bindValue(index, nullptr);
    } else {
        stmt.bindValue(index, value);
    }
}

void readOptional(const nlohmann::json& j, const char* key, std::optional<double>& member) {
    if (!j.contains(key)) return;
    const auto& v = j.at(key);
    if (v.is_null()) return;
    // Throws the library's type error when the value is not convertible to a number, for instance
    // a string.
    member = v.get<double>();
}

int jsonToInt(const nlohmann::json& value) {
    constexpr double kLow = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int>::max());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limits are widened by one because the cast drops the fraction: 2147483647.9 still
        // fits as 2147483647, while 2147483648.0 is refused. Writing the test as a negated range
        // also refuses NaN, for which both comparisons are false. Casting a double that does not
        // fit is undefined behaviour, so this has to come before the cast.
        if (!(d > kLow - 1.0 && d < kHigh + 1.0)) {
            throw std::out_of_range("number " + value.dump() + " is outside the integer range");
        }
        return static_cast<int>(d);
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Large unsigned values are refused before the signed read below, where one above the
        // 64-bit signed maximum would turn negative and could slip into the int range.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kHigh)) {
            throw std::out_of_range("number " + value.dump() + " is outside the integer range");
        }
        const std::int64_t i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
            throw std::out_of_range("number " + value.dump() + " is outside the integer range");
        }
        return static_cast<int>(i);
    }
    return value.get<int>();  // booleans convert; other types raise the library's type error
}

void readOptional(const nlohmann::json& j, const char* key, std::optional<int>& member) {
    if (!j.contains(key)) return;
    const auto& v = j.at(key);
    if (v.is_null()) return;
    member = jsonToInt(v);
}

void readTextIfNotNull(const Row& row, const char* column, std::string& member) {
    if (!row.isNull(column)) member = row.getString(column);
}

nlohmann::json parsedOrString(const std::string& text) {
    // Text such as "12" comes out as the number 12, and "[1,2]" as an array. Text that is refused,
    // including a valid value with more text after it, such as "12 mm", is kept whole as a string.
    nlohmann::json parsed = utils::config::parseJsonTextOrDiscarded(
        text, utils::config::JsonReadRules{/*refuseRepeatedMembers=*/false, /*refuseTextAfterValue=*/true});
    if (parsed.is_discarded()) return nlohmann::json(text);
    return parsed;
}

std::string storedJsonText(const nlohmann::json& value) {
    // Strings are returned without JSON quotes; dump() would add them and escape the content.
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::string formatNumber(double value) {
    std::ostringstream out;
    // The classic locale fixes the decimal point and leaves out digit grouping whatever the global
    // locale is. 350.0 gives "350", 3.5 gives "3.5" and 1234567 gives "1.23457e+06".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

void checkPositiveInRange(std::vector<std::string>& errors, double value, double low, double high,
                          const char* positiveMessage, const char* rangeMessage) {
    // At most one message is added per value. With limits 10 and 200, -5 gets the positive
    // message, 5 gets the range message, and both 10 and 200 pass.
    if (value <= 0) {
        errors.emplace_back(positiveMessage);
    } else if (value < low || value > high) {
        errors.emplace_back(rangeMessage);
    }
}

}  // namespace part_detail

}  // namespace velmok::database
