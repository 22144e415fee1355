/*
 * Turns a set of optional search criteria into a SQL WHERE clause and the values for its
 * placeholders. buildWhereClause writes a fragment for each criterion that is set, and
 * bindParameters walks the criteria in the same order and binds as many values as that fragment
 * has placeholders. The two share no record of positions, so a criterion has to be added at the
 * same place in both, and to isEmpty as well. The filter must not change between the two calls.
 */
#include "database/part_filter.hpp"

#include <vector>

namespace velmok::database {

namespace {

// Lists the spellings accepted for one beam type. The list's size decides the number of
// placeholders and its items are the bound values, so both sides must take it from here. No case
// returns an empty list, which keeps the IN brackets filled.
std::vector<std::string> beamTypeMatchStrings(BeamType value) {
    switch (value) {
        case BeamType::IBeam: return {"I-beam", "I"};
        case BeamType::HBeam: return {"H-beam", "H"};
        case BeamType::ABeam: return {"A-beam", "A"};
        case BeamType::Billet: return {"billet"};
        case BeamType::PowderMetal: return {"powder_metal"};
        default: return {"unknown"};
    }
}

// Follows the same scheme as the beam types: BallBearing gives two spellings and so two
// placeholders, the others one.
std::vector<std::string> bearingTypeMatchStrings(BearingType value) {
    switch (value) {
        case BearingType::Journal: return {"journal"};
        case BearingType::BallBearing: return {"ball_bearing", "ball"};
        case BearingType::CeramicBall: return {"ceramic_ball"};
        default: return {"unknown"};
    }
}

// Cam-layout family of a valve configuration, as a prefix pattern.
std::string valveFamilyPattern(ValveConfiguration value) {
    // The valve count is dropped: Sohc2v and Sohc4v both search for "SOHC%", and valvesPerCylinder
    // is the criterion that separates them. The patterns are in capitals because the clause
    // compares them with UPPER of the column.
    switch (value) {
        case ValveConfiguration::Sohc2v:
        case ValveConfiguration::Sohc3v:
        case ValveConfiguration::Sohc4v: return "SOHC%";
        case ValveConfiguration::Dohc2v:
        case ValveConfiguration::Dohc4v:
        case ValveConfiguration::Dohc5v: return "DOHC%";
        case ValveConfiguration::Ohv2v: return "OHV%";
        default: return "UNKNOWN%";
    }
}

std::string placeholders(std::size_t count) {
    std::string out;
    // A count of 3 gives "?, ?, ?" and 0 gives empty text.
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

// Appends fragments joined by " AND ", the first preceded by "WHERE ".
class ClauseWriter {
public:
    // Adds the dot once, so an alias "p" yields "p.model" and an empty alias yields plain "model".
    explicit ClauseWriter(const std::string& alias) : prefix_(alias.empty() ? "" : alias + ".") {}

    const std::string& col() const { return prefix_; }

    template <typename T>
    void add(const std::optional<T>& criterion, const std::string& fragment) {
        // An unset criterion leaves no trace, and the WHERE keyword appears only with the first
        // fragment that is kept. With no criterion set the result is empty text, which can be
        // appended to a query as it stands.
        if (!criterion) return;
        text_ += text_.empty() ? "WHERE " : " AND ";
        text_ += fragment;
    }

    // Moves the text out, so it is meant to be called once, at the end.
    std::string take() { return std::move(text_); }

private:
    std::string prefix_;
    std::string text_;
};

}  // namespace

bool PartFilter::isEmpty() const {
    // Names the same criteria as buildWhereClause; one left out here would let a filter that does
    // restrict the result count as empty.
    return !manufacturer && !model && !minPrice && !maxPrice && !maxWeight && !cylinderCount && !configuration &&
           !minDisplacement && !maxDisplacement && !minBore && !maxBore && !minStroke && !maxStroke && !material &&
           !valveConfiguration && !valvesPerCylinder && !minChamberVolume && !maxChamberVolume && !chamberType &&
           !minPistonBore && !maxPistonBore && !minRodLength && !maxRodLength && !beamType && !camProfileType &&
           !minIntakeDuration && !maxIntakeDuration && !minLsa && !maxLsa && !bearingType && !minBoost &&
           !maxBoost && !manifoldConfiguration && !injectorLocation;
}

std::string PartFilter::buildWhereClause(const std::string& alias) const {
    ClauseWriter w(alias);
    // Refers to the prefix inside w, which take() leaves alone.
    const std::string& p = w.col();
    w.add(manufacturer, p + "manufacturer_name = ?");
    w.add(model, p + "model LIKE ?");
    // Either price may satisfy the limit. A NULL price never compares as true, so a part with just
    // one price is judged by that one. The brackets keep the OR from spreading over the
    // neighbouring AND terms, and the two placeholders receive the same value.
    w.add(minPrice, "(" + p + "price_new >= ? OR " + p + "price_used >= ?)");
    w.add(maxPrice, "(" + p + "price_new <= ? OR " + p + "price_used <= ?)");
    w.add(maxWeight, p + "weight <= ?");
    w.add(cylinderCount, p + "cylinder_count = ?");
    // Takes four values: family word, cylinder count, key and short name. A row matches either by
    // family and count together or by one of the two single-word forms.
    w.add(configuration, "((" + p + "configuration = ? AND " + p + "cylinder_count = ?) OR " + p +
                             "configuration IN (?, ?))");
    w.add(minDisplacement, p + "displacement_liters >= ?");
    w.add(maxDisplacement, p + "displacement_liters <= ?");
    w.add(minBore, p + "bore >= ?");
    w.add(maxBore, p + "bore <= ?");
    w.add(minStroke, p + "stroke >= ?");
    w.add(maxStroke, p + "stroke <= ?");
    w.add(material, "LOWER(" + p + "material_name) LIKE ?");
    w.add(valveConfiguration, "UPPER(" + p + "valve_configuration) LIKE ?");
    w.add(valvesPerCylinder, p + "valves_per_cylinder = ?");
    w.add(minChamberVolume, p + "combustion_chamber_volume >= ?");
    w.add(maxChamberVolume, p + "combustion_chamber_volume <= ?");
    w.add(chamberType, p + "chamber_type = ? COLLATE NOCASE");
    w.add(minPistonBore, p + "bore_size >= ?");
    w.add(maxPistonBore, p + "bore_size <= ?");
    w.add(minRodLength, p + "center_to_center_length >= ?");
    w.add(maxRodLength, p + "center_to_center_length <= ?");
    // The outer test is needed because the argument *beamType is evaluated before add() could skip
    // it, and reading an empty optional is undefined behaviour. The same goes for bearingType
    // below.
    if (beamType) w.add(beamType, p + "beam_type IN (" + placeholders(beamTypeMatchStrings(*beamType).size()) + ")");
    w.add(camProfileType, p + "profile_type = ? COLLATE NOCASE");
    w.add(minIntakeDuration, p + "intake_duration_050 >= ?");
    w.add(maxIntakeDuration, p + "intake_duration_050 <= ?");
    w.add(minLsa, p + "lsa >= ?");
    w.add(maxLsa, p + "lsa <= ?");
    if (bearingType) {
        w.add(bearingType,
              p + "bearing_type IN (" + placeholders(bearingTypeMatchStrings(*bearingType).size()) + ")");
    }
    w.add(minBoost, p + "max_boost >= ?");
    w.add(maxBoost, p + "max_boost <= ?");
    w.add(manifoldConfiguration, p + "configuration = ? COLLATE NOCASE");
    w.add(injectorLocation, p + "injector_location = ? COLLATE NOCASE");
    return w.take();
}

void PartFilter::bindParameters(Statement& stmt, int firstIndex) const {
    // Moves on by one with each bound value, and only for criteria that are set. With
    // manufacturer, minPrice and maxWeight set and a first index of 1, the manufacturer takes 1,
    // the price 2 and 3, and the weight 4.
    int i = firstIndex;
    const auto number = [&](const std::optional<double>& v) {
        if (v) stmt.bindValue(i++, *v);
    };
    const auto text = [&](const std::string& v) { stmt.bindValue(i++, v); };
    const auto texts = [&](const std::vector<std::string>& list) {
        for (const auto& v : list) text(v);
    };

    if (manufacturer) text(*manufacturer);
    // The percent signs make this a search anywhere within the model name.
    if (model) text("%" + *model + "%");
    if (minPrice) {
        stmt.bindValue(i++, *minPrice);
        stmt.bindValue(i++, *minPrice);
    }
    if (maxPrice) {
        stmt.bindValue(i++, *maxPrice);
        stmt.bindValue(i++, *maxPrice);
    }
    number(maxWeight);
    if (cylinderCount) stmt.bindValue(i++, *cylinderCount);
    if (configuration) {
        // Exactly the forms a block record reads back as this layout, so filter and record agree.
        static constexpr EngineLayoutForms kNone{"unknown", "unknown", "unknown", 0};
        const EngineLayoutForms* found = engineLayoutForms(*configuration);
        // Unknown has no layout entry, yet the clause still holds four placeholders, so a
        // substitute supplies four values.
        const EngineLayoutForms& layout = found ? *found : kNone;
        text(layout.family);
        stmt.bindValue(i++, layout.cylinders);
        text(layout.key);
        text(layout.shortName);
    }
    // The filter holds cubic centimetres and the column litres: 5000 is bound as 5.0.
    if (minDisplacement) stmt.bindValue(i++, *minDisplacement / 1000.0);  // cc to litres
    if (maxDisplacement) stmt.bindValue(i++, *maxDisplacement / 1000.0);
    number(minBore);
    number(maxBore);
    number(minStroke);
    number(maxStroke);
    // The material pattern is in lower case to suit LOWER in the clause.
    if (material) text(blockMaterialPattern(*material));
    if (valveConfiguration) text(valveFamilyPattern(*valveConfiguration));
    if (valvesPerCylinder) stmt.bindValue(i++, *valvesPerCylinder);
    number(minChamberVolume);
    number(maxChamberVolume);
    if (chamberType) text(combustionChamberTypeToString(*chamberType));
    number(minPistonBore);
    number(maxPistonBore);
    number(minRodLength);
    number(maxRodLength);
    // Binds one value per spelling, from the same list that sized the IN brackets.
    if (beamType) texts(beamTypeMatchStrings(*beamType));
    if (camProfileType) text(camProfileTypeToString(*camProfileType));
    number(minIntakeDuration);
    number(maxIntakeDuration);
    number(minLsa);
    number(maxLsa);
    if (bearingType) texts(bearingTypeMatchStrings(*bearingType));
    number(minBoost);
    number(maxBoost);
    // These are the keys that IntakeManifold binds when it is stored, so filter and stored rows
    // use the same words.
    if (manifoldConfiguration) text(manifoldConfigurationToString(*manifoldConfiguration));
    if (injectorLocation) text(injectorLocationToString(*injectorLocation));
}

}  // namespace velmok::database
