/*
 * Checks how the ecu section of an engine document becomes a configuration: which blocks appear,
 * which defaults fill the gaps and which input is refused. A parse returns an empty result when
 * there is no section, a filled one when there is, and throws when a value or table breaks a rule.
 * Optional blocks stay empty unless the document names them. Maps inside the result are queried
 * directly, so the tests cover both the reading of tables and their lookup.
 */
#include "core/engine/ecu/ecu_config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using velmok::core::engine::ecu::ECUConfig;
using velmok::core::engine::ecu::parseECUConfig;
using json = nlohmann::json;

namespace {

json withEcu(const json& ecu) { return json{{"ecu", ecu}}; }

// Catches every standard exception, so an unexpected error shows up as a text mismatch instead of
// ending the test. The JSON literals are parsed by the callers before this runs, so a malformed
// literal is not mistaken for a refusal.
std::string failure(const json& root) {
    try {
        parseECUConfig(root);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "accepted";
}

// A valid table for cases that need a timing map only as a companion; its dumped text is spliced
// into larger JSON strings.
const json kMap2D = json::parse(
    R"({"rpm_axis": [1000, 6000], "map_axis_kPa": [30, 100], "values": [[10, 20], [30, 40]]})");

TEST(ECUSection, AbsentOrNonObject) {
    EXPECT_FALSE(parseECUConfig(json::object()));
    EXPECT_FALSE(parseECUConfig(json::array()));
    // A section that is present but not an object still counts as present: it yields a
    // configuration made of defaults, unlike a missing section.
    const auto d = parseECUConfig(withEcu(5));
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->ve_1d_blend, 0.5);
    // The flag tells a value written in the document from the default, which the number alone
    // cannot do.
    EXPECT_FALSE(d->ve_1d_blend_set);
    EXPECT_DOUBLE_EQ(d->phi_peak, 0.95);
    EXPECT_FALSE(d->cam || d->ignition || d->fuel || d->boost || d->rev_limiter);
}

TEST(ECUSection, FullSectionIsRead) {
    const json root = withEcu(json::parse(R"({
        "ve_1d_blend": 0.85, "phi_peak": 1.0,
        "cam": {"vtec": {"type": "intake_only", "engage_rpm": 5500, "disengage_rpm": 5200},
                "vvt_intake_advance": {"rpm_axis": [1000, 7000], "load_axis": [0, 1],
                                        "values": [[0, 10], [20, 40]]}},
        "ignition": {"timing_map": {"rpm_axis": [1000, 6000], "map_axis_kPa": [30, 100],
                                     "values": [[10, 20], [30, 40]]},
                     "knock_retard": {"max_iterations_per_point": 3.9},
                     "boost_retard": {"map_axis_kPa": [100, 200], "retard_deg": [0, 6]},
                     "cylinder_trim_deg": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]},
        "fuel": {"lambda_map": {"rpm_axis": [1000, 6000], "map_axis_kPa": [30, 100],
                                "values": [[1, 1], [0.9, 0.85]]},
                 "wot_lambda": {"rpm_axis": [1000, 7000], "lambda": [0.9, 0.85]}},
        "boost": {"target_map": {"rpm_axis": [2000, 6000], "boost_kPa": [150, 200]}},
        "rev_limiter": {"hard_cut_rpm": 7200}})"));
    const auto e = parseECUConfig(root);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->ve_1d_blend_set);
    // 0.85 is the upper limit itself and is accepted; 0.86 is refused further down.
    EXPECT_DOUBLE_EQ(e->ve_1d_blend, 0.85);
    ASSERT_TRUE(e->cam && e->cam->vtec && e->cam->vvt_intake_advance);
    EXPECT_EQ(e->cam->vtec->type, "intake_only");
    // 4000 rpm is halfway between 1000 and 7000 and 0.5 halfway along the load axis: the rows give
    // 5 and 30, and their mean is 17.5.
    EXPECT_DOUBLE_EQ(e->cam->vvt_intake_advance->lookup(4000, 0.5), 17.5);
    ASSERT_TRUE(e->ignition && e->ignition->knock_retard && e->ignition->boost_retard);
    EXPECT_DOUBLE_EQ(e->ignition->timing_map.lookup(3500, 65), 25);
    // A fractional count is cut down, not rounded: 3.9 becomes 3.
    EXPECT_EQ(e->ignition->knock_retard->max_iterations_per_point, 3);
    EXPECT_DOUBLE_EQ(e->ignition->knock_retard->retard_per_event_deg, 2);
    // The list holds 14 entries, more than are checked here; a long list is accepted and the
    // twelfth value lands at index 11.
    EXPECT_DOUBLE_EQ(e->ignition->cylinder_trim_deg[11], 12);
    EXPECT_DOUBLE_EQ(e->ignition->boost_retard->lookup(150), 3);
    ASSERT_TRUE(e->fuel && e->fuel->wot_lambda);
    EXPECT_FALSE(e->fuel->lambda_map_hi_cam);
    ASSERT_TRUE(e->boost);
    // The document gives only the target map for boost, so this limit and the cut, resume and gain
    // below it are filled in by the parser.
    EXPECT_DOUBLE_EQ(e->boost->max_boost_kPa, 200);
    EXPECT_DOUBLE_EQ(e->boost->overboost_cut_kPa, 220);
    EXPECT_DOUBLE_EQ(e->boost->overboost_resume_kPa, 200);
    EXPECT_DOUBLE_EQ(e->boost->kP, 0.005);
    EXPECT_TRUE(e->boost->open_loop_duty.empty());
    ASSERT_TRUE(e->rev_limiter);
    EXPECT_DOUBLE_EQ(e->rev_limiter->hysteresis_rpm, 200);

    const ECUConfig copy = *e;  // maps are values: the copy answers alike
    EXPECT_DOUBLE_EQ(copy.ignition->timing_map.lookup(3500, 65), 25);
}

