/*
 * Shows an engine configuration as a form and writes accepted edits back to it. On each render()
 * the configuration is first read into an EngineEditorView, and the sections draw from that
 * snapshot through view_, which is valid only while renderBody() draws them. A typed number is
 * held apart until editing ends, then commitFieldValue() either applies it and calls
 * onConfigChanged or keeps it in its row as refused. Refusals and failing callbacks are reported
 * through lastError, whereas a configuration that cannot be read replaces the form with
 * renderError_ and the buttons.
 */
#include "ui/panels/engine_config_panel.hpp"

#include "ui/layout/layout.hpp"
#include "ui/shell/elided_text.hpp"
#include "ui/shell/readable_colour.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <numbers>

namespace velmok::ui::panels {

namespace {

constexpr const char* kNoEngineText =
    "No engine configuration loaded.\n\nFile > New starts an editable engine from a template, "
    "File > Open Config... loads one, and File > Load Example offers a curated starting point.";
// The arguments in renderBody() must stay an int followed by a double to match this format.
constexpr const char* kCylinderSummaryFormat = "%d cylinders, %.2f L (derived from bore/stroke)";
constexpr const char* kCylinderTooltip =
    "Cylinder count and firing order are structural: changing the count alone\n"
    "would invalidate the firing-order array. They come from the base\n"
    "configuration -- start from a different example or template to change them.";
constexpr const char* kDieselTooltip =
    "A diesel engine runs a compression-ignition cycle; switching it to a\n"
    "spark-ignition fuel would change the engine type, not the fuel.";
constexpr const char* kFuelTooltip =
    "Switches every key that describes the fuel: type, density, stoichiometric\n"
    "AFR, heating value and octane, including knock.fuel_ron, which the knock\n"
    "model reads in preference to the type. gasoline87-93 are US pump grades\n"
    "(AKI); e85 is an 85% ethanol blend.";
constexpr const char* kNaturallyAspiratedTooltip =
    "To add a turbocharger, choose one in the Parts panel and apply the\n"
    "build: a turbo is a set of compressor and turbine properties, not a\n"
    "single boost number.";
constexpr const char* kSaveAsTooltip = "Write this engine to a new JSON file (same as File > Save As...).";
constexpr const char* kRunTooltip =
    "Opens the run dialog (same as Simulation > Run Simulation, Ctrl+R).\n"
    "The RPM band defaults to this engine's redline.";
constexpr const char* kRunInvalidTooltip = "This configuration does not pass validation; see the status bar.";
constexpr const char* kUnknownError = "unknown error";
// The presence of this key alone turns the compression ratio into a computed, read-only row; see
// readEngineEditorView() and renderBody().
constexpr const char* kPartsRatioBlock = "geometry.compression_ratio_from_parts";
constexpr const char* kPartsRatioLabel = "Compression ratio";
constexpr const char* kPartsRatioNote = "From the applied parts";
constexpr const char* kPartsRatioProblem = "The applied parts give no compression ratio: ";
constexpr const char* kPartsRatioTooltip =
    "Computed from the applied parts' bore, stroke, chamber, dish or dome,\n"
    "gasket and deck clearance (geometry.compression_ratio_from_parts).\n"
    "The simulation uses this figure; geometry.compression_ratio is ignored\n"
    "while the parts' block is present. Change the parts to change it.";
constexpr const char* kRenderErrorPrefix = "This engine cannot be shown: ";

const ImVec4 kRejectedColour(1.0f, 0.4f, 0.4f, 1.0f);
constexpr float kFieldWidth = 140.0f;

// One table row describes one input. The format must take exactly one double, as it serves both
// the input and the kept value in the refusal tooltip.
struct RowSpec {
    const char* label;
    ConfigField field;
    const char* format;
    const char* tooltip;
};

// The ranges are only told to the user here. A value is refused when applyConfigField() throws, so
// a changed range must be changed in these texts as well.
constexpr RowSpec kGeometryRows[] = {
    {"Bore (mm)", ConfigField::Bore, "%.2f",
     "Cylinder bore diameter in millimeters (geometry.bore_mm).\nTogether with stroke and cylinder "
     "count it sets displacement.\nThe loader's valid range is 50-150 mm."},
    {"Stroke (mm)", ConfigField::Stroke, "%.2f",
     "Crank stroke in millimeters (geometry.stroke_mm).\nThe loader's valid range is 50-150 mm."},
    {"Compression ratio", ConfigField::CompressionRatio, "%.2f",
     "Static compression ratio (geometry.compression_ratio).\nThe loader's valid range is 6-18 for "
     "petrol, 14-24 for diesel."},
    {"Ignition timing (deg BTDC)", ConfigField::IgnitionTiming, "%.1f",
     "Base spark advance in degrees before TDC\n(combustion.ignition_timing_btdc), -30 (after TDC)\nto 90. The "
     "knock-limited-spark search may retard from here\nat knock-limited operating points."},
};
constexpr RowSpec kCamRows[] = {
    {"Intake duration (deg)", ConfigField::IntakeDuration, "%.1f",
     "Intake cam duration in crank degrees\n(valvetrain.intake_cam_duration_deg). Valid range "
     "180-300.\nLonger duration moves the power band up the rev range."},
    {"Exhaust duration (deg)", ConfigField::ExhaustDuration, "%.1f",
     "Exhaust cam duration in crank degrees\n(valvetrain.exhaust_cam_duration_deg). Valid range "
     "180-300."},
    {"Lobe separation (deg)", ConfigField::LobeSeparation, "%.1f",
     "Lobe separation angle in cam degrees\n(valvetrain.lobe_separation_angle_deg). Valid range "
     "100-125.\nTighter LSA = more overlap."},
    {"Intake centerline (deg ATDC)", ConfigField::IntakeCenterline, "%.1f",
     "Intake lobe centerline in crank degrees after TDC\n(valvetrain.intake_centerline_deg). Valid "
     "range 100-130 for\npetrol, 95-130 for diesel. Advancing it (smaller)\nmoves torque down the range."},
};
constexpr RowSpec kLimitRows[] = {
    {"Idle (RPM)", ConfigField::IdleRpm, "%.0f",
     "Idle speed (operating_limits.idle_rpm). Valid range 500-1500,\nand it must stay below the "
     "redline."},
    {"Redline (RPM)", ConfigField::RedlineRpm, "%.0f",
     "Rev limit (operating_limits.redline_rpm). Valid range 4000-9000\nfor petrol, 2500-5500 for "
     "diesel. It is the default end of every\nsweep; a dyno pull stops here, or at the\nECU's rev limiter where that cuts lower."},
};
// One table serves turbochargers and superchargers alike: rows whose key the engine lacks are
// skipped when drawn, so an engine without a drive_ratio key shows no "Drive ratio".
constexpr RowSpec kBoostRows[] = {
    {"Wastegate spring (psi)", ConfigField::WastegateSpring, "%.1f",
     "Wastegate spring pressure (forced_induction.turbo.\nwastegate_spring_psi): roughly the boost "
     "the turbo holds.\nAt least 0 psi."},
    {"Max pressure ratio", ConfigField::MaxPressureRatio, "%.2f",
     "Compressor pressure-ratio ceiling (forced_induction.turbo.\nmax_pressure_ratio). Above 1, "
     "at most 10."},
    {"Drive ratio", ConfigField::DriveRatio, "%.2f",
     "Supercharger drive ratio, crank to impeller, gear included\n"
     "(forced_induction.supercharger.drive_ratio): blower speed per\ncrank speed. A centrifugal unit's "
     "step-up gear multiplies its pulley\nratio (3.4 x 1.415 = 4.811). Above 0."},
    {"Bypass target (psi)", ConfigField::BypassTarget, "%.1f",
     "Boost the supercharger bypass valve regulates to\n"
     "(forced_induction.supercharger.bypass_target_psi). At least 0 psi."},
    {"Intercooler effectiveness", ConfigField::IntercoolerEffectiveness, "%.2f",
     "Fraction of the ideal charge-temperature drop the intercooler\nachieves "
     "(forced_induction.intercooler.effectiveness), 0-1."},
};

// Refers to the item submitted last, so it must directly follow the widget it explains. The "%s"
// keeps a percent sign in a text, as in "85% ethanol", from being read as a format.
void tooltip(const char* text, ImGuiHoveredFlags flags = 0) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", text);
}

// Wraps at the window's visible edge: a long section title can make the
// window scroll across, and the library's own wrapping would follow it there.
void wrappedText(const std::string& text) {
    ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
}

void wrappedDisabledText(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    wrappedText(text);
    ImGui::PopStyleColor();
}

// Inputs with labels up to `labelWidth` wide beside them where both fit in
// the window (the inputs narrowing down to `minimumWidth` first), else
// labels above.
layout::LabelledInput layOutRows(float labelWidth, float usualWidth, float minimumWidth) {
    // The minimum is capped at the usual width: with a large font asking for at least 160 and a
    // usual width of 140, both become 140.
    return layout::layOutLabelledInput(labelWidth, ImGui::GetContentRegionAvail().x, usualWidth,
                                       std::min(usualWidth, minimumWidth), ImGui::GetStyle().ItemInnerSpacing.x);
}

// Draws the label of the input drawn next where `rows` puts it and sets the
// input's width; returns the label to give the input.
std::string labelInput(const char* label, const layout::LabelledInput& rows) {
    // With the label above, the input gets "##Bore (mm)", for example: ImGui hides what follows
    // the marks but still uses it for the ID. Callers must keep the returned string alive until
    // the input is drawn.
    if (rows.labelAbove) wrappedText(label);
    ImGui::SetNextItemWidth(rows.inputWidth);
    return rows.labelAbove ? std::string("##") + label : std::string(label);
}

}  // namespace

