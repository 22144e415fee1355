/*
 * Declares the crankshaft as a kind of Part, with its dimensions, balance data and ratings, and
 * the overrides that carry them to and from database rows and JSON.
 */
#pragma once

#include <optional>
#include <string>

#include "database/part.hpp"

namespace velmok::database {

class Crankshaft : public Part {
public:
    Crankshaft() : Part(PartCategory::Crankshaft) {}

    void fromRow(const Row& row) override;
    nlohmann::json toJson() const override;
    void fromJson(const nlohmann::json& j) override;
    std::string getInsertSQL() const override;
    std::string getUpdateSQL() const override;
    // Binds from firstIndex onwards and returns the index following the last value.
    int bindInsertParameters(Statement& stmt, int firstIndex) const override;
    int bindUpdateParameters(Statement& stmt, int firstIndex) const override;
    std::vector<std::string> validate() const override;

    // Computed from internal_balance and external_balance on each call, so it can't get out of
    // step with them.
    std::string balanceTypeString() const;

    double stroke = 0.0;                 // mm
    double main_journal_diameter = 0.0;  // mm
    // An empty optional means the width isn't specified, and validate accepts that; a width that
    // is given has to be positive.
    std::optional<double> main_journal_width;
    double rod_journal_diameter = 0.0;  // mm
    std::optional<double> rod_journal_width;
    // Zero stands for not filled in, and validate reports it.
    int cylinder_count = 0;
    int main_bearing_count = 0;
    std::string firing_order;  // cylinder numbers separated by dashes
    std::string counterweight_config;
    std::optional<double> balance_factor;  // percent
    // Independent of external_balance: both may be true, and both false means the balance is
    // unknown.
    bool internal_balance = false;
    bool external_balance = false;
    std::optional<double> bobweight;
    std::string heat_treatment;
    std::optional<int> max_rpm_rating;
    std::optional<double> max_horsepower_rating;
};

}  // namespace velmok::database
