#include "ui/panels/simulation_config_dialog.hpp"

#include "ui/layout/layout.hpp"

#include "ui/shell/readable_colour.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/engine/config/engine_config.hpp"
#include "utils/physics/dry_air.hpp"
#include "dyno/correction_standards.hpp"

namespace velmok::ui::dialogs {

namespace {

const ImVec4 kHeaderColor(0.5f, 0.8f, 1.0f, 1.0f);
const ImVec4 kNoteColor(0.7f, 0.7f, 0.7f, 1.0f);
const ImVec4 kErrorColor(1.0f, 0.3f, 0.3f, 1.0f);
constexpr float kRowWidgetX = 150.0f;
constexpr float kButtonWidth = 140.0f;
const ImVec2 kDialogSize(600.0f, 700.0f);
constexpr float kAdvancedIndent = 10.0f;
constexpr double kDryAirGasConstant = utils::physics::dry_air::kGasConstant;
// Water vapour: the molar gas constant 8.314462 J/(mol·K) over water's molar
// mass 18.015 g/mol.
constexpr double kWaterVapourGasConstant = 461.52;  // J/(kg·K)

constexpr const char* kDynoTypeTooltipBrake =
    "Brake: an absorber holds the engine to a 100 RPM/s ramp under PID control. Slower to simulate, and "
    "closer to how a load-bearing dyno is run.";
constexpr const char* kDynoTypeTooltipInertia =
    "Inertia: the engine accelerates a drum freely; torque is measured from the drum's acceleration.";

// Every row's label, with the indent it is drawn at.
struct RowLabel {
    const char* text;
    int indents;
};
constexpr RowLabel kRowLabels[] = {
    {"Dyno Type:", 0},     {"Start RPM:", 0},  {"End RPM:", 0},      {"Sampling Rate:", 0}, {"Simulation Mode:", 0},
    {"Temperature:", 0},   {"Pressure:", 0},   {"Humidity:", 0},     {"Standard:", 0},      {"Mass:", 1},
    {"Radius:", 1},        {"Constant Loss:", 2}, {"Linear Loss:", 2}, {"Quadratic Loss:", 2},
};

// Where the rows' widgets begin: the fixed column, or past the widest label
// where the text is larger. Call where the unindented labels begin.
float rowWidgetX() {
    float x = kRowWidgetX;
    for (const RowLabel& label : kRowLabels) {
        x = std::max(x, ImGui::GetCursorPosX() + kAdvancedIndent * static_cast<float>(label.indents) +
                            ImGui::CalcTextSize(label.text).x + ImGui::GetStyle().ItemSpacing.x);
    }
    return x;
}

// A labelled row: the label, then its widget from the rows' column to the right edge.
void rowLabel(const char* label, float widgetX) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine(widgetX);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void tooltip(const char* text, ImGuiHoveredFlags flags = 0) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", text);
}

void header(const char* text) {
    ImGui::TextColored(readableText(kHeaderColor), "%s", text);
}

void section(const char* text) {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    header(text);
    ImGui::Spacing();
}

void note(const std::string& text, const ImVec4& color = kNoteColor) {
    ImGui::PushStyleColor(ImGuiCol_Text, readableText(color));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// A combo over fixed labels; the preview is empty for an index out of range.
void indexCombo(const char* id, int& index, const char* const* labels, int count) {
    const char* preview = index >= 0 && index < count ? labels[index] : "";
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(labels[i], i == index)) index = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

void SimulationConfigDialog::openForRun(double redlineRpm) {
    open = true;
    hasError = false;
    errorText.clear();
    setup.presetFromRedline(redlineRpm);
    // Air the file states but the set-up refuses opens as it is, with the
    // reason, so the user sees why before changing it.
    if (!airFromConfiguration()) return;
    if (!configurationAirProblem_.empty()) {
        setError(configurationAirProblem_);
    } else if (const auto problem = setup.checkInputs()) {
        setError(*problem);
    }
}

SimulationConfigDialog::AirFields SimulationConfigDialog::airFields() const {
    return {setup.temperatureC, setup.pressureKPa, setup.humidityPercent, setup.correctionStandardIndex};
}

void SimulationConfigDialog::takeAirFrom(const core::engine::EngineConfig& engine) {
    const app::SimulationSetup::ConfiguredAir air = setup.takeAirFrom(engine);
    configurationAirProblem_ = air.problem;
    configurationAir_.reset();
    if (air.stated) configurationAir_ = airFields();
}

bool SimulationConfigDialog::airFromConfiguration() const {
    return configurationAir_ && *configurationAir_ == airFields();
}

void SimulationConfigDialog::setError(std::string message) {
    errorText = std::move(message);
    hasError = true;
}

void SimulationConfigDialog::cancel() {
    open = false;
}

void SimulationConfigDialog::chooseCorrectionStandard(int index) {
    setup.correctionStandardIndex = index;
    if (!hasError) return;
    hasError = false;
    errorText.clear();
    if (const auto problem = setup.checkInputs()) setError(*problem);
}

void SimulationConfigDialog::pressRun() {
    hasError = false;
    errorText.clear();
    if (const auto problem = setup.checkInputs()) {
        setError(*problem);
        return;
    }
    // The conversion has its own limits (a start below 500 rpm leaves no
    // speed to record from), and the owner's run start may fail too: either
    // way the user sees why and keeps the dialog.
    dyno::DynoConfig config;
    try {
        config = setup.buildDynoConfig();
    } catch (const std::exception& e) {
        setError(e.what());
        return;
    }
    if (!setup.correctsToSaeJ1349()) config.airWarnings = setup.environmentWarnings();
    if (onRun) {
        try {
            onRun(config);
        } catch (const std::exception& e) {
            setError(e.what());
            return;
        }
    }
    open = false;
}

SimulationConfigDialog::CorrectionNote SimulationConfigDialog::correctionNote() const {
    const std::string name = setup.getCorrectionStandard();
    const auto standard = dyno::CorrectionStandards::fromString(name);
    if (standard == dyno::CorrectionStandard::NONE || standard == dyno::CorrectionStandard::STD) {
        return {"No correction will be applied", false};
    }
    try {
        const double factor = dyno::CorrectionStandards::calculateCorrectionFactor(
            standard, utils::units::Pressure(static_cast<double>(setup.pressureKPa) * 1000.0),
            utils::units::Temperature(static_cast<double>(setup.temperatureC) + 273.15),
            static_cast<double>(setup.humidityPercent) / 100.0);
        return {name + printed(" correction factor: %.4f", factor), false};
    } catch (const std::exception& e) {
        return {std::string("Error calculating correction: ") + e.what(), true};
    }
}

double SimulationConfigDialog::estimatedAirDensity() const {
    // Humid air: the dry air's and the water vapour's partial densities
    // (Dalton's law), so vapour, lighter than the air it displaces, thins it.
    const double temperature_K = static_cast<double>(setup.temperatureC) + 273.15;
    const double pressure_Pa = static_cast<double>(setup.pressureKPa) * 1000.0;
    double vapour_Pa = 0.0;
    try {
        vapour_Pa = dyno::detail::waterVapourPressure_Pa(temperature_K, static_cast<double>(setup.humidityPercent) / 100.0);
    } catch (const std::exception&) {
        vapour_Pa = 0.0;  // air the run refuses anyway: the dry figure
    }
    vapour_Pa = std::clamp(vapour_Pa, 0.0, pressure_Pa);
    return (pressure_Pa - vapour_Pa) / (kDryAirGasConstant * temperature_K) +
           vapour_Pa / (kWaterVapourGasConstant * temperature_K);
}

void SimulationConfigDialog::render() {
    if (!open) {
        // Closed from outside while the modal was up: a modal left in the
        // popup stack would keep blocking every other window.
        if (ImGui::IsPopupOpen(kTitle) && ImGui::BeginPopupModal(kTitle)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    if (!modal_.hold(kTitle)) {
        open = false;
        return;
    }
    // Sized each time it opens, for the text size of the moment: the user
    // cannot resize it.
    ImGui::SetNextWindowSize(layout::sizeForText(kDialogSize, ImGui::GetFontSize(), ImGui::GetMainViewport()->WorkSize,
                                                 ImGui::GetStyle()),
                             ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kTitle, &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        return;
    }
    if (hasError) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kErrorColor));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(("\xE2\x9C\x97 " + errorText).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
    renderBody();
    renderActionButtons();
    if (open) {
        modal_.drawn();
    } else {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void SimulationConfigDialog::renderBody() {
    app::SimulationSetup& s = setup;
    // Room below for the duration note and the buttons: 50 pixels at the
    // default font, more when the interface font is larger, so the buttons
    // are never cut off.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float footer = std::max(50.0f, ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() +
                                             3.0f * style.ItemSpacing.y + 2.0f * style.WindowPadding.y);
    ImGui::BeginChild("ConfigContent", ImVec2(0.0f, -footer));
    const float x = rowWidgetX();

    header("Basic Configuration");
    ImGui::Spacing();
    rowLabel("Dyno Type:", x);
    indexCombo("##DynoType", s.dynoType, app::SimulationSetup::kDynoTypes, 2);
    tooltip(s.dynoType == 1 ? kDynoTypeTooltipBrake : kDynoTypeTooltipInertia);

    rowLabel("Start RPM:", x);
    ImGui::SliderFloat("##StartRPM", &s.startRpm, 500.0f, s.maxRpm, "%.0f RPM");
    rowLabel("End RPM:", x);
    ImGui::SliderFloat("##EndRPM", &s.endRpm, 500.0f, s.maxRpm, "%.0f RPM");
    rowLabel("Sampling Rate:", x);
    ImGui::SliderFloat("##SamplingRate", &s.samplingRateHz, 10.0f, 1000.0f, "%.0f Hz");
    tooltip("Data acquisition frequency (higher = more data points)");

    rowLabel("Simulation Mode:", x);
    ImGui::BeginDisabled(s.dynoType == 1);
    indexCombo("##SimMode", s.simulationMode, app::SimulationSetup::kSimulationModes, 2);
    ImGui::EndDisabled();
    tooltip(s.dynoType == 1            ? "The brake dyno always runs a time-based controlled sweep"
            : s.simulationMode == 1    ? "Static: Direct calculation at specific RPM points"
                                       : "Time-based: Realistic acceleration simulation",
            ImGuiHoveredFlags_AllowWhenDisabled);

    section("Environmental Conditions");
    if (airFromConfiguration()) {
        note(kAirFromConfiguration);
        tooltip("The configuration's environment keys; a change here lasts until the next load and is not "
                "written to the file");
    }
    rowLabel("Temperature:", x);
    ImGui::SliderFloat("##Temperature", &s.temperatureC, -20.0f, 50.0f, "%.1f \xC2\xB0" "C");
    tooltip("Ambient air temperature");
    rowLabel("Pressure:", x);
    {
        const double low = 80.0, high = 110.0;
        ImGui::SliderScalar("##Pressure", ImGuiDataType_Double, &s.pressureKPa, &low, &high, "%.1f kPa");
    }
    tooltip("Barometric pressure (101.3 kPa = sea level)");
    rowLabel("Humidity:", x);
    ImGui::SliderFloat("##Humidity", &s.humidityPercent, 0.0f, 100.0f, "%.0f %%");
    tooltip("Relative humidity of the test cell's air: the engine breathes it (water vapour takes the place of "
            "some air) and SAE J1349 corrects the figures for it");
    ImGui::Spacing();
    note(printed("Estimated air density: %.3f kg/m\xC2\xB3", estimatedAirDensity()));

    section("Power Correction");
    rowLabel("Standard:", x);
    const auto& names = app::SimulationSetup::correctionStandardNames();
    const std::string selected = s.getCorrectionStandard();
    if (ImGui::BeginCombo("##CorrectionStandard", selected.c_str())) {
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(names[static_cast<std::size_t>(i)].c_str(), i == s.correctionStandardIndex)) {
                chooseCorrectionStandard(i);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    const CorrectionNote correction = correctionNote();
    note(correction.text, correction.isError ? kErrorColor : kNoteColor);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    renderAdvanced(x);
    ImGui::EndChild();
}

void SimulationConfigDialog::renderAdvanced(float x) {
    app::SimulationSetup& s = setup;
    if (!showAdvanced) {
        // The drum and the losses are tucked away; this opens them.
        if (ImGui::SmallButton("Advanced Options...")) {
            showAdvanced = true;
            ImGui::SetNextItemOpen(true);
        } else {
            return;
        }
    }
    if (!ImGui::CollapsingHeader("Advanced Options", &showAdvanced)) return;

    ImGui::Indent(kAdvancedIndent);
    header("Drum Properties");
    ImGui::Spacing();
    rowLabel("Mass:", x);
    ImGui::SliderFloat("##DrumMass", &s.drumMassKg, 10.0f, 200.0f, "%.1f kg");
    rowLabel("Radius:", x);
    ImGui::SliderFloat("##DrumRadius", &s.drumRadiusM, 0.1f, 1.0f, "%.2f m");
    const double inertia = static_cast<double>(s.drumMassKg) * 0.5 * static_cast<double>(s.drumRadiusM) *
                           static_cast<double>(s.drumRadiusM);
    note(printed("Moment of inertia: %.2f kg\xC2\xB7m\xC2\xB2", inertia));

    section("Loss Modeling");
    ImGui::Checkbox("Enable friction/windage losses", &s.lossesEnabled);
    if (s.lossesEnabled) {
        ImGui::Indent(kAdvancedIndent);
        rowLabel("Constant Loss:", x);
        ImGui::SliderFloat("##ConstantLoss", &s.constantLoss, 0.0f, 50.0f, "%.1f N\xC2\xB7m");
        tooltip("Constant friction torque");
        rowLabel("Linear Loss:", x);
        ImGui::SliderFloat("##LinearLoss", &s.linearLoss, 0.0f, 1.0f, "%.3f N\xC2\xB7m\xC2\xB7s/rad");
        tooltip("Viscous friction coefficient");
        rowLabel("Quadratic Loss:", x);
        ImGui::SliderFloat("##QuadraticLoss", &s.quadraticLoss, 0.0f, 0.1f, "%.4f N\xC2\xB7m\xC2\xB7s\xC2\xB2/rad\xC2\xB2");
        tooltip("Aerodynamic drag coefficient");
        ImGui::Unindent(kAdvancedIndent);
    }
    ImGui::Unindent(kAdvancedIndent);
}

void SimulationConfigDialog::renderActionButtons() {
    // No run time is estimated here: it depends on the test, the sampling
    // rate and the machine; the progress window estimates it from the pace.
    ImGui::Separator();
    ImGui::Spacing();

    // Both buttons as wide as the longer label needs, at least the usual width.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth =
        std::max(kButtonWidth, ImGui::CalcTextSize("Run Simulation").x + 2.0f * style.FramePadding.x);
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - (2.0f * buttonWidth + style.ItemSpacing.x)));
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)) || panels::escapePressedInDialog()) cancel();
    ImGui::SameLine();
    const RunButtonColours run = runButtonColours(style.Colors[ImGuiCol_Text]);
    ImGui::PushStyleColor(ImGuiCol_Button, run.normal);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, run.hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, run.active);
    ImGui::PushStyleColor(ImGuiCol_Text, run.label);
    if (ImGui::Button("Run Simulation", ImVec2(buttonWidth, 0.0f))) pressRun();
    ImGui::PopStyleColor(4);
}

SimulationConfigDialog::RunButtonColours SimulationConfigDialog::runButtonColours(const ImVec4& themeText) {
    RunButtonColours c{ImVec4(0.26f, 0.59f, 0.98f, 1.0f), ImVec4(0.36f, 0.69f, 1.0f, 1.0f),
                       ImVec4(0.16f, 0.49f, 0.88f, 1.0f), themeText};
    // These blues are too bright for pale text: on them the label turns dark.
    c.label = readableOn(themeText, {c.normal, c.hovered, c.active});
    return c;
}

}  // namespace velmok::ui::dialogs
