/*
 * Exercises the power drawn by engine-driven accessories, from settings to watts. The first tests
 * fill a config by hand, build a model from it and compare single loads and their total with
 * worked figures. Later ones read back the clamped settings, look up tabulated curves and build
 * the config from JSON, where a master switch decides whether the other keys count.
 */
#include "core/engine/mechanical/accessory_load_model.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/engine/mechanical/build_accessory_config.hpp"
#include "utils/config/config.hpp"

namespace mech = velmok::core::engine::mechanical;

TEST(AccessoryLoadModel, DefaultsAt3000RpmMatchHandFigures) {
    mech::AccessoryConfig cfg;
    cfg.enabled = true;
    const mech::AccessoryLoadModel model(cfg);
    // A speed term of 375 W, a base of 300 W and an electrical load of 500 / 0.6 = 833.33 W make
    // 1508.33 W.
    EXPECT_NEAR(model.alternatorPower(3000), 2.5 * 3000 * 0.05 + 300 + 500 / 0.6, 1e-9);
    EXPECT_NEAR(model.waterPumpPower(3000), 5.4, 1e-9);
    EXPECT_DOUBLE_EQ(model.powerSteeringPower(3000), 300.0);
    EXPECT_DOUBLE_EQ(model.acCompressorPower(3000), 0.0);
    EXPECT_DOUBLE_EQ(model.coolingFanPower(3000), 0.0);
    // The sum is 1508.333 + 5.4 + 300, with nothing from the compressor or the fan.
    EXPECT_NEAR(model.totalPower(3000), 1813.733333, 1e-5);
}

TEST(AccessoryLoadModel, OptionalAccessoriesAndTypeWords) {
    mech::AccessoryConfig cfg;
    cfg.acEnabled = true;
    cfg.coolingFanType = "mechanical";
    cfg.powerSteering.type = "electric";
    cfg.powerSteering.rpmCoefficient = 0.1;
    mech::AccessoryLoadModel model(cfg);
    // Compressor at its reference shaft speed: 3000 rpm shaft = 2000 rpm engine x 1.5.
    EXPECT_NEAR(model.acCompressorPower(2000), 3000.0, 1e-9);
    // The mechanical fan follows the cube of engine speed: 1e-11 * 6.4e10 = 0.64 W.
    EXPECT_NEAR(model.coolingFanPower(4000), 1e-11 * 4000.0 * 4000 * 4000, 1e-9);
    EXPECT_DOUBLE_EQ(model.powerSteeringPower(5000), 300.0);  // electric: no speed term

    cfg.powerSteering.type = "Electric";  // case-sensitive: counts as hydraulic
    // The hydraulic type adds the speed term: 300 + 0.1 * 5000 = 800 W.
    EXPECT_DOUBLE_EQ(mech::AccessoryLoadModel(cfg).powerSteeringPower(5000), 800.0);
    cfg.powerSteering.type = "none";
    EXPECT_DOUBLE_EQ(mech::AccessoryLoadModel(cfg).powerSteeringPower(5000), 0.0);
}

TEST(AccessoryLoadModel, CleanUpClampsBadSettings) {
    mech::AccessoryConfig cfg;
    // The electrical load is divided by the efficiency, so zero is raised to 0.01 to keep the
    // power finite.
    cfg.alternatorEfficiency = 0.0;
    cfg.alternatorBasePower = -50.0;
    cfg.acReferenceRpm = 0.0;
    mech::AccessoryLoadModel model(cfg);
    EXPECT_DOUBLE_EQ(model.config().alternatorEfficiency, 0.01);
    EXPECT_DOUBLE_EQ(model.config().alternatorBasePower, 0.0);
    EXPECT_DOUBLE_EQ(model.config().acReferenceRpm, 1.0);
    // At standstill the speed term vanishes and the base was clamped to 0, so just the load
    // remains: 500 / 0.01 = 50000 W.
    EXPECT_NEAR(model.alternatorPower(0.0), 500 / 0.01, 1e-9);
}

TEST(AccessoryLoadModel, CurveLookupIsLinearAndClampedAfterSorting) {
    // The points are deliberately in falling order of speed; the model has to sort them before it
    // can interpolate.
    const std::vector<mech::PowerCurvePoint> oneStep{{3000, 300}, {1000, 100}};
    mech::AccessoryConfig cfg;
    cfg.waterPumpCurve = oneStep;
    mech::AccessoryLoadModel model(cfg);
    // Halfway between the points: 100 + (2000 - 1000) / (3000 - 1000) * 200 = 200 W. Outside the
    // range the nearest end value holds.
    EXPECT_DOUBLE_EQ(model.waterPumpPower(2000), 200.0);
    EXPECT_DOUBLE_EQ(model.waterPumpPower(500), 100.0);
    EXPECT_DOUBLE_EQ(model.waterPumpPower(6000), 300.0);
    // One point cannot define a line, so -1 is returned as a marker. The negative curve below is
    // raised to 0, which keeps its result distinct from that marker.
    EXPECT_DOUBLE_EQ(mech::AccessoryLoadModel::interpolateCurve({{1000, 100}}, 2000), -1.0);
    EXPECT_DOUBLE_EQ(mech::AccessoryLoadModel::interpolateCurve({{1000, -5}, {2000, -5}}, 1500), 0.0);
}

TEST(BuildAccessoryConfig, KeysAreReadOnlyWhenAccessoriesAreEnabled) {
    using velmok::utils::config::Config;
    // The enabled key is absent, so the 900 W given here is ignored and the default of 300 W
    // stays.
    const auto off = velmok::core::engine::thermodynamics::buildAccessoryConfig(Config(nlohmann::json::parse(
        R"({"mechanical": {"accessories": {"alternator": {"base_power_W": 900}}}})")));
    EXPECT_FALSE(off.enabled);
    EXPECT_DOUBLE_EQ(off.alternatorBasePower, 300.0);

    const auto on = velmok::core::engine::thermodynamics::buildAccessoryConfig(Config(nlohmann::json::parse(
        R"({"mechanical": {"accessories": {"enabled": true, "alternator": {"base_power_W": 900},
            "power_steering": {"type": "none"}, "ac_compressor": {"enabled": true, "power_W": 2500},
            "cooling_fan": {"type": "mechanical", "coefficient": 2e-11}}}})")));
    EXPECT_TRUE(on.enabled);
    EXPECT_DOUBLE_EQ(on.alternatorBasePower, 900.0);
    EXPECT_EQ(on.powerSteering.type, "none");
    EXPECT_TRUE(on.acEnabled);
    EXPECT_DOUBLE_EQ(on.acPower, 2500.0);
    EXPECT_EQ(on.coolingFanType, "mechanical");
    EXPECT_DOUBLE_EQ(on.coolingFanCoefficient, 2e-11);
}
