/*
 * Checks a parsed JSON configuration against the kind of value its keys must hold and puts the
 * mismatches into words. wrongKindsMessage gathers the leaf keys, asks expectedKind for the rule
 * of each, walks the document to the value and tests it with holdsKind; kindInWords and
 * describeValue then supply the two halves of the complaint. The rules are a constant list of
 * exceptions, indexed once into a hash map that is only read afterwards. A mismatch is reported as
 * text, so the caller decides what to do with it.
 */
#include "core/engine/config/value_kind.hpp"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/engine/config/key_schema.hpp"
#include "utils/text/visible_text.hpp"

namespace velmok::core::engine::schema {

namespace {

// The keys are views of string literals, which live as long as the program, so the map can hold
// them without copying.
struct KindEntry {
    std::string_view key;
    ValueKind kind;
};

// Simulated keys that hold something other than a single number.
constexpr KindEntry kKinds[] = {
    {"blowby", ValueKind::Any},
    {"combustion.chamber.shape", ValueKind::Any},
    {"combustion.model", ValueKind::Text},
    {"cranktrain_dynamics.enabled", ValueKind::Boolean},
    {"cylinder_balance", ValueKind::Any},
    {"cylinder_balance.custom_multipliers", ValueKind::NumberList},
    {"cylinder_balance.quality_preset", ValueKind::Text},
    {"cylinder_exhaust_variation", ValueKind::NumberList},
    {"cylinder_ve_variation", ValueKind::NumberList},
    {"egr.enabled", ValueKind::Boolean},
    {"environment.correction_standard", ValueKind::Text},
    {"exhaust.use_exhaust_tuning", ValueKind::Boolean},
    {"forced_induction.supercharger.efficiency_map.efficiency", ValueKind::NumberList},
    {"forced_induction.supercharger.efficiency_map.pressure_ratio", ValueKind::NumberList},
    {"forced_induction.supercharger.type", ValueKind::Text},
    {"forced_induction.turbo.anti_lag", ValueKind::Boolean},
    {"forced_induction.turbo.compressor_map", ValueKind::Text},
    {"forced_induction.turbo.turbine_type", ValueKind::Text},
    {"forced_induction.turbo.twin_scroll", ValueKind::Boolean},
    {"forced_induction.turbo.vgt", ValueKind::Boolean},
    {"forced_induction.type", ValueKind::Text},
    {"fuel.injection_type", ValueKind::Text},
    {"fuel.properties_file", ValueKind::Text},
    {"fuel.type", ValueKind::Any},
    {"geometry.compression_ratio_from_parts", ValueKind::Any},
    {"geometry.firing_order", ValueKind::NumberList},
    {"geometry.layout", ValueKind::Text},
    {"geometry.pin_offset_mm", ValueKind::Any},
    {"heat_transfer.enhanced", ValueKind::Boolean},
    {"heat_transfer.port_heat_transfer", ValueKind::Boolean},
    {"heat_transfer.thermal_network", ValueKind::Boolean},
    {"injection.rail_pressure_bar", ValueKind::Any},
    {"intake_manifold.manifold_type", ValueKind::Text},
    {"knock.enabled", ValueKind::Boolean},
    {"mechanical.accessories.ac_compressor.enabled", ValueKind::Boolean},
    {"mechanical.accessories.cooling_fan.type", ValueKind::Text},
    {"mechanical.accessories.enabled", ValueKind::Boolean},
    {"mechanical.accessories.power_steering.enabled", ValueKind::Boolean},
    {"mechanical.accessories.power_steering.type", ValueKind::Text},
    {"mechanical.detailed_friction.crank_angle_resolved", ValueKind::Boolean},
    {"mechanical.detailed_friction.enabled", ValueKind::Boolean},
    {"mechanical.detailed_friction.oil_grade", ValueKind::Text},
    {"mechanical.detailed_friction.oil_system.cooler_thermostat.enabled", ValueKind::Boolean},
    {"mechanical.detailed_friction.oil_system.enabled", ValueKind::Boolean},
    {"mechanical.detailed_friction.oil_system.sump_type", ValueKind::Text},
    {"mechanical.detailed_friction.oil_thermal_feedback", ValueKind::Boolean},
    {"mechanical.friction_class", ValueKind::Text},
    {"mechanical.peak_piston_speed_m_per_s", ValueKind::Any},
    {"valvetrain.exhaust_head_type", ValueKind::Text},
    {"valvetrain.exhaust_lift_profile", ValueKind::List},
    {"valvetrain.head_flow", ValueKind::Any},
    {"valvetrain.head_flow.intake", ValueKind::List},
    {"valvetrain.head_flow.exhaust", ValueKind::List},
    {"valvetrain.intake_cd_table", ValueKind::List},
    {"valvetrain.exhaust_cd_table", ValueKind::List},
    {"valvetrain.head_type", ValueKind::Text},
    {"valvetrain.intake_lift_profile", ValueKind::List},
    {"valvetrain.vvt_type", ValueKind::Text},
    {"vcr.enabled", ValueKind::Boolean},
    {"vcr.mechanism", ValueKind::Text},
    {"vcr.strategy", ValueKind::Text},
};

// The map is filled on the first call and shared by later ones; the language makes the
// initialisation of a local static thread-safe.
const std::unordered_map<std::string_view, ValueKind>& kindTable() {
    static const std::unordered_map<std::string_view, ValueKind> table = [] {
        std::unordered_map<std::string_view, ValueKind> t;
        // emplace keeps the first entry for a repeated key, so a second row for the same key in
        // kKinds would have no effect.
        for (const auto& e : kKinds) t.emplace(e.key, e.kind);
        return t;
    }();
    return table;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Decides in three steps: the key's class, then two prefixes that are exempt, then the table of
// exceptions. Only keys classed as Simulated get past the switch.
ValueKind expectedKind(const std::string& key) {
    switch (classify(key)) {
        case KeyClass::Simulated: break;
        case KeyClass::Metadata: return key == "name" ? ValueKind::Text : ValueKind::Any;
        default: return ValueKind::Any;
    }
    // These prefixes are tested before the lookup because keys below them would otherwise fall
    // through to Number. The trailing dot matters: plain "blowby" does not match here and gets its
    // Any from the table.
    if (startsWith(key, "ecu.") || startsWith(key, "blowby.")) return ValueKind::Any;
    const auto& table = kindTable();
    const auto it = table.find(key);
    // Number is the default, so a new simulated key that holds anything else needs a row in
    // kKinds, or its correct value will be reported as wrong.
    return it != table.end() ? it->second : ValueKind::Number;
}

// Nothing is converted: the string "86" is not a number, and 1 is not a Boolean. Integers and
// floating-point values both count as numbers, and null fits only Any.
bool holdsKind(const nlohmann::json& value, ValueKind kind) {
    switch (kind) {
        case ValueKind::Any: return true;
        case ValueKind::Number: return value.is_number();
        case ValueKind::Boolean: return value.is_boolean();
        case ValueKind::Text: return value.is_string();
        case ValueKind::NumberList:
            // An empty array passes, since the loop finds no element to object to; [1, "2"] fails
            // at its second element.
            if (!value.is_array()) return false;
            for (const auto& element : value) {
                if (!element.is_number()) return false;
            }
            return true;
        // Only the container is checked here; the elements may be of any kind.
        case ValueKind::List: return value.is_array();
    }
    // Reached only if kind holds a value outside the enumerators, since every case above returns.
    return false;
}

const char* kindInWords(ValueKind kind) {
    switch (kind) {
        case ValueKind::Any: return "any value";
        case ValueKind::Number: return "a number";
        case ValueKind::Boolean: return "true or false";
        case ValueKind::Text: return "text";
        case ValueKind::NumberList: return "a list of numbers";
        case ValueKind::List: return "a list";
    }
    return "any value";
}

std::string describeValue(const nlohmann::json& value) {
    // The file's own text, quoted as every message quotes it.
    constexpr std::size_t kQuoted = 40;
    // dump() gives the value as compact JSON, which suits Booleans, numbers and lists as it
    // stands.
    const std::string text = utils::text::quotedText(value.dump(), kQuoted);
    switch (value.type()) {
        case nlohmann::json::value_t::string:
            // Takes the raw string instead of the dump, which would bring its own quotes and
            // escapes inside the quotes added here.
            return "text \"" + utils::text::quotedText(value.get<std::string>(), kQuoted) + "\"";
        case nlohmann::json::value_t::boolean: return text;
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::object: return value.empty() ? "an empty object" : "an object";
        case nlohmann::json::value_t::array: return "a list " + text;
        default: return "the number " + text;
    }
}

// Reports all mismatches in one pass instead of stopping at the first. With vcr.enabled set to 1,
// the entry reads "vcr.enabled must be true or false (got the number 1)".
std::string wrongKindsMessage(const nlohmann::json& root) {
    std::vector<std::string> leaves;
    collectLeaves(root, "", leaves);
    std::string message;
    for (const auto& leaf : leaves) {
        const ValueKind kind = expectedKind(leaf);
        if (kind == ValueKind::Any) continue;
        // Walk the dotted path; a member whose own name holds a dot is not reachable and not read.
        const nlohmann::json* value = &root;
        std::size_t start = 0;
        // The bound includes leaf.size() because a path that ends in a dot leaves an empty last
        // part, and substr accepts a start equal to the length.
        while (value != nullptr && start <= leaf.size()) {
            const std::size_t dot = leaf.find('.', start);
            // For "knock.enabled" the first pass cuts "knock" (start 0, dot 5) and the second
            // "enabled" (start 6, no further dot).
            const std::string part = leaf.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            const auto it = value->is_object() ? value->find(part) : value->end();
            // A missing member or a parent that is not an object ends the walk with a null
            // pointer.
            value = value->is_object() && it != value->end() ? &*it : nullptr;
            // Must come before start is advanced: npos + 1 wraps to 0 and would begin the path
            // again from its first part.
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        // A path that could not be followed is passed over, not reported.
        if (value == nullptr || holdsKind(*value, kind)) continue;
        message += (message.empty() ? "" : "; ") + leaf + " must be " + kindInWords(kind) + " (got " +
                   describeValue(*value) + ")";
    }
    return message;
}

}  // namespace velmok::core::engine::schema