// Reads everything the form shows before a widget is drawn. Apart from a failing parts ratio, an
// exception passes to the caller, and render() then shows the error instead of the form.
EngineEditorView readEngineEditorView(const core::engine::EngineConfig& config) {
    EngineEditorView view;
    view.name = config.getName();
    view.cylinders = config.getCylinderCount();
    const double bore = config.getBore();
    // Bore and stroke are in metres here, and the factor 1000 turns cubic metres into litres: a
    // bore of 0.1, a stroke of 0.08 and 8 cylinders give about 5.03 L.
    view.displacementLitres = std::numbers::pi / 4.0 * bore * bore * config.getStroke() *
                              view.cylinders * 1000.0;
    // The numeric value of a ConfigField is its index in view.values, and the row functions look
    // values up the same way, so the enumerators must run from 0 without gaps.
    for (int i = 0; i < kConfigFieldCount; ++i) {
        const auto field = static_cast<ConfigField>(i);
        const char* key = configFieldKey(field);
        if (field == ConfigField::IgnitionTiming) {
            view.values[i] = config.getIgnitionTimingBTDC();
        } else if (field == ConfigField::CompressionRatio && config.findKey(kPartsRatioBlock) != nullptr) {
            // Set before the read that may throw, so the row is drawn as a parts ratio even when
            // no figure can be had.
            view.compressionRatioFromParts = true;
            try {
                view.values[i] = config.getCompressionRatio();
            } catch (const std::exception& e) {
                // Caught here so that unusable parts spoil one row and not the whole form. The
                // value stays empty, which renderCompressionRatioFromParts() takes as the sign to
                // show this message.
                view.compressionRatioProblem = e.what();
            }
        } else if (!isForcedInductionField(field) || config.findKey(key) != nullptr) {
            // Forced-induction keys may be missing and then leave their value empty; the other
            // keys are read without asking first.
            view.values[i] = config.get<double>(key);
        }
    }
    view.fuelType = config.getFuelType();
    view.diesel = config.isDiesel();
    if (config.findKey("knock.fuel_ron") != nullptr) {
        view.knockFuelRon = config.get<double>("knock.fuel_ron");
    }
    if (const auto* type = config.findKey("forced_induction.type")) {
        // A type that is not a string is shown as "?", so it still counts as forced induction and
        // the boost rows appear.
        view.forcedInductionType = type->is_string() ? type->get<std::string>() : std::string("?");
    }
    return view;
}

