/*
 * Checks the edits that the configuration panel makes to an engine document. applyConfigField()
 * writes one value and applyFuelPreset() a group of fuel keys; both validate the result and, if it
 * is refused, put the document back and let the exception out. Most tests therefore take a copy of
 * the JSON root before the edit and compare the whole of it afterwards, which also catches stray
 * keys. Some start from a deliberately invalid engine, so that a harmless value fails too and the
 * undo can be watched on its own.
 */
#include "ui/panels/config_field.hpp"

#include "fixtures/thrown_message.hpp"
#include "panel_test_support.hpp"
#include "systems/fuel/fuel_properties.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::testing::thrownMessage;
using velmok::test::exampleEngine;
using namespace velmok::ui::panels;

// A valid engine made invalid behind the editor's back, so that any edit
// fails validation and must be undone.
EngineConfig brokenEngine(EngineConfig engine) {
    engine.set<double>("operating_limits.redline_rpm", 3000.0);  // below the petrol floor
    // Confirms the premise: if this redline ever became valid, the undo tests built on it would no
    // longer provoke a refusal.
    EXPECT_ANY_THROW(engine.validate());
    return engine;
}

TEST(ConfigField, KeysOutsideTheTableFallBackToTheBore) {
    // 99 matches no entry of the table, yet the lookup must still return a usable key.
    EXPECT_STREQ(configFieldKey(static_cast<ConfigField>(99)), "geometry.bore_mm");
    EXPECT_STREQ(configFieldKey(ConfigField::IdleRpm), "operating_limits.idle_rpm");
}

TEST(ConfigField, BoreEditRecomputesTheDeclaredDisplacementToWholeMillilitres) {
    EngineConfig engine = exampleEngine("honda_k20a.json");  // 86 x 86 mm, four cylinders
    applyConfigField(engine, ConfigField::Bore, 87.0);
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.bore_mm"), 87.0);
    // pi/4 * 87^2 * 86 * 4 mm^3 = 2 044 969 mm^3: 2 045 mL, so 2.045 L.
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.displacement_L"), 2.045);
}

TEST(ConfigField, StrokeEditWithoutDeclaredDisplacementWritesOnlyTheStroke) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    engine.remove("geometry.displacement_L");
    // Taken after the removal, so the comparison of whole documents fails if the edit brings the
    // displacement key back.
    nlohmann::json expected = engine.root();
    expected["geometry"]["stroke_mm"] = 90.0;
    applyConfigField(engine, ConfigField::Stroke, 90.0);
    EXPECT_EQ(engine.root(), expected);
}

TEST(ConfigField, RefusedEditLeavesTheDocumentAsItWas) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    const nlohmann::json before = engine.root();

    // Idle above the redline fails validation with validation's own text.
    EngineConfig probe = engine;
    probe.set<double>("operating_limits.idle_rpm", 9000.0);
    const std::string validationText = thrownMessage([&] { probe.validate(); });
    EXPECT_EQ(thrownMessage([&] { applyConfigField(engine, ConfigField::IdleRpm, 9000.0); }),
              validationText);
    EXPECT_EQ(engine.root(), before);

    // A bore that validation refuses also puts the derived displacement back.
    EXPECT_NE(thrownMessage([&] { applyConfigField(engine, ConfigField::Bore, 20.0); }), "<no exception>");
    EXPECT_EQ(engine.root(), before);
}

TEST(ConfigField, KeyCreatedByARefusedEditIsRemovedAgain) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    engine.remove("combustion.ignition_timing_btdc");
    // The key is removed first and the engine broken afterwards, so the snapshot below has neither
    // the timing key nor a valid redline.
    engine = brokenEngine(engine);
    const nlohmann::json before = engine.root();
    // 12 degrees is acceptable in itself, as the valid engine below shows; the refusal comes from
    // the redline alone.
    EXPECT_ANY_THROW(applyConfigField(engine, ConfigField::IgnitionTiming, 12.0));
    EXPECT_EQ(engine.root(), before);
    // Undoing must erase the key, since writing back a null or a default would leave an entry that
    // was not there before.
    EXPECT_EQ(engine.findKey("combustion.ignition_timing_btdc"), nullptr);

    // On a valid engine the same edit creates the key.
    EngineConfig valid = exampleEngine("honda_k20a.json");
    valid.remove("combustion.ignition_timing_btdc");
    applyConfigField(valid, ConfigField::IgnitionTiming, 12.0);
    EXPECT_DOUBLE_EQ(valid.getIgnitionTimingBTDC(), 12.0);
}

