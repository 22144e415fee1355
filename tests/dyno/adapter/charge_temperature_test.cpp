// The charge the cylinder traps follows the air about as real engines do:
// the intake's walls heat cold air more than warm, and fuel evaporating in
// the cylinder cools the charge at any air temperature.
#include "core/engine/config/engine_config.hpp"
#include "dyno/dyno_engine_adapter.hpp"
#include "fixtures/source_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::dyno::DynoEngineAdapter;

using velmok::testing::dataFile;

// Largest full-throttle power (kW) at the given speeds, in dry air at the
// given temperature and pressure.
double peakPower(const std::string& file, double airTemperature_K, double airPressure_Pa,
                 const std::vector<double>& speeds, const std::function<void(EngineConfig&)>& edit = {}) {
    const auto path = dataFile(file);
    EngineConfig e = velmok::core::engine::loadEngineConfigFile(path.string());
    if (edit) edit(e);
    e.ambient_temperature_K = airTemperature_K;
    e.ambient_pressure_Pa = airPressure_Pa;
    e.relative_humidity = 0.0;
    DynoEngineAdapter adapter(e, true, path.parent_path());
    double best = 0.0;
    for (const double rpm : speeds)
        best = std::max(best, adapter.getTorqueAtRPM(rpm, 1.0) * rpm * std::numbers::pi / 30.0 / 1000.0);
    return best;
}

constexpr double kCelsius = 273.15;

// The intake's walls heat cold air more than warm: colder air still gives
// more power, but less than its density alone would give (the gain of a
// charge that followed the air one for one).
TEST(ChargeTemperature, ColdAirGainsLessThanItsDensity) {
    const struct {
        const char* file;
        std::vector<double> speeds;
    } engines[] = {{"examples/honda_k20a.json", {7200.0, 7600.0, 8000.0, 8400.0}}};
    for (const auto& engine : engines) {
        const double warm = peakPower(engine.file, 25.0 + kCelsius, 99000.0, engine.speeds);
        const double cold = peakPower(engine.file, kCelsius, 99000.0, engine.speeds);
        const double densityGain = (25.0 + kCelsius) / kCelsius - 1.0;
        EXPECT_GT(cold, warm) << engine.file;
        EXPECT_LT(cold / warm - 1.0, 0.75 * densityGain) << engine.file;
    }
}

void directInjection(EngineConfig& e) {
    e.set("fuel.injection_type", std::string("direct"));
    e.set("knock.enabled", false);
}

void portInjection(EngineConfig& e) {
    e.set("fuel.injection_type", std::string("port"));
    e.set("knock.enabled", false);
}

// Fuel evaporating in the cylinder cools the charge in cold air as in warm:
// a direct-injected engine gains from colder air as a port-injected one does.
// At 25 C its gain over port injection lies within the 2-8 % measured for
// gasoline direct injection at full load (Zhao, Lai and Harrington, Progress
// in Energy and Combustion Science 25, 1999).
TEST(ChargeTemperature, DirectInjectionCoolsAtAnyAirTemperature) {
    const std::string file = "examples/honda_k20a.json";
    const std::vector<double> speeds{7600.0, 8000.0, 8400.0};
    auto power = [&](double celsius, void (*injection)(EngineConfig&)) {
        return peakPower(file, celsius + kCelsius, 101325.0, speeds, injection);
    };
    double direct = power(10.0, directInjection);
    double port = power(10.0, portInjection);
    for (const double celsius : {0.0, -10.0}) {
        const double d = power(celsius, directInjection);
        const double p = power(celsius, portInjection);
        EXPECT_GE(d / direct - 1.0, 0.5 * (p / port - 1.0)) << celsius << " C";
        direct = d;
        port = p;
    }
    const double gain = power(25.0, directInjection) / power(25.0, portInjection) - 1.0;
    EXPECT_GE(gain, 0.02);
    EXPECT_LE(gain, 0.08);
}

// More latent heat cools a direct-injected charge more, never less.
TEST(ChargeTemperature, LatentHeatCoolsTheDirectInjectedCharge) {
    const std::string file = "examples/e85_fuel_file_inline4.json";
    const std::vector<double> speeds{6800.0, 7200.0, 7600.0};
    double previous = 0.0;
    double first = 0.0;
    for (const double latent : {350000.0, 500000.0, 650000.0, 825000.0}) {
        const double p = peakPower(file, 298.15, 101325.0, speeds, [&](EngineConfig& e) {
            e.set("fuel.injection_type", std::string("direct"));
            e.set("fuel.latent_heat_J_per_kg", latent);
        });
        EXPECT_GE(p, previous) << latent;
        if (first == 0.0) first = p;
        previous = p;
    }
    EXPECT_GT(previous, 1.01 * first);
}

}  // namespace
