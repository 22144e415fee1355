/*
 * Finds the members of a parsed fuel-properties document that the name tables do not list, and
 * words them as one message. unknownFuelFileMembers() starts collect() at the root with kTop;
 * collect() descends by matching dotted paths against kSections and adds its findings to one
 * shared list. The tables must stay in step with the names fromFile() reads, because it refuses a
 * file as soon as this message is not empty.
 */
#include "systems/fuel/fuel_file_members.hpp"

#include "utils/text/near_miss.hpp"
#include "utils/text/visible_text.hpp"

#include <string_view>
#include <vector>

namespace velmok::systems::fuel {

namespace {

using Names = std::vector<std::string_view>;

const Names kTop = {"name",
                        "density_kg_per_L",
                        "density_g_per_cm3",
                        "stoichiometric_afr",
                        "lower_heating_value_J_per_kg",
                        "lower_heating_value_MJ_per_kg",
                        "octane_aki",
                        "octane_ron",
                        "octane_mon",
                        "h_vap_kJ_per_kg",
                        "cetane_number",
                        "composition",
                        "temp_dep",
                        "flame_speed",
                        "autoignition"};

// The objects inside the file and the members each of them takes.
struct Section {
    // Dotted path from the root. It has to equal the prefix and name that collect() joins, or the
    // members of that object go unchecked.
    std::string_view path;
    Names members;
};
const Section kSections[] = {
    {"composition", {"carbon_atoms", "hydrogen_atoms", "oxygen_atoms", "nitrogen_atoms"}},
    {"temp_dep", {"antoine", "watson", "density", "viscosity", "surface_tension", "cp_liquid"}},
    {"temp_dep.antoine", {"A", "B", "C", "T_min_K", "T_max_K"}},
    {"temp_dep.watson", {"h_vap_ref_J_kg", "T_ref_K", "T_critical_K", "n"}},
    {"temp_dep.density", {"rho_ref", "T_ref_K", "alpha_per_K"}},
    {"temp_dep.viscosity", {"A", "B"}},
    {"temp_dep.surface_tension", {"sigma_ref", "T_ref_K", "T_critical_K"}},
    {"temp_dep.cp_liquid", {"c0", "c1", "c2"}},
    {"flame_speed", {"Bm", "B2", "phi_m", "alpha0", "alpha1", "beta0", "beta1", "residual_factor"}},
    {"autoignition", {"A_s", "octane_exponent", "pressure_exponent", "Ea_R_K"}},
};

bool listed(const Names& names, std::string_view name) {
    for (auto n : names) {
        if (n == name) return true;
    }
    return false;
}

// Checks the members of one object; objects it takes are checked in turn
// (one of another kind is the readers' to refuse).
void collect(const nlohmann::json& object, const std::string& path, const Names& members, std::vector<std::string>& out) {
    const std::string prefix = path.empty() ? "" : path + ".";
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        if (!listed(members, name)) {
            // Only the names of this same object are offered, so a hint cannot point to a member
            // that belongs elsewhere in the file.
            utils::text::NearMiss nearMiss(name);
            for (auto m : members) nearMiss.consider(m);
            std::string entry = "'" + utils::text::quotedText(prefix + name) + "'";
            if (const std::string hint = nearMiss.best(); !hint.empty()) {
                entry += " (did you mean '" + prefix + hint + "'?)";
            }
            out.push_back(std::move(entry));
            // An unknown object is reported once under its own name; nothing inside it is looked
            // at.
            continue;
        }
        if (!it->is_object()) continue;
        for (const Section& s : kSections) {
            // For "antoine" inside "temp_dep" the joined path is "temp_dep.antoine", which selects
            // A, B, C and the two limits; a "D" in there is then listed as 'temp_dep.antoine.D'.
            if (s.path == prefix + name) collect(*it, prefix + name, s.members, out);
        }
    }
}

}  // namespace

std::string unknownFuelFileMembers(const nlohmann::json& doc) {
    // A root of another kind has no names to check; fromFile() refuses it when it asks for "name".
    if (!doc.is_object()) return {};
    std::vector<std::string> unknown;
    collect(doc, "", kTop, unknown);
    if (unknown.empty()) return {};
    std::string msg = unknown.size() == 1 ? "Unrecognised fuel properties member: " : "Unrecognised fuel properties members: ";
    for (std::size_t i = 0; i < unknown.size(); ++i) msg += (i == 0 ? "" : ", ") + unknown[i];
    msg += ". A fuel-properties file takes only the members listed under \"Fuel-properties files\" in "
           "docs/user_guide/engine_configuration.md";
    return msg;
}

}  // namespace velmok::systems::fuel