void EngineConfigPanel::render() {
    renderError_.clear();
    // Without a geometry there is nothing to fill the rows with, so this case never reaches the
    // reads in renderBody().
    if (config == nullptr || !hasEngineGeometry(*config)) {
        renderNoEngine();
        return;
    }
    try {
        renderBody();
    } catch (const std::exception& e) {
        // Every read happens before drawing, so the window's stacks are balanced here.
        renderError_ = e.what();
    } catch (...) {
        renderError_ = kUnknownError;
    }
    // An exception leaves renderBody() before it clears the pointer, which would then refer to a
    // view that no longer exists.
    view_ = nullptr;
    if (!renderError_.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kRejectedColour));
        wrappedText(kRenderErrorPrefix + renderError_);
        ImGui::PopStyleColor();
        // renderBody() did not get as far as its own buttons, so they are drawn here and the user
        // can still save.
        renderButtons();
    }
}

void EngineConfigPanel::renderNoEngine() {
    wrappedText(kNoEngineText);
    ImGui::Spacing();
    // The button only keeps its place in the window; its result is ignored because there is no
    // engine to run.
    ImGui::BeginDisabled();
    ImGui::Button("RUN SIMULATION", ImVec2(-1.0f, 0.0f));
    ImGui::EndDisabled();
}