// A block given as some other kind, such as true or 1, is treated as present but empty. So cam
// exists without vtec, the rev limiter gets its default cut of 9000, and "vtec": true gives the
// default pair 5800 and 5400.
TEST(ECUSection, BlocksGivenAsOtherKindsKeepDefaults) {
    const auto e = parseECUConfig(withEcu(json::parse(
        R"({"cam": true, "rev_limiter": 1, "ignition": {"timing_map": )" + kMap2D.dump() +
        R"(, "knock_retard": {}, "cylinder_trim_deg": [1, 2, 3]}})")));
    ASSERT_TRUE(e && e->cam && e->rev_limiter && e->ignition);
    EXPECT_FALSE(e->cam->vtec);
    EXPECT_DOUBLE_EQ(e->rev_limiter->hard_cut_rpm, 9000);
    EXPECT_EQ(e->ignition->knock_retard->max_iterations_per_point, 5);
    EXPECT_DOUBLE_EQ(e->ignition->knock_retard->max_retard_deg, 10);
    EXPECT_DOUBLE_EQ(e->ignition->cylinder_trim_deg[2], 3);
    // Cylinders beyond the end of a short trim list get zero.
    EXPECT_DOUBLE_EQ(e->ignition->cylinder_trim_deg[3], 0);
    const auto v = parseECUConfig(withEcu(json::parse(R"({"cam": {"vtec": true}})")));
    ASSERT_TRUE(v && v->cam && v->cam->vtec);
    EXPECT_EQ(v->cam->vtec->type, "intake_and_exhaust");
    EXPECT_DOUBLE_EQ(v->cam->vtec->engage_rpm, 5800);
    EXPECT_DOUBLE_EQ(v->cam->vtec->disengage_rpm, 5400);
}

