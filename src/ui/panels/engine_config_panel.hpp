#pragma once

#include "core/engine/config/engine_config.hpp"
#include "ui/layout/layout.hpp"
#include "ui/panels/config_field.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace velmok::ui::panels {

// What the editor shows of one engine, read in one go before anything is drawn
// so a read that throws never leaves the window half drawn.
struct EngineEditorView {
    std::string name;
    int cylinders = 0;
    double displacementLitres = 0.0;  // unrounded, from bore, stroke and cylinders
    std::array<std::optional<double>, kConfigFieldCount> values{};  // empty: row not shown
    std::string fuelType;
    bool diesel = false;
    std::optional<double> knockFuelRon;
    std::optional<std::string> forcedInductionType;  // "?" when the key is not text
    // The compression ratio row shows what the simulation uses: computed from
    // the applied parts when the definition has them, the entered key otherwise.
    bool compressionRatioFromParts = false;
    std::string compressionRatioProblem;  // why the parts give no ratio; empty when they do
};

// Throws what the definition's required reads throw.
EngineEditorView readEngineEditorView(const core::engine::EngineConfig& config);

// Body of the "Engine Configuration" window: the loaded engine's numeric fields
// and fuel, each change validated and rolled back with its reason when refused.
class EngineConfigPanel {
public:
    explicit EngineConfigPanel(core::engine::EngineConfig& engine) : config(&engine) {}

    core::engine::EngineConfig* config;
    bool simulationRunning = false;  // mirrored by the owner before every render
    bool configValid = true;         // mirrored by the owner's validation status
    std::function<void()> onRunSimulation;
    std::function<void()> onSaveAs;
    std::function<void()> onConfigChanged;
    std::string lastError;  // reason of the last refused edit or preset

    // Draws inside the window the owner has begun; never throws.
    void render();

    // A value typed into a row once editing has ended: applied as typed, and
    // on success reported through onConfigChanged; refused with the loader's
    // words, the engine keeping its value and the row the refused one.
    void commitFieldValue(ConfigField field, double typed);
    // A fuel chosen in the combo.
    void selectFuelPreset(const std::string& presetName);

    // Another engine was loaded: the last refusal was of the one before.
    void forgetRefusal() {
        lastError.clear();
        refused_.reset();
    }

    // The refused value a row shows in place of the engine's, if any.
    std::optional<double> refusedValueShown(ConfigField field) const {
        if (!refused_ || refused_->field != field) return std::nullopt;
        return refused_->typed;
    }

    // Reason the last render could not draw the engine; empty when it could.
    const std::string& renderError() const { return renderError_; }

private:
    void renderBody();
    void renderNoEngine();
    void renderFuel(const EngineEditorView& view);
    void renderForcedInduction(const EngineEditorView& view);
    void renderButtons();
    void renderCompressionRatioFromParts();
    void render_scalar_field_(const char* label, ConfigField field, const char* format,
                              const char* tooltip);
    void callOwner(const std::function<void()>& callback);

    const EngineEditorView* view_ = nullptr;  // valid during one render
    layout::LabelledInput rows_;              // where the rows' labels and inputs go, this render
    std::optional<ConfigField> typingField_;  // the row being typed into
    double typedValue_ = 0.0;
    // The row whose typed value was refused keeps showing it, so a typo is
    // corrected rather than typed again whole; it goes once an edit of its
    // field is accepted or the engine's own value changes.
    struct Refused {
        ConfigField field;
        double typed;
        std::optional<double> kept;  // the engine's value beside it, read at the next render
    };
    std::optional<Refused> refused_;
    std::string renderError_;
};

}  // namespace velmok::ui::panels