void EngineConfigPanel::renderBody() {
    // The view is local and view_ merely borrows it. An edit committed by a row changes the
    // configuration but not this snapshot, so the new value appears on the next frame.
    const EngineEditorView view = readEngineEditorView(*config);
    view_ = &view;

    wrappedText(shortened(view.name, kShownTextCharacters));
    char summary[128];
    std::snprintf(summary, sizeof summary, kCylinderSummaryFormat, view.cylinders, view.displacementLitres);
    wrappedText(summary);
    tooltip(kCylinderTooltip);
    ImGui::Separator();

    // One width for every row's input, so they line up: the widest label shown decides.
    float widestLabel = ImGui::CalcTextSize(kPartsRatioLabel).x;
    // Generic because the tables are arrays of different lengths, each a type of its own.
    const auto widen = [&widestLabel](const auto& specs) {
        for (const RowSpec& row : specs) widestLabel = std::max(widestLabel, ImGui::CalcTextSize(row.label).x);
    };
    // Labels of collapsed sections are measured too, so opening or closing a section does not
    // shift the inputs.
    widen(kGeometryRows);
    widen(kCamRows);
    widen(kLimitRows);
    if (view.forcedInductionType) widen(kBoostRows);
    // Narrower inputs still show a value such as "6600" or "103.25" whole.
    rows_ = layOutRows(widestLabel, kFieldWidth,
                       ImGui::CalcTextSize("0000.00").x + 2.0f * ImGui::GetStyle().FramePadding.x);

    const auto rows = [this, &view](const auto& specs) {
        for (const RowSpec& row : specs) {
            // An editable input here would write geometry.compression_ratio, which is ignored
            // while the parts' block exists.
            if (row.field == ConfigField::CompressionRatio && view.compressionRatioFromParts) {
                renderCompressionRatioFromParts();
                continue;
            }
            render_scalar_field_(row.label, row.field, row.format, row.tooltip);
        }
    };
    if (ImGui::CollapsingHeader("Geometry", ImGuiTreeNodeFlags_DefaultOpen)) rows(kGeometryRows);
    if (ImGui::CollapsingHeader("Cam timing", ImGuiTreeNodeFlags_DefaultOpen)) rows(kCamRows);
    if (ImGui::CollapsingHeader("Operating limits", ImGuiTreeNodeFlags_DefaultOpen)) rows(kLimitRows);
    if (ImGui::CollapsingHeader("Fuel", ImGuiTreeNodeFlags_DefaultOpen)) renderFuel(view);
    if (ImGui::CollapsingHeader("Forced induction", ImGuiTreeNodeFlags_DefaultOpen)) {
        renderForcedInduction(view);
    }

    // Placed after the sections, so a refusal raised by a row in this frame is shown in the same
    // frame. A message from the buttons below appears on the next one.
    if (!lastError.empty()) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kRejectedColour));
        wrappedText("Rejected: " + lastError);
        ImGui::PopStyleColor();
    }
    // The buttons need no snapshot, so the pointer is dropped before their callbacks can run.
    view_ = nullptr;
    renderButtons();
}

