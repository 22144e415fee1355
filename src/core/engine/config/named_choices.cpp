#include "core/engine/config/named_choices.hpp"

#include "utils/text/visible_text.hpp"

#include <algorithm>

namespace velmok::core::engine::names {

const std::vector<NamedChoice>& choicesThatMoveFigures() {
    static const std::vector<NamedChoice> kChoices = {
        {"valvetrain.head_type", {kHeadTypes.begin(), kHeadTypes.end()}},
        {"valvetrain.exhaust_head_type", {kHeadTypes.begin(), kHeadTypes.end()}},
        // The manifold reader has always taken these two capitalised forms too.
        {"intake_manifold.manifold_type", {"plenum", "itb", "ITB", "log", "Log"}},
        {"combustion.model", {"wiebe", "predictive", "auto"}},
        {"fuel.injection_type", {"port", "direct"}},
        {"forced_induction.turbo.turbine_type", {"fixed", "vgt", "vnt"}},
        {"vcr.mechanism", {"clearance_volume", "multi_link"}},
        {"vcr.strategy", {"fixed", "load_map", "knock_reactive"}},
        // Each drive takes its own power from the crank; a fan is electric or driven
        // by the crank, for which files use either of two words.
        {"mechanical.accessories.power_steering.type", {"hydraulic", "electric", "none"}},
        {"mechanical.accessories.cooling_fan.type", {"electric", "engine", "mechanical"}},
        // A dry sump has no crank windage in the oil.
        {"mechanical.detailed_friction.oil_system.sump_type", {"wet", "dry"}},
    };
    return kChoices;
}

const std::vector<NamedChoice>& choicesKeptAsLabels() {
    static const std::vector<NamedChoice> kChoices = {
        // The per-cylinder spread is scaled to a mean of 1: the engine's figures stay.
        {"cylinder_balance.quality_preset", {"blueprinted", "production", "worn"}},
        // A switching valve train switches both cams whatever this says.
        {"ecu.cam.vtec.type", {"intake_and_exhaust"}},
        // The chamber kinds the parts catalogue knows; nothing simulated reads the shape.
        {"combustion.chamber.shape", {"hemi", "hemispherical", "wedge", "pent_roof", "pent-roof", "bathtub", "squish"}},
    };
    return kChoices;
}

std::string acceptedNamesText(const NamedChoice& choice) {
    std::string list;
    for (const char* name : choice.names) list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    return list;
}

bool isAcceptedName(const NamedChoice& choice, const std::string& given) {
    return std::any_of(choice.names.begin(), choice.names.end(), [&](const char* n) { return given == n; });
}

std::vector<std::string> unknownLabelNameWarnings(const utils::config::Config& document) {
    std::vector<std::string> warnings;
    for (const NamedChoice& choice : choicesKeptAsLabels()) {
        const nlohmann::json* value = document.findKey(choice.key);
        if (value == nullptr || !value->is_string()) continue;
        const std::string given = value->get<std::string>();
        if (isAcceptedName(choice, given)) continue;
        warnings.push_back(std::string(choice.key) + " \"" + utils::text::boundedText(given) +
                           "\" is not one of the accepted names (" + acceptedNamesText(choice) +
                           "); it is kept as a label and changes no figure");
    }
    return warnings;
}

}  // namespace velmok::core::engine::names
