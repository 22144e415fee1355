/*
 * Maps a crankshaft between its in-memory object, a row of the crankshafts table and a JSON
 * object, and checks its figures. Each conversion runs the Part version first and then adds the
 * crankshaft's own members. The balance is kept as two independent flags, from which a readable
 * label is derived for the JSON. The insert and update statements list their columns in the same
 * order as the binder fills them, so these three must change together.
 */
#include "database/crankshaft.hpp"

namespace velmok::database {

// Both flags may be set at once, so that case is tested first; otherwise such a crankshaft would
// be labelled just "Internal". With neither flag set the label is "Unknown".
std::string Crankshaft::balanceTypeString() const {
    if (internal_balance && external_balance) return "Internal and External";
    if (internal_balance) return "Internal";
    if (external_balance) return "External";
    return "Unknown";
}

// Refills the object from one row. Columns read through the optional helpers may lack a value, in
// which case the matching member is an empty optional and not a zero.
void Crankshaft::fromRow(const Row& row) {
    Part::fromRow(row);
    stroke = row.getDouble("stroke");
    main_journal_diameter = row.getDouble("main_journal_diameter");
    rod_journal_diameter = row.getDouble("rod_journal_diameter");
    // The row's integer is narrowed to the int member here; validate later judges whether the
    // count is plausible.
    cylinder_count = static_cast<int>(row.getInt("cylinder_count"));
    main_bearing_count = static_cast<int>(row.getInt("main_bearing_count"));
    main_journal_width = extractOptionalDouble(row, "main_journal_width");
    rod_journal_width = extractOptionalDouble(row, "rod_journal_width");
    balance_factor = extractOptionalDouble(row, "balance_factor");
    bobweight = extractOptionalDouble(row, "bobweight");
    max_rpm_rating = extractOptionalInt(row, "max_rpm_rating");
    max_horsepower_rating = extractOptionalDouble(row, "max_horsepower_rating");
    part_detail::readTextIfNotNull(row, "firing_order", firing_order);
    part_detail::readTextIfNotNull(row, "counterweight_config", counterweight_config);
    part_detail::readTextIfNotNull(row, "heat_treatment", heat_treatment);
    // The flags are stored as integers, and any non-zero value counts as true. A NULL column
    // leaves the flag as it was, which is false on a newly constructed object.
    if (!row.isNull("internal_balance")) internal_balance = row.getInt("internal_balance") != 0;
    if (!row.isNull("external_balance")) external_balance = row.getInt("external_balance") != 0;
}

// Text members are written even when empty, whereas an optional without a value adds no key.
nlohmann::json Crankshaft::toJson() const {
    nlohmann::json j = Part::toJson();
    j["stroke"] = stroke;
    j["main_journal_diameter"] = main_journal_diameter;
    j["rod_journal_diameter"] = rod_journal_diameter;
    j["cylinder_count"] = cylinder_count;
    j["main_bearing_count"] = main_bearing_count;
    j["firing_order"] = firing_order;
    j["counterweight_config"] = counterweight_config;
    j["heat_treatment"] = heat_treatment;
    j["internal_balance"] = internal_balance;
    j["external_balance"] = external_balance;
    if (main_journal_width) j["main_journal_width"] = *main_journal_width;
    if (rod_journal_width) j["rod_journal_width"] = *rod_journal_width;
    if (balance_factor) j["balance_factor"] = *balance_factor;
    if (bobweight) j["bobweight"] = *bobweight;
    if (max_horsepower_rating) j["max_horsepower_rating"] = *max_horsepower_rating;
    if (max_rpm_rating) j["max_rpm_rating"] = *max_rpm_rating;
    // Derived from the two flags for display. fromJson doesn't read it back, so editing this key
    // alone changes nothing; the flags decide.
    j["balance_type"] = balanceTypeString();
    return j;
}

// Overwrites just those of the crankshaft's members whose keys are present, so a JSON object
// holding only "stroke" leaves the journals and counts alone. A value of the wrong kind can throw
// midway, after earlier members have already changed.
void Crankshaft::fromJson(const nlohmann::json& j) {
    Part::fromJson(j);
    // Part::fromJson has already run by now; for anything but an object the crankshaft's own
    // members stay unchanged.
    if (!j.is_object()) return;
    using part_detail::jsonToInt;
    using part_detail::readOptional;
    if (j.contains("stroke")) stroke = j.at("stroke").get<double>();
    if (j.contains("main_journal_diameter")) main_journal_diameter = j.at("main_journal_diameter").get<double>();
    if (j.contains("rod_journal_diameter")) rod_journal_diameter = j.at("rod_journal_diameter").get<double>();
    if (j.contains("cylinder_count")) cylinder_count = jsonToInt(j.at("cylinder_count"));
    if (j.contains("main_bearing_count")) main_bearing_count = jsonToInt(j.at("main_bearing_count"));
    if (j.contains("firing_order")) firing_order = j.at("firing_order").get<std::string>();
    if (j.contains("counterweight_config")) counterweight_config = j.at("counterweight_config").get<std::string>();
    if (j.contains("heat_treatment")) heat_treatment = j.at("heat_treatment").get<std::string>();
    // Expects JSON true or false. The 0 and 1 used in the database make get throw here, because
    // the library doesn't convert numbers to bool.
    if (j.contains("internal_balance")) internal_balance = j.at("internal_balance").get<bool>();
    if (j.contains("external_balance")) external_balance = j.at("external_balance").get<bool>();
    readOptional(j, "main_journal_width", main_journal_width);
    readOptional(j, "rod_journal_width", rod_journal_width);
    readOptional(j, "balance_factor", balance_factor);
    readOptional(j, "bobweight", bobweight);
    readOptional(j, "max_rpm_rating", max_rpm_rating);
    readOptional(j, "max_horsepower_rating", max_horsepower_rating);
}

// Has twenty-three placeholders for twenty-three columns. The first is the manufacturer's name,
// which the subselect replaces with an id, or with NULL when the name isn't in the manufacturers
// table.
std::string Crankshaft::getInsertSQL() const {
    return "INSERT INTO crankshafts (manufacturer_id, model, part_number, stroke, main_journal_diameter, "
           "main_journal_width, rod_journal_diameter, rod_journal_width, cylinder_count, main_bearing_count, "
           "firing_order, counterweight_config, balance_factor, internal_balance, external_balance, bobweight, "
           "weight, heat_treatment, max_rpm_rating, max_horsepower_rating, price_new, price_used, notes) VALUES "
           "((SELECT id FROM manufacturers WHERE name = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
           "?, ?, ?)";
}

// Repeats the insert's column order and adds the row id as the twenty-fourth placeholder, so the
// values can be bound by the same code. Every listed column is overwritten, including those whose
// member is empty.
std::string Crankshaft::getUpdateSQL() const {
    return "UPDATE crankshafts SET manufacturer_id = (SELECT id FROM manufacturers WHERE name = ?), model = ?, "
           "part_number = ?, stroke = ?, main_journal_diameter = ?, main_journal_width = ?, rod_journal_diameter = ?, "
           "rod_journal_width = ?, cylinder_count = ?, main_bearing_count = ?, firing_order = ?, "
           "counterweight_config = ?, balance_factor = ?, internal_balance = ?, external_balance = ?, bobweight = ?, "
           "weight = ?, heat_treatment = ?, max_rpm_rating = ?, max_horsepower_rating = ?, price_new = ?, "
           "price_used = ?, notes = ? WHERE id = ?";
}

// Each offset from i is the column's position in getInsertSQL, counted from 0: stroke is the
// fourth column and so goes to i + 3. Weight and prices aren't declared by this class but are
// bound here in the middle of its own columns, because the statement lists them there.
int Crankshaft::bindInsertParameters(Statement& stmt, int i) const {
    using part_detail::bindOptional;
    stmt.bindValue(i, manufacturer);
    stmt.bindValue(i + 1, model);
    stmt.bindValue(i + 2, model);  // part_number
    stmt.bindValue(i + 3, stroke);
    stmt.bindValue(i + 4, main_journal_diameter);
    bindOptional(stmt, i + 5, main_journal_width);
    stmt.bindValue(i + 6, rod_journal_diameter);
    bindOptional(stmt, i + 7, rod_journal_width);
    stmt.bindValue(i + 8, cylinder_count);
    stmt.bindValue(i + 9, main_bearing_count);
    stmt.bindValue(i + 10, firing_order);
    stmt.bindValue(i + 11, counterweight_config);
    bindOptional(stmt, i + 12, balance_factor);
    // Written as 1 or 0 to match fromRow, which tests the stored integer against zero.
    stmt.bindValue(i + 13, internal_balance ? 1 : 0);
    stmt.bindValue(i + 14, external_balance ? 1 : 0);
    bindOptional(stmt, i + 15, bobweight);
    bindOptional(stmt, i + 16, weight);
    stmt.bindValue(i + 17, heat_treatment);
    bindOptional(stmt, i + 18, max_rpm_rating);
    bindOptional(stmt, i + 19, max_horsepower_rating);
    bindOptional(stmt, i + 20, price_new);
    bindOptional(stmt, i + 21, price_used);
    stmt.bindValue(i + 22, notes);
    // The next free index: starting at 1, notes lands on 23 and 24 is returned, which is where the
    // update statement expects the id.
    return i + 23;
}

int Crankshaft::bindUpdateParameters(Statement& stmt, int firstIndex) const {
    return bindInsertThenId(stmt, firstIndex);
}

// Gathers all messages in one list, starting with those of Part, so a caller can show several
// problems at once. Each figure is judged by itself; nothing here compares, say, the bearing count
// with the cylinder count.
std::vector<std::string> Crankshaft::validate() const {
    auto errors = Part::validate();
    using namespace part_detail;
    // The two messages separate a missing or negative stroke from an implausible one: 0 isn't
    // positive, while 250 is positive but above the 200 mm limit.
    checkPositiveInRange(errors, stroke, 40, 200, "Stroke must be positive", "Stroke must be between 40mm and 200mm");
    checkPositiveInRange(errors, main_journal_diameter, 30, 100, "Main journal diameter must be positive",
                         "Main journal diameter must be between 30mm and 100mm");
    checkPositiveInRange(errors, rod_journal_diameter, 25, 80, "Rod journal diameter must be positive",
                         "Rod journal diameter must be between 25mm and 80mm");
    checkPositiveInRange(errors, cylinder_count, 1, 16, "Cylinder count must be positive",
                         "Cylinder count must be between 1 and 16");
    // Has a lower bound only, so the shared range helper isn't used. The default of 0 is reported
    // until a count is filled in.
    if (main_bearing_count <= 0) errors.emplace_back("Main bearing count must be positive");
    checkPositiveIfSet(errors, main_journal_width, "Main journal width must be positive if specified");
    checkPositiveIfSet(errors, rod_journal_width, "Rod journal width must be positive if specified");
    // A percentage, so it gets a range check instead of the positive check used for its
    // neighbours: the message allows 0%.
    checkInRangeIfSet(errors, balance_factor, 0, 100, "Balance factor must be between 0% and 100% if specified");
    checkPositiveIfSet(errors, bobweight, "Bobweight must be positive if specified");
    checkPositiveIfSet(errors, max_rpm_rating, "Maximum RPM rating must be positive if specified");
    checkPositiveIfSet(errors, max_horsepower_rating, "Maximum horsepower rating must be positive if specified");
    return errors;
}

}  // namespace velmok::database
