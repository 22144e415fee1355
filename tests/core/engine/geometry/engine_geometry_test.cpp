/*
 * Checks crank-slider volumes and ideal-gas state functions against figures worked out by hand.
 * The volume test chains its calls: the swept volume and a chosen compression ratio give the
 * clearance volume, which then goes into the cylinder volume at several crank angles. The gas test
 * feeds an isentropic pressure into the isentropic temperature and builds a state from both, so an
 * error in one relation shows up as a change of mass. A table of refused inputs then fixes the
 * exact text of the exceptions.
 */
#include "core/engine/geometry/engine_geometry.hpp"
#include "core/engine/geometry/gas_properties.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

using velmok::core::engine::thermodynamics::EngineGeometry;
using velmok::core::engine::thermodynamics::GasProperties;
using velmok::utils::units::Angle;
using velmok::utils::units::Length;
using velmok::utils::units::Pressure;
using velmok::utils::units::Temperature;
using velmok::utils::units::Volume;

constexpr double kPi = std::numbers::pi;
// Comparisons with NaN are false, so a guard written as x <= 0 would let it through. The refusal
// table therefore passes NaN as well as zero and negative values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EngineGeometry, SweptVolumeByHand) {
    // pi/4 * 0.086^3 = 0.7853982 * 6.36056e-4 m^3.
    EXPECT_NEAR(EngineGeometry::calculateSweptVolume(Length(0.086), Length(0.086)).value(), 4.99557e-4, 1e-9);
    // 4 x 99 mm x 92 mm: 0.099^2 * 0.092 = 9.01692e-4, times pi/4 = 7.08187e-4 m^3 each.
    EXPECT_NEAR(4 * EngineGeometry::calculateSweptVolume(Length(0.099), Length(0.092)).value(), 2.83275e-3, 1e-8);
}

// Angles are in radians, with 0 at top dead centre and pi at bottom dead centre.
TEST(EngineGeometry, CylinderVolumeOverTheStroke) {
    const Length bore(0.086), stroke(0.086), rod(0.143);
    const double vs = EngineGeometry::calculateSweptVolume(bore, stroke).value();
    // The ratio is (vc + vs) / vc, so vc = vs / (ratio - 1). Here that is 4.99557e-4 / 10 =
    // 4.99557e-5 m^3.
    const double vc = vs / (11.0 - 1.0);  // compression ratio 11
    auto v = [&](double theta) {
        return EngineGeometry::calculateCylinderVolume(Angle(theta), Volume(vc), bore, stroke, rod).value();
    };
    // The piston has not moved at 0, so only the clearance volume is left. The tolerance of 1e-15
    // m^3 is tiny beside 5e-5 m^3 and leaves room for rounding alone.
    EXPECT_NEAR(v(0.0), vc, 1e-15);
    EXPECT_NEAR(v(kPi), vc + vs, 1e-15);
    EXPECT_NEAR(v(kPi) / v(0.0), 11.0, 1e-12);
    // At 90 degrees the piston has travelled a + l - sqrt(l^2 - a^2) = 0.0496182 m (sqrt(0.0186) = 0.1363818),
    // past half the stroke because the rod is inclined.
    const double area = kPi / 4.0 * 0.086 * 0.086;
    // The hand figure is rounded to seven decimals, so the tolerance allows 1e-7 m of piston
    // travel, turned into a volume by the bore area.
    EXPECT_NEAR(v(kPi / 2.0), vc + area * 0.0496182, area * 1e-7);
    EXPECT_GT(v(kPi / 2.0), vc + vs / 2.0);
    // The volume is symmetric about top dead centre. The next check moves -0.7 on by two
    // revolutions, one four-stroke cycle, and must find the same volume.
    EXPECT_NEAR(v(0.7), v(-0.7), 1e-15);
    EXPECT_NEAR(v(0.7), v(4.0 * kPi - 0.7), 1e-15);
    // A very long rod tends to the pure harmonic motion a (1 - cos theta).
    const double longRod =
        EngineGeometry::calculateCylinderVolume(Angle(1.0), Volume(0.0), bore, stroke, Length(1000.0)).value();
    // With no clearance volume only the displaced volume remains. The rod still adds about a^2
    // sin^2(theta) / (2 l) = 0.001849 * 0.708 / 2000 = 6.5e-7 m of travel, which is inside the
    // 1e-6 m allowed.
    EXPECT_NEAR(longRod, area * 0.043 * (1.0 - std::cos(1.0)), area * 1e-6);
}

