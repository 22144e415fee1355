/*
 * Converts a supercharger between database row, JSON and members, supplies its SQL with matching
 * parameters, and checks its values. Part deals with the shared fields first in each conversion.
 * One table of five optional reals drives the row and JSON methods and also the binding, so its
 * order is tied to the column order in both SQL texts. The type travels as a text key and becomes
 * Unknown when the text matches none.
 */
#include "database/supercharger.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace velmok::database {

namespace {

// Indexed by the enumerator's number, so the order must follow SuperchargerType.
constexpr const char* kTypeKeys[] = {"roots", "twin_screw", "centrifugal"};

template <typename S>
auto optionalReals(S& s) {
    using Opt = std::conditional_t<std::is_const_v<S>, const std::optional<double>, std::optional<double>>;
    // bindInsertParameters walks this array with a running index; swapping two entries without
    // swapping the SQL columns would store each value in the other's column.
    return std::array<std::pair<const char*, Opt*>, 5>{{
        {"displacement_ci", &s.displacement_ci},
        {"max_cfm_at_10psi", &s.max_cfm_at_10psi},
        {"pulley_ratio_min", &s.pulley_ratio_min},
        {"pulley_ratio_max", &s.pulley_ratio_max},
        {"parasitic_drag_hp_at_redline", &s.parasitic_drag_hp_at_redline},
    }};
}

}  // namespace

std::string superchargerTypeToString(SuperchargerType value) {
    const int i = static_cast<int>(value);
    // Unknown has the number 3 and so falls outside the table, as does a value cast from a stray
    // integer.
    return (i >= 0 && i < 3) ? kTypeKeys[i] : "unknown";
}

SuperchargerType stringToSuperchargerType(const std::string& text) {
    for (int i = 0; i < 3; ++i) {
        // The match is exact and case-sensitive: "Roots" gives Unknown.
        if (text == kTypeKeys[i]) return static_cast<SuperchargerType>(i);
    }
    return SuperchargerType::Unknown;
}

void Supercharger::fromRow(const Row& row) {
    Part::fromRow(row);
    part_number = row.isNull("part_number") ? std::string() : row.getString("part_number");
    // A NULL type reads as empty text, matches no key and becomes Unknown, which validate reports.
    type = stringToSuperchargerType(row.getString("type"));
    for (auto& [column, member] : optionalReals(*this)) *member = extractOptionalDouble(row, column);
}

nlohmann::json Supercharger::toJson() const {
    nlohmann::json j = Part::toJson();
    if (!part_number.empty()) j["part_number"] = part_number;
    j["type"] = superchargerTypeToString(type);
    for (const auto& [key, member] : optionalReals(*this)) {
        if (*member) j[key] = **member;
    }
    return j;
}

void Supercharger::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    if (!j.is_object()) {
        // A non-object clears the five reals but leaves part_number and type as they were.
        for (auto& [key, member] : optionalReals(*this)) member->reset();
        return;
    }
    if (j.contains("part_number")) part_number = j.at("part_number").get<std::string>();
    if (j.contains("type")) type = stringToSuperchargerType(j.at("type").get<std::string>());
    // Unlike the other kinds, an absent or null key empties the member.
    for (auto& [key, member] : optionalReals(*this)) {
        // A partial object therefore wipes the figures it omits, whereas an absent part_number or
        // type is kept.
        if (j.contains(key) && !j.at(key).is_null()) {
            *member = j.at(key).get<double>();
        } else {
            member->reset();
        }
    }
}

std::string Supercharger::getInsertSQL() const {
    return "INSERT INTO superchargers (manufacturer_id, model, part_number, type, displacement_ci, max_cfm_at_10psi, "
           "pulley_ratio_min, pulley_ratio_max, parasitic_drag_hp_at_redline, weight, price_new, notes) VALUES "
           "((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

std::string Supercharger::getUpdateSQL() const {
    // updated_at is set by SQLite and takes no parameter, so id is the 13th placeholder, right
    // after the insert's twelve values.
    return "UPDATE superchargers SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, type = ?, displacement_ci = ?, max_cfm_at_10psi = ?, pulley_ratio_min = ?, "
           "pulley_ratio_max = ?, parasitic_drag_hp_at_redline = ?, weight = ?, price_new = ?, notes = ?, "
           "updated_at = CURRENT_TIMESTAMP WHERE id = ?";
}

int Supercharger::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    part_detail::bindTextOrNull(stmt, i + 2, part_number);
    stmt.bindValue(i + 3, superchargerTypeToString(type));
    int index = i + 4;
    // Takes the indexes i + 4 to i + 8, which is why weight below sits at i + 9. A sixth entry in
    // the table would collide with it.
    for (const auto& [key, member] : optionalReals(*this)) bindOptional(stmt, index++, *member);
    bindOptional(stmt, i + 9, weight);
    bindOptional(stmt, i + 10, price_new);
    stmt.bindValue(i + 11, notes);
    return i + 12;
}

int Supercharger::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

std::vector<std::string> Supercharger::validate() const {
    auto errors = Part::validate();
    if (type == SuperchargerType::Unknown) {
        errors.emplace_back("Supercharger type must be roots, twin_screw or centrifugal");
    }
    const bool positiveDisplacement = type == SuperchargerType::Roots || type == SuperchargerType::TwinScrew;
    // Only these two types need the figure; a centrifugal unit may leave it unset.
    if (positiveDisplacement && (!displacement_ci || *displacement_ci <= 0)) {
        errors.emplace_back("A positive-displacement supercharger needs a positive displacement");
    }
    part_detail::checkPositiveIfSet(errors, pulley_ratio_min, "Minimum pulley ratio must be positive");
    // Compared only when both are set; equal ratios such as 2.0 and 2.0 pass.
    if (pulley_ratio_min && pulley_ratio_max && *pulley_ratio_min > *pulley_ratio_max) {
        errors.emplace_back("Maximum pulley ratio must not be below the minimum");
    }
    return errors;
}

}  // namespace velmok::database