void EngineConfigPanel::renderFuel(const EngineEditorView& view) {
    if (view.diesel) {
        wrappedText("Fuel: diesel");
        tooltip(kDieselTooltip);
        return;
    }
    // Remembers the click so that the preset is applied at the end, once the combo is closed and
    // the last use of the view is past.
    std::string chosen;
    // Never narrower than the chosen fuel's name beside the combo's arrow.
    const float nameWidth =
        ImGui::CalcTextSize(view.fuelType.c_str()).x + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x;
    const std::string label =
        labelInput("Fuel", layOutRows(ImGui::CalcTextSize("Fuel").x, std::max(kFieldWidth, nameWidth), nameWidth));
    if (ImGui::BeginCombo(label.c_str(), view.fuelType.c_str())) {
        const auto& names = fuelPresetNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool current = names[i] == view.fuelType;
            ImGui::PushID(static_cast<int>(i));
            // Picking the fuel already in use does nothing, so it neither rewrites the fuel keys
            // nor reports a change.
            if (ImGui::Selectable(names[i].c_str(), current) && !current) chosen = names[i];
            if (current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    tooltip(kFuelTooltip);
    if (view.knockFuelRon) {
        char octane[64];
        // Rounded for display only: a stored 98.4 reads "RON 98".
        std::snprintf(octane, sizeof octane, "Knock model octane: RON %.0f", *view.knockFuelRon);
        wrappedDisabledText(octane);
    }
    if (!chosen.empty()) selectFuelPreset(chosen);
}

void EngineConfigPanel::renderForcedInduction(const EngineEditorView& view) {
    // An empty type means the configuration has no forced_induction.type key at all.
    if (!view.forcedInductionType) {
        wrappedText("Naturally aspirated");
        tooltip(kNaturallyAspiratedTooltip);
        return;
    }
    wrappedText("Type: " + *view.forcedInductionType);
    for (const RowSpec& row : kBoostRows) {
        render_scalar_field_(row.label, row.field, row.format, row.tooltip);
    }
}

void EngineConfigPanel::renderButtons() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Save As...", ImVec2(-1.0f, 0.0f))) callOwner(onSaveAs);
    tooltip(kSaveAsTooltip);

    // Taken once after the Save As callback, so the greying and the test before the run callback
    // agree within a frame.
    const bool disabled = simulationRunning || !configValid;
    ImGui::BeginDisabled(disabled);
    const bool run =
        ImGui::Button(simulationRunning ? "SIMULATION RUNNING..." : "RUN SIMULATION", ImVec2(-1.0f, 0.0f));
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless asked otherwise, and a greyed button is
    // just where the reason is needed.
    tooltip(configValid ? kRunTooltip : kRunInvalidTooltip, ImGuiHoveredFlags_AllowWhenDisabled);
    // The callback runs last, after the disabled block is closed and the tooltip is drawn.
    if (run && !disabled) callOwner(onRunSimulation);
}

// Needs view_ to be set, so it may be called only while renderBody() draws the sections.
void EngineConfigPanel::renderCompressionRatioFromParts() {
    const auto& value = view_->values[static_cast<std::size_t>(ConfigField::CompressionRatio)];
    if (!value) {
        ImGui::PushStyleColor(ImGuiCol_Text, readableText(kRejectedColour));
        wrappedText(kPartsRatioProblem + view_->compressionRatioProblem);
        ImGui::PopStyleColor();
        return;
    }
    // Shown in an input's frame so it lines up with the rows, but not editable:
    // typing here would change a key the simulation does not read.
    double shown = *value;
    ImGui::PushID(static_cast<int>(ConfigField::CompressionRatio));
    ImGui::BeginDisabled();
    const std::string label = labelInput(kPartsRatioLabel, rows_);
    // A step of zero leaves out the plus and minus buttons. The input works on a local copy, so
    // nothing can flow back into the configuration.
    ImGui::InputDouble(label.c_str(), &shown, 0.0, 0.0, "%.2f", ImGuiInputTextFlags_ReadOnly);
    ImGui::EndDisabled();
    tooltip(kPartsRatioTooltip, ImGuiHoveredFlags_AllowWhenDisabled);
    wrappedDisabledText(kPartsRatioNote);
    tooltip(kPartsRatioTooltip);
    ImGui::PopID();
}

// Draws one row and follows its editing across frames. The row is in one of three conditions:
// being typed into (typingField_ and typedValue_), holding a refused number (refused_), or showing
// the engine's value. Like the parts ratio row, it needs view_ to be set.
void EngineConfigPanel::render_scalar_field_(const char* label, ConfigField field,
                                             const char* format, const char* tooltipText) {
    const auto& value = view_->values[static_cast<std::size_t>(field)];
    if (!value) return;  // a boost field whose key this engine lacks

    // A refused value stays in its row while the engine keeps the value it
    // had then; a load or another change of that value ends it.
    if (refused_ && refused_->field == field) {
        // commitFieldValue() leaves kept empty, and the first draw after the refusal fills it with
        // the engine's value. If the engine has 86 and 500 was refused, kept is 86; once a load
        // brings 90, the two differ and the row shows 90.
        if (!refused_->kept) refused_->kept = *value;
        if (*refused_->kept != *value) refused_.reset();
    }
    const bool showsRefused = refused_ && refused_->field == field;
    // While the row is being typed into, keep showing what was typed: the
    // definition changes only once editing ends.
    double shown = typingField_ == field ? typedValue_ : showsRefused ? refused_->typed : *value;
    ImGui::PushID(static_cast<int>(field));
    const std::string shownLabel = labelInput(label, rows_);
    if (showsRefused) ImGui::PushStyleColor(ImGuiCol_Text, readableText(kRejectedColour));
    const bool changed = ImGui::InputDouble(shownLabel.c_str(), &shown, 0.0, 0.0, format);
    if (showsRefused) ImGui::PopStyleColor();
    if (showsRefused && ImGui::IsItemHovered()) {
        char kept[64];
        // Uses the row's own format, so the kept value reads as it would in the input.
        std::snprintf(kept, sizeof kept, format, *value);
        ImGui::SetTooltip("Refused: the engine keeps %s. Correct the value and press Enter.\n\n%s", kept, tooltipText);
    } else {
        tooltip(tooltipText);
    }
    const bool active = ImGui::IsItemActive();
    const bool ended = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::PopID();

    // A row that has just become active is claimed even before its number changes, so the shown
    // figure stays put while the user is in it.
    if (changed || (active && typingField_ != field)) {
        typingField_ = field;
        typedValue_ = shown;
    }
    // Editing 86 to 86.5 commits once, when the input is left or Enter is pressed, not at each
    // digit. The block above runs first, so a change arriving in this last frame is stored before
    // it is read here.
    if (ended && typingField_ == field) {
        const double typed = typedValue_;
        typingField_.reset();
        // An unchanged number is not committed, so onConfigChanged is not called for it.
        if (typed != *value) commitFieldValue(field, typed);
    } else if (!active && typingField_ == field) {
        // The input was left without an edit, so the row goes back to the engine's value.
        typingField_.reset();
    }
}

// A refusal arrives as an exception from applyConfigField(); its text becomes lastError and the
// typed number is kept for the row to show.
void EngineConfigPanel::commitFieldValue(ConfigField field, double typed) {
    if (config == nullptr) return;
    try {
        applyConfigField(*config, field, typed);
        // Another field's accepted edit leaves a refused value in its row,
        // still to be corrected.
        if (!refused_ || refused_->field == field) {
            // If bore holds a refused value and stroke is then accepted, the message and the
            // bore's red number both stay; an accepted bore clears them together.
            lastError.clear();
            refused_.reset();
        }
        if (onConfigChanged) onConfigChanged();
    } catch (const std::exception& e) {
        lastError = e.what();
        // The last member is filled when the row is next drawn, from the value the engine has
        // then.
        refused_ = Refused{field, typed, std::nullopt};
    } catch (...) {
        lastError = kUnknownError;
        refused_ = Refused{field, typed, std::nullopt};
    }
}

// Unlike an accepted field edit, an accepted preset drops a refused number in whatever row it
// stands. A failed preset leaves that number alone and only replaces the message.
void EngineConfigPanel::selectFuelPreset(const std::string& presetName) {
    if (config == nullptr) return;
    try {
        applyFuelPreset(*config, presetName);
        lastError.clear();
        refused_.reset();
        if (onConfigChanged) onConfigChanged();
    } catch (const std::exception& e) {
        lastError = e.what();
    } catch (...) {
        lastError = kUnknownError;
    }
}

// Runs a button's callback so that its exceptions end up in lastError instead of leaving render()
// halfway through a frame. An unset callback is skipped, and the button then does nothing.
void EngineConfigPanel::callOwner(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        lastError = e.what();
    } catch (...) {
        lastError = kUnknownError;
    }
}

}  // namespace velmok::ui::panels
