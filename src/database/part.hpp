#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/row.hpp"
#include "database/statement.hpp"

namespace velmok::database {

enum class PartCategory : int {
    EngineBlock = 0,
    CylinderHead = 1,
    Crankshaft = 2,
    ConnectingRod = 3,
    Piston = 4,
    Camshaft = 5,
    Valve = 6,
    Turbocharger = 7,
    Supercharger = 8,
    IntakeManifold = 9,
    ExhaustManifold = 10,
    FuelInjector = 11,
    Ecu = 12,
};

std::string partCategoryToString(PartCategory category);

// Empty when the column is NULL, else its value as a double.
std::optional<double> extractOptionalDouble(const Row& row, const std::string& column);
// Empty when the column is NULL, else its integer value.
std::optional<int> extractOptionalInt(const Row& row, const std::string& column);

// Common base of the nine catalogue record kinds; records are values.
class Part {
public:
    Part() = default;
    explicit Part(PartCategory kind) : category(kind) {}
    Part(const Part&) = default;
    Part& operator=(const Part&) = default;
    virtual ~Part() = default;

    virtual void fromRow(const Row& row);
    virtual nlohmann::json toJson() const;
    virtual void fromJson(const nlohmann::json& j);
    virtual std::string getInsertSQL() const;
    virtual std::string getUpdateSQL() const;
    virtual int bindInsertParameters(Statement& stmt, int firstIndex) const;
    virtual int bindUpdateParameters(Statement& stmt, int firstIndex) const;
    virtual std::vector<std::string> validate() const;

    int id = 0;
    std::string manufacturer;
    std::string model;
    std::optional<int> year;
    std::optional<double> price_new;
    std::optional<double> price_used;
    std::optional<double> weight;
    std::string notes;
    PartCategory category = PartCategory::EngineBlock;

protected:
    // Binds the kind's own insert parameters, then the id for "WHERE id = ?".
    int bindInsertThenId(Statement& stmt, int firstIndex) const;
};

// Helpers shared by the kinds.
namespace part_detail {

void bindOptional(Statement& stmt, int index, const std::optional<double>& value);
void bindOptional(Statement& stmt, int index, const std::optional<int>& value);
void bindTextOrNull(Statement& stmt, int index, const std::string& value);

// JSON number to int: fractions truncated like the library's own conversion,
// but a value outside the int range is refused instead of wrapping.
int jsonToInt(const nlohmann::json& value);

// Optional number from JSON: a null value leaves the member as it was.
void readOptional(const nlohmann::json& j, const char* key, std::optional<double>& member);
void readOptional(const nlohmann::json& j, const char* key, std::optional<int>& member);
// Text column that leaves the member unchanged when NULL.
void readTextIfNotNull(const Row& row, const char* column, std::string& member);
// A JSON-text column written to JSON: parsed when it parses, else as a string.
nlohmann::json parsedOrString(const std::string& text);
// A JSON value stored back as text: strings unchanged, anything else compact.
std::string storedJsonText(const nlohmann::json& value);
// Default stream formatting of a number (six significant digits).
std::string formatNumber(double value);

// Validation of a required figure: positiveMessage when it is not above zero,
// else rangeMessage when it lies outside [low, high].
void checkPositiveInRange(std::vector<std::string>& errors, double value, double low, double high,
                          const char* positiveMessage, const char* rangeMessage);

// Validation of an optional figure: message when it is given and not above zero.
template <typename T>
void checkPositiveIfSet(std::vector<std::string>& errors, const std::optional<T>& value, const char* message) {
    if (value && *value <= 0) errors.emplace_back(message);
}

// Validation of an optional figure: message when it is given and outside [low, high].
template <typename T>
void checkInRangeIfSet(std::vector<std::string>& errors, const std::optional<T>& value, double low, double high,
                       const char* message) {
    if (value && (*value < low || *value > high)) errors.emplace_back(message);
}

}  // namespace part_detail

}  // namespace velmok::database