TEST(ECUSection, RefusalsCarryTheirMessages) {
    const std::string map = kMap2D.dump();
    struct Case {
        const char* ecu;
        std::string message;
    };
    // Limits that relate two fields are checked after defaults are filled in, so setting one field
    // can clash with the other's default: engage_rpm 5000 falls below the default release of 5400,
    // and a hard cut of 150 lies under the default hysteresis of 200. The comparison is strict, so
    // a resume pressure equal to the 220 cut is refused. An ignition block that is a plain number
    // counts as empty and fails for its missing timing map.
    const Case cases[] = {
        {R"({"ve_1d_blend": 0.86})", "ecu.ve_1d_blend must be at least 0 and at most 0.85 (got 0.86)"},
        {R"({"ve_1d_blend": -0.1})", "ecu.ve_1d_blend must be at least 0 and at most 0.85 (got -0.1)"},
        {R"({"phi_peak": 1.2})", "ecu.phi_peak must be at least 0.85 and at most 1.05 (got 1.2)"},
        {R"({"cam": {"vtec": {"engage_rpm": 5000}}})", "ecu.cam.vtec.disengage_rpm must be below ecu.cam.vtec.engage_rpm, 5000 (got 5400)"},
        {R"({"ignition": {"knock_retard": {}}})", "ecu.ignition.timing_map: missing: an ecu.ignition section needs it"},
        {R"({"ignition": 3})", "ecu.ignition.timing_map: missing: an ecu.ignition section needs it"},
        {R"({"fuel": {}})", "ecu.fuel.lambda_map: missing: an ecu.fuel section needs it"},
        {R"({"boost": {"max_boost_kPa": 150}})", "ecu.boost.target_map: missing: an ecu.boost section needs it"},
        {R"({"boost": {"target_map": {"rpm_axis": [1, 2], "boost_kPa": [100, 120]},
             "overboost_resume_kPa": 220}})",
         "ecu.boost.overboost_resume_kPa must be below ecu.boost.overboost_cut_kPa, 220 (got 220)"},
        {R"({"rev_limiter": {"hard_cut_rpm": 150}})",
         "ecu.rev_limiter.hysteresis_rpm must be below ecu.rev_limiter.hard_cut_rpm, 150 (got 200)"},
        {R"({"fuel": {"lambda_map": {"rpm_axis": [1000, 2000, 3000], "map_axis_kPa": [30, 100],
             "values": [[1, 1], [1, 1]]}}})",
         "ecu.fuel.lambda_map.values: needs one row per rpm_axis point, 3 (got 2)"},
        {R"({"fuel": {"lambda_map": {"rpm_axis": [1000, 2000], "values": [[1, 1], [1, 1]]}}})",
         "ecu.fuel.lambda_map.map_axis_kPa: missing: the table needs it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(withEcu(json::parse(c.ecu))), c.message) << c.ecu;
    }
    // Huge iteration counts are refused instead of overflowing the integer.
    const json huge = withEcu(json::parse(
        R"({"ignition": {"knock_retard": {"max_iterations_per_point": 1e30}, "timing_map": )" + map +
        "}}"));
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text; whatever follows it is left open.
    EXPECT_EQ(failure(huge).rfind("ecu.ignition.knock_retard.max_iterations_per_point: must be a "
                                  "whole number",
                                  0),
              0u)
        << failure(huge);
    // A NaN held in memory fails the range checks instead of slipping through them.
    EXPECT_EQ(failure(withEcu(json{{"phi_peak", std::nan("")}})),
              "ecu.phi_peak must be at least 0.85 and at most 1.05 (got nan)");
    // Wrong JSON kinds are refused at their place.
    const Case wrongKinds[] = {
        {R"({"phi_peak": "1.0"})", "ecu.phi_peak: must be a number, but is string"},
        {R"({"boost": {"target_map": {"rpm_axis": [1, true], "boost_kPa": [1, 2]}}})",
         "ecu.boost.target_map.rpm_axis[1]: must be a number, but is boolean"},
        {R"({"cam": {"vvt_intake_advance": [1, 2]}})", "ecu.cam.vvt_intake_advance: must be an object, but is array"},
    };
    // Numbers and tables get no fallback to defaults, unlike the blocks above: a wrong kind is
    // refused with its full path, down to the array index.
    for (const auto& c : wrongKinds) EXPECT_EQ(failure(withEcu(json::parse(c.ecu))), c.message) << c.ecu;
}

}  // namespace
