/*
 * Translates the filter inputs into the criteria a catalogue query takes. A number becomes a
 * criterion only when it is above zero, and filterForCategory picks those that fit the category
 * asked for, so one state serves the whole catalogue. filterStateHasInput answers a different
 * question, whether anything was entered.
 */
#include "ui/parts/parts_filter_state.hpp"

namespace velmok::ui::panels {

namespace {

// Zero, negative and NaN values fail the comparison and leave the criterion unset.
void setIfPositive(std::optional<double>& criterion, float value) {
    if (value > 0.0f) criterion = static_cast<double>(value);
}

void setIfPositive(std::optional<int>& criterion, std::int32_t value) {
    if (value > 0) criterion = value;
}

}  // namespace

bool filterStateHasInput(const PartsFilterState& s) {
    // Holds each float input of the state; one left out here would narrow the results without the
    // filters counting as active.
    const float numbers[] = {s.minPrice,     s.maxPrice,     s.minDuration,       s.maxDuration,
                             s.minLsa,       s.maxLsa,       s.minChamberCc,      s.maxChamberCc,
                             s.minBore,      s.maxBore,      s.minStroke,         s.maxStroke,
                             s.minDisplacementCc,            s.maxDisplacementCc, s.minRodLength,
                             s.maxRodLength, s.minPistonBore, s.maxPistonBore,    s.minBoostPsi,
                             s.maxBoostPsi};
    for (float v : numbers) {
        if (v != 0.0f) return true;
    }
    return !s.manufacturer.empty() || s.valvesPerCylinder != 0 || s.cylinders != 0;
}

std::optional<database::PartFilter> filterForCategory(const PartsFilterState& s, const std::string& key) {
    database::PartFilter f;
    if (!s.manufacturer.empty()) f.manufacturer = s.manufacturer;
    setIfPositive(f.minPrice, s.minPrice);
    setIfPositive(f.maxPrice, s.maxPrice);
    // Intake manifolds and superchargers have no branch, so maker and price alone narrow them.
    // Stroke and cylinder count serve engines and crankshafts alike: a minimum stroke of 80
    // narrows these two and leaves, say, pistons unfiltered.
    if (key == "CAMSHAFTS") {
        setIfPositive(f.minIntakeDuration, s.minDuration);
        setIfPositive(f.maxIntakeDuration, s.maxDuration);
        setIfPositive(f.minLsa, s.minLsa);
        setIfPositive(f.maxLsa, s.maxLsa);
    } else if (key == "CYLINDER_HEADS") {
        setIfPositive(f.minChamberVolume, s.minChamberCc);
        setIfPositive(f.maxChamberVolume, s.maxChamberCc);
        setIfPositive(f.valvesPerCylinder, s.valvesPerCylinder);
    } else if (key == "ENGINES") {
        setIfPositive(f.minBore, s.minBore);
        setIfPositive(f.maxBore, s.maxBore);
        setIfPositive(f.minStroke, s.minStroke);
        setIfPositive(f.maxStroke, s.maxStroke);
        setIfPositive(f.minDisplacement, s.minDisplacementCc);  // cc; the query turns it into litres
        setIfPositive(f.maxDisplacement, s.maxDisplacementCc);
        setIfPositive(f.cylinderCount, s.cylinders);
    } else if (key == "CRANKSHAFTS") {
        setIfPositive(f.minStroke, s.minStroke);
        setIfPositive(f.maxStroke, s.maxStroke);
        setIfPositive(f.cylinderCount, s.cylinders);
    } else if (key == "CONNECTING_RODS") {
        setIfPositive(f.minRodLength, s.minRodLength);
        setIfPositive(f.maxRodLength, s.maxRodLength);
    } else if (key == "PISTONS") {
        setIfPositive(f.minPistonBore, s.minPistonBore);
        setIfPositive(f.maxPistonBore, s.maxPistonBore);
    } else if (key == "TURBOCHARGERS") {
        setIfPositive(f.minBoost, s.minBoostPsi);
        setIfPositive(f.maxBoost, s.maxBoostPsi);
    }
    // A state with just a minimum price of -5 ends here without a filter, though
    // filterStateHasInput returns true for it.
    if (f.isEmpty()) return std::nullopt;
    return f;
}

}  // namespace velmok::ui::panels
