/*
 * Pins the numbers and the refusals of the discharge coefficient curves over L/D: the single-peak
 * empirical curve, the interpolated table and the tables chosen by head type. The tests build a
 * model, query calculate and compare with hand-worked values, or check that construction throws.
 * No state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/engine/airpath/discharge_coefficient_model.hpp"

using namespace velmok::core::engine::airpath;

TEST(DischargeCoefficientModelTest, EmpiricalCurveFollowsItsThreeBranches) {
    // With k = 0.62 / 0.65 = 0.9538 the ends of the curve scale with the peak: 0.35 k = 0.334 at
    // zero lift and 0.6 k = 0.572 far out. The peak itself, at L/D 0.15, is the constructor
    // argument unscaled.
    const EmpiricalCdModel m(0.62);
    const double k = 0.62 / 0.65;
    EXPECT_NEAR(m.calculate(0.15), 0.62, 1e-12);
    EXPECT_NEAR(m.calculate(0.0), 0.35 * k, 1e-12);
    EXPECT_NEAR(m.calculate(-0.3), 0.35 * k, 1e-12);
    // Just below 0.05 the rising line reaches 0.6 k ...
    EXPECT_NEAR(m.calculate(0.05 - 1e-12), 0.6 * k, 1e-9);
    // ... while at 0.05 itself the bell branch already holds:
    // 0.6 k + (0.62 - 0.6 k) / e.
    EXPECT_NEAR(m.calculate(0.05), 0.6 * k + (0.62 - 0.6 * k) * std::exp(-1.0), 1e-12);
    // 0.62 k is 0.5914, against 0.5899 at 0.05, which lies equally far from 0.15: the curve is not
    // symmetric about its peak.
    EXPECT_NEAR(m.calculate(0.25), 0.62 * k, 1e-12);
    EXPECT_NEAR(m.calculate(5.0), 0.6 * k, 1e-6);  // falls towards 0.6 k
    EXPECT_NO_THROW(m.clone());
}

TEST(DischargeCoefficientModelTest, EmpiricalPeakIsRangeChecked) {
    // Both limits, 0.3 and 0.8, are themselves accepted. The braces matter: EmpiricalCdModel(bad)
    // as a statement would declare a variable named bad.
    for (double bad : {0.29, 0.81}) EXPECT_THROW(EmpiricalCdModel{bad}, std::invalid_argument);
    for (double good : {0.3, 0.8}) EXPECT_NO_THROW(EmpiricalCdModel{good});
}

TEST(DischargeCoefficientModelTest, TableModelInterpolatesHoldsItsFirstCdAndItsLastFlow) {
    const InterpolatedCdModel m({0.05, 0.1, 0.2}, {0.2, 0.4, 0.9});
    EXPECT_EQ(m.calculate(-1.0), 0.2);
    EXPECT_EQ(m.calculate(0.0), 0.2);
    EXPECT_EQ(m.calculate(0.1), 0.4);
    // Halfway between the points at 0.1 and 0.2: (0.4 + 0.9) / 2.
    EXPECT_NEAR(m.calculate(0.15), 0.65, 1e-12);
    EXPECT_EQ(m.calculate(0.2), 0.9);
    // Past the last point the flow (L/D times Cd) stays at the last point's:
    // 0.2 x 0.9 = 0.18, so 0.06 at L/D 3 and the same flow at 0.4.
    EXPECT_NEAR(m.calculate(3.0), 0.06, 1e-12);
    EXPECT_NEAR(0.4 * m.calculate(0.4), 0.2 * 0.9, 1e-12);
    EXPECT_EQ(m.clone()->calculate(0.15), m.calculate(0.15));
    EXPECT_TRUE(std::isnan(m.calculate(std::nan(""))));  // no read before the table
}

TEST(DischargeCoefficientModelTest, TableModelRejectsBadTablesWithTheirMessages) {
    struct Case {
        std::vector<double> ld, cd;
        const char* message;
    };
    // Each row breaks the rule its message names; the third has a duplicate 0.1, not a descending
    // pair.
    const Case cases[] = {
        {{0.0, 0.1}, {0.3}, "L/D ratios and Cd values must have same size"},
        {{0.1}, {0.3}, "At least 2 data points required for interpolation"},
        {{0.0, 0.1, 0.1}, {0.3, 0.4, 0.5}, "L/D ratios must be sorted in ascending order and unique"},
        {{-0.1, 0.1}, {0.3, 0.4}, "L/D ratios must be non-negative"},
        {{0.0, 0.1}, {0.3, 0.91}, "Cd values must be in range [0.0, 0.9]"},
    };
    for (const auto& c : cases) {
        // EXPECT_THROW would not compare the text, so the exception is caught by hand and
        // ADD_FAILURE covers a table that is accepted.
        try {
            InterpolatedCdModel m(c.ld, c.cd);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(DischargeCoefficientModelTest, BuiltInHeadTablesMatchTheirRows) {
    struct Case {
        HeadType type;
        double at015, at020;
    };
    for (const Case c : {Case{HeadType::economy_2v, 0.40, 0.44}, Case{HeadType::performance_2v, 0.47, 0.52},
                         Case{HeadType::economy_4v, 0.45, 0.50}, Case{HeadType::performance_4v, 0.49, 0.54},
                         Case{HeadType::high_port_4v, 0.54, 0.60}}) {
        const auto m = createCdModelForHeadType(c.type);
        EXPECT_NEAR(m->calculate(0.15), c.at015, 1e-12);
        EXPECT_NEAR(m->calculate(0.20), c.at020, 1e-12);
        EXPECT_EQ(m->calculate(0.0), 0.0);
    }
    // Midway between the 0.54 and 0.60 rows.
    EXPECT_NEAR(createCdModelForHeadType(HeadType::high_port_4v)->calculate(0.175), 0.57, 1e-12);
    try {
        // A head type without a table is expected to fail with the same text as a table of unequal
        // lengths.
        createCdModelForHeadType(static_cast<HeadType>(7));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "L/D ratios and Cd values must have same size");
    }
}