TEST(ConfigField, BoostFieldsNeedTheirKeyAndAreRefusedWithTheLoadersWords) {
    EngineConfig natural = exampleEngine("honda_k20a.json");
    // Unlike the ignition timing, a missing boost key is not created: the edit is refused by name,
    // so an engine without a turbo does not gain a partial turbo section.
    EXPECT_EQ(thrownMessage([&] { applyConfigField(natural, ConfigField::WastegateSpring, 10.0); }),
              "forced_induction.turbo.wastegate_spring_psi is not present in this config");

    EngineConfig turbo = exampleEngine("turbo_inline4_ecu.json");
    const nlohmann::json before = turbo.root();
    EXPECT_EQ(thrownMessage([&] { applyConfigField(turbo, ConfigField::MaxPressureRatio, 11.0); }),
              "forced_induction.turbo.max_pressure_ratio must be above 1 and at most 10 (got 11)");
    EXPECT_EQ(thrownMessage([&] { applyConfigField(turbo, ConfigField::IntercoolerEffectiveness, 1.5); }),
              "forced_induction.intercooler.effectiveness must be at least 0 and at most 1 (got 1.5)");
    // Infinity must be refused like any other value above the limit of 10.
    EXPECT_ANY_THROW(applyConfigField(turbo, ConfigField::MaxPressureRatio,
                                      std::numeric_limits<double>::infinity()));
    // One comparison covers the three refusals above, because any of them leaving a trace would
    // show here.
    EXPECT_EQ(turbo.root(), before);

    applyConfigField(turbo, ConfigField::WastegateSpring, 14.5);
    EXPECT_DOUBLE_EQ(turbo.get<double>("forced_induction.turbo.wastegate_spring_psi"), 14.5);
}

TEST(ConfigField, NotANumberIsRefusedForEveryField) {
    // The ignition timing has no rule of its own: a NaN written there would be
    // saved as null and the file would no longer load.
    EngineConfig engine = exampleEngine("turbo_inline4_ecu.json");
    const nlohmann::json before = engine.root();
    // Walking the enumerators by number brings a new field under this check as soon as
    // kConfigFieldCount includes it.
    for (int i = 0; i < kConfigFieldCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_ANY_THROW(applyConfigField(engine, static_cast<ConfigField>(i),
                                          std::numeric_limits<double>::quiet_NaN()));
    }
    // A NaN left behind would fail this too, since NaN does not compare equal to anything.
    EXPECT_EQ(engine.root(), before);
}

TEST(FuelPreset, WritesEveryKeyThatDescribesTheFuel) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    // Removed so that the preset has to create the knock key and cannot merely overwrite it.
    engine.remove("knock.fuel_ron");
    applyFuelPreset(engine, "e85");
    const auto e85 = velmok::systems::fuel::FuelProperties::e85();
    // A fuel without a RON figure falls back to its AKI, and the same number is expected under
    // both the fuel and the knock key.
    const double ron = e85.octane_ron.value_or(e85.octane_aki);
    EXPECT_EQ(engine.getFuelType(), "e85");
    EXPECT_DOUBLE_EQ(engine.get<double>("fuel.density_kg_per_L"), e85.density_kg_per_L);
    EXPECT_DOUBLE_EQ(engine.get<double>("fuel.stoichiometric_ratio"), e85.stoich_afr);
    EXPECT_DOUBLE_EQ(engine.get<double>("fuel.lower_heating_value_J_per_kg"),
                     e85.lower_heating_value_J_per_kg);
    EXPECT_DOUBLE_EQ(engine.get<double>("fuel.octane_aki"), e85.octane_aki);
    EXPECT_DOUBLE_EQ(engine.get<double>("fuel.octane_ron"), ron);
    EXPECT_DOUBLE_EQ(engine.get<double>("knock.fuel_ron"), ron);
    EXPECT_DOUBLE_EQ(engine.getKnockFuelRON(), ron);
}

TEST(FuelPreset, RefusedPresetRestoresEveryKeyItTouched) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    engine.remove("knock.fuel_ron");
    // With two keys missing and others present, the undo has to do both of its jobs: erase what
    // the preset created and restore what it overwrote.
    engine.remove("fuel.octane_ron");
    engine = brokenEngine(engine);
    const nlohmann::json before = engine.root();
    EXPECT_ANY_THROW(applyFuelPreset(engine, "e85"));
    EXPECT_EQ(engine.root(), before);
    EXPECT_EQ(engine.findKey("knock.fuel_ron"), nullptr);
}

TEST(FuelPreset, DieselAndUnknownNamesAreRefusedUntouched) {
    EngineConfig diesel = exampleEngine("na_diesel_inline4.json");
    const nlohmann::json dieselBefore = diesel.root();
    // The refusal depends on the engine being a diesel, and the document must come through
    // unchanged.
    EXPECT_EQ(thrownMessage([&] { applyFuelPreset(diesel, "gasoline93"); }),
              "a diesel config cannot be switched to a spark-ignition fuel");
    EXPECT_EQ(diesel.root(), dieselBefore);

    EngineConfig petrol = exampleEngine("honda_k20a.json");
    EXPECT_EQ(thrownMessage([&] { applyFuelPreset(petrol, "avgas"); }), "unknown fuel preset 'avgas'");
    // Pins the number of presets on offer, so adding or dropping one means updating this line.
    EXPECT_EQ(fuelPresetNames().size(), 5u);
}

}  // namespace