TEST(GasProperties, StateAndIsentropicRelationsByHand) {
    const GasProperties s =
        GasProperties::createFromPTV(Pressure(101325.0), Temperature(300.0), Volume(1e-3), 287.05);
    // Density is p / (R T) = 101325 / (287.05 * 300), and the mass is that density times 1e-3 m^3.
    EXPECT_NEAR(s.density, 1.17662, 1e-5);
    EXPECT_NEAR(s.mass, 1.17662e-3, 1e-8);
    // Exact comparison is intended: the three inputs must come back unchanged.
    EXPECT_EQ(s.pressure, 101325.0);
    EXPECT_EQ(s.temperature, 300.0);
    EXPECT_EQ(s.volume, 1e-3);

    // A pressure ratio of 1 raised to a power is exactly 1, so the temperature must return without
    // rounding.
    EXPECT_EQ(GasProperties::isentropicTemperature(Temperature(300), Pressure(1e5), Pressure(1e5), 1.4).value(), 300.0);
    // Air from 300 K through a pressure ratio of 10: 300 * 10^(0.4/1.4) = 579.21 K.
    EXPECT_NEAR(GasProperties::isentropicTemperature(Temperature(300), Pressure(1e5), Pressure(1e6), 1.4).value(),
                579.209, 1e-3);
    // Compression ratio 10: pressure ratio 10^1.4 = 25.118864.
    const double p2 = GasProperties::isentropicPressure(Pressure(1e5), Volume(1e-3), Volume(1e-4), 1.4).value();
    EXPECT_NEAR(p2, 2.5118864e6, 1.0);
    // Both relations together keep T V^(gamma-1) constant: 300 * 10^0.4 = 753.57 K,
    // and the ideal-gas mass does not change.
    const double t2 = GasProperties::isentropicTemperature(Temperature(300), Pressure(1e5), Pressure(p2), 1.4).value();
    // The computed p2 goes in rather than the rounded figure: (10^1.4)^(0.4/1.4) = 10^0.4 =
    // 2.511886, times 300 K.
    EXPECT_NEAR(t2, 753.566, 1e-3);
    const GasProperties before = GasProperties::createFromPTV(Pressure(1e5), Temperature(300), Volume(1e-3), 287.05);
    const GasProperties after = GasProperties::createFromPTV(Pressure(p2), Temperature(t2), Volume(1e-4), 287.05);
    // Mass goes with p V / T, so the ratio is 25.118864 * 0.1 / 2.5118864 = 1.
    EXPECT_NEAR(after.mass / before.mass, 1.0, 1e-12);
}

TEST(GeometryAndGasFailures, MessagesOfRefusedInputs) {
    // Pairs a call that must throw with its full message, so a change of wording or number format
    // fails the test.
    struct Case {
        std::function<void()> op;
        std::string message;
    };
    const Length d(0.086);
    const Pressure p(1e5);
    const Temperature t(300);
    const Volume v(1e-3);
    // The lambdas hold references to d, p, t and v, which must outlive the table. Numbers in the
    // messages carry six significant digits, so -0.0123456789 appears as -0.0123457. A rod of
    // 0.043 m equals half the stroke of 0.086 m and is refused, because the limit is strict.
    const Case cases[] = {
        {[&] { EngineGeometry::calculateSweptVolume(Length(0), d); }, "calculateSweptVolume: bore must be positive, got 0 m"},
        {[&] { EngineGeometry::calculateSweptVolume(d, Length(-0.0123456789)); }, "calculateSweptVolume: stroke must be positive, got -0.0123457 m"},
        {[&] { EngineGeometry::calculateSweptVolume(Length(kNaN), d); }, "calculateSweptVolume: bore must be positive, got nan m"},
        {[&] { EngineGeometry::calculateSweptVolume(d, Length(kInf)); }, "calculateSweptVolume: stroke must be positive, got inf m"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(0), v, Length(0), d, Length(0.14)); }, "calculateCylinderVolume: bore must be positive"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(0), v, d, Length(kNaN), Length(0.14)); }, "calculateCylinderVolume: stroke must be positive"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(0), Volume(-1e-9), d, d, Length(0.14)); }, "calculateCylinderVolume: clearanceVolume must be non-negative"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(0), v, d, d, Length(0.043)); }, "calculateCylinderVolume: rodLength (0.043 m) must be > stroke/2 (0.043 m)"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(0), v, d, d, Length(kNaN)); }, "calculateCylinderVolume: rodLength (nan m) must be > stroke/2 (0.043 m)"},
        {[&] { EngineGeometry::calculateCylinderVolume(Angle(kNaN), v, d, d, Length(0.14)); }, "calculateCylinderVolume: crankAngle must be finite, got nan rad"},
        {[&] { GasProperties::createFromPTV(Pressure(0), t, v, 287.05); }, "createFromPTV: pressure must be positive"},
        {[&] { GasProperties::createFromPTV(p, Temperature(-1), v, 287.05); }, "createFromPTV: temperature must be positive"},
        {[&] { GasProperties::createFromPTV(p, t, Volume(0), 287.05); }, "createFromPTV: volume must be positive"},
        {[&] { GasProperties::createFromPTV(p, t, v, kNaN); }, "createFromPTV: R must be positive"},
        {[&] { GasProperties::isentropicTemperature(Temperature(0), p, p, 1.4); }, "isentropicTemperature: T1 must be positive"},
        {[&] { GasProperties::isentropicTemperature(t, Pressure(0), p, 1.4); }, "isentropicTemperature: P1 must be positive"},
        {[&] { GasProperties::isentropicTemperature(t, p, Pressure(-5), 1.4); }, "isentropicTemperature: P2 must be positive"},
        {[&] { GasProperties::isentropicTemperature(t, p, p, 1.0); }, "isentropicTemperature: gamma must be > 1.0, got 1"},
        {[&] { GasProperties::isentropicPressure(Pressure(0), v, v, 1.4); }, "isentropicPressure: P1 must be positive"},
        {[&] { GasProperties::isentropicPressure(p, Volume(0), v, 1.4); }, "isentropicPressure: V1 must be positive"},
        {[&] { GasProperties::isentropicPressure(p, v, Volume(0), 1.4); }, "isentropicPressure: V2 must be positive"},
        {[&] { GasProperties::isentropicPressure(p, v, v, kNaN); }, "isentropicPressure: gamma must be > 1.0, got nan"},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            // Records a failure without leaving the loop, so the remaining cases still run. The
            // message names the case that did not throw.
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The boundaries themselves: zero clearance volume is allowed.
    EXPECT_NO_THROW(EngineGeometry::calculateCylinderVolume(Angle(0), Volume(0), d, d, Length(0.0431)));
}

}  // namespace
