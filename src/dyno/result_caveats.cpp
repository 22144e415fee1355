/*
 * Words the warnings that accompany a dyno result, drawn from two sources: the engine definition
 * alone, and records gathered point by point while a run is calculated. During the run the note,
 * miss and record methods file a queried speed as one where a condition held or did not hold,
 * along with the largest value met. Afterwards the text functions have speedSpans cut those two
 * lists into stretches and speedSpansText put them into words. The misses matter as much as the
 * hits, because without them distant speeds join into one stretch. A span that never noted a speed
 * yields no sentence.
 */
#include "dyno/result_caveats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "utils/text/number_text.hpp"

namespace velmok::dyno {

using utils::streamText;

std::vector<std::string> resultCaveats(bool diesel) {
    if (diesel) {
        return {core::engine::kDieselIndicativeCaveat};
    }
    return {};
}

namespace {

std::string rpmText(double rpm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", rpm);
    return buf;
}

// Treats a key that is absent and one holding something other than a number alike, as no value.
// Callers then apply their own default through value_or, so a drive ratio written as a string
// counts as not given.
std::optional<double> numberAt(const core::engine::EngineConfig& engine, const char* key) {
    const auto* v = engine.findKey(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Fastest a blower's rotors turn in service (rpm): lobes and screws of about
// 10 cm reach some 100 m/s at their tips at 20,000 rpm, where leakage and heat
// end real blowers; an impeller of about 10 cm reaches some 420 m/s at 80,000
// rpm, near what aluminium wheels bear.
constexpr double kFastestLobeBlower_rpm = 20000.0;
constexpr double kFastestImpeller_rpm = 80000.0;
// Slowest useful speeds at the redline: below these the lobes' leakage or the
// impeller's weak compression leave next to no boost.
constexpr double kSlowestLobeBlower_rpm = 2000.0;
constexpr double kSlowestImpeller_rpm = 10000.0;

// The cells of an ECU table outside the span a run holds its output to, by
// the speeds of their rows: "ecu.fuel.lambda_map asks for lambda 0.50 to 0.60
// from 1000 to 3000 rpm; a run holds lambda within 0.7 to 1.3 there".
void heldTableWarning(const core::engine::EngineConfig& engine, const char* key, const char* quantity, double lo,
                      double hi, std::vector<std::string>& out) {
    // A missing table, one that is not an object, or an axis and values of different length ends
    // the check without a warning; the checks below rely on row i belonging to axis entry i.
    const auto* table = engine.findKey(key);
    if (table == nullptr || !table->is_object()) return;
    const auto axis = table->find("rpm_axis");
    auto values = table->find("values");
    // Tables may keep their cells under "values" or "lambda"; "values" wins when both are there.
    if (values == table->end()) values = table->find("lambda");
    if (axis == table->end() || values == table->end() || !axis->is_array() || !values->is_array() ||
        axis->size() != values->size()) {
        return;
    }
    std::vector<double> held, notHeld;
    // Starting at plus and minus infinity lets the first cell outside the limits set both ends.
    // They are finite by the time they are printed, since a speed enters `held` only after such a
    // cell was seen.
    double least = std::numeric_limits<double>::infinity();
    double most = -least;
    for (std::size_t i = 0; i < axis->size(); ++i) {
        const auto& row = (*values)[i];
        bool outside = false;
        // A row that is a bare number is wrapped into a one-cell array, so a table with one value
        // per speed takes the same path as a map with a row of cells per speed.
        for (const auto& cell : row.is_array() ? row : nlohmann::json::array({row})) {
            if (!cell.is_number()) continue;
            const double v = cell.get<double>();
            if (v < lo || v > hi) {
                outside = true;
                least = std::min(least, v);
                most = std::max(most, v);
            }
        }
        // One cell outside the limits puts the whole row's speed among the held ones. Rows wholly
        // inside go to `notHeld`, which lets speedSpans part the stretches on either side of them.
        if (!(*axis)[i].is_number()) continue;
        (outside ? held : notHeld).push_back((*axis)[i].get<double>());
    }
    if (held.empty()) return;
    char span[96];
    // With a single offending value, or several equal ones, "0.60" is printed rather than "0.60 to
    // 0.60".
    if (least == most) {
        std::snprintf(span, sizeof span, "%.2f", least);
    } else {
        std::snprintf(span, sizeof span, "%.2f to %.2f", least, most);
    }
    char limits[64];
    std::snprintf(limits, sizeof limits, "%g to %g", lo, hi);
    out.push_back(std::string(key) + " asks for " + quantity + " " + span + " " +
                  speedSpansText(speedSpans(held, notHeld)) + "; a run holds " + quantity + " within " + limits +
                  " there");
}

}  // namespace

// Appends its findings in a fixed order: ECU tables, cam switch points, then the supercharger. An
// empty vector means none of these checks found anything.
std::vector<std::string> definitionWarnings(const core::engine::EngineConfig& engine) {
    std::vector<std::string> out;
    // The ECU's outputs are held to what the engine models take.
    heldTableWarning(engine, "ecu.fuel.lambda_map", "lambda", 0.7, 1.3, out);
    // A table the definition lacks adds nothing, because heldTableWarning returns at once on a
    // missing key.
    heldTableWarning(engine, "ecu.fuel.lambda_map_hi_cam", "lambda", 0.7, 1.3, out);
    heldTableWarning(engine, "ecu.fuel.wot_lambda", "lambda", 0.7, 1.3, out);
    heldTableWarning(engine, "ecu.ignition.timing_map", "spark advance", -10.0, 60.0, out);
    heldTableWarning(engine, "ecu.ignition.timing_map_hi_cam", "spark advance", -10.0, 60.0, out);
    // The configuration's speeds are divided by the rad/s in one rpm, so that they compare
    // directly with the rpm settings below.
    const double idle = engine.getIdleSpeed() / core::engine::EngineConfig::kRadPerSecPerRpm;
    const double redline = engine.getRedlineSpeed() / core::engine::EngineConfig::kRadPerSecPerRpm;
    if (engine.findKey("ecu.cam.vtec") != nullptr) {
        // Pairs each switch point with the speed assumed when it is not given and with what
        // follows on either side of the run's range. The consequences are opposite for engaging
        // and releasing, hence two texts for each key.
        struct Point {
            const char* key;
            double fallback;
            const char* belowIdle;
            const char* aboveRedline;
        };
        const Point points[] = {
            {"ecu.cam.vtec.engage_rpm", 5800.0, "the high cam is engaged at every speed of a run",
             "the high cam never engages"},
            {"ecu.cam.vtec.disengage_rpm", 5400.0, "once engaged the high cam never releases",
             "the high cam releases at every speed of a run"},
        };
        for (const auto& p : points) {
            const double rpm = numberAt(engine, p.key).value_or(p.fallback);
            // A point exactly at idle or redline passes. The assumed speed is judged like a given
            // one: with a redline of 5500 rpm and no engage_rpm, the default 5800 is reported as
            // never engaging.
            if (rpm < idle) {
                out.push_back(std::string(p.key) + " " + rpmText(rpm) + " rpm lies below the idle speed, " +
                              rpmText(idle) + " rpm: " + p.belowIdle);
            } else if (rpm > redline) {
                out.push_back(std::string(p.key) + " " + rpmText(rpm) + " rpm lies above the redline, " +
                              rpmText(redline) + " rpm: " + p.aboveRedline);
            }
        }
    }
    const std::string induction = engine.get<std::string>("forced_induction.type", "none");
    if (induction == "supercharger" || induction == "sc") {
        const std::string k = "forced_induction.supercharger.";
        const bool impeller = engine.get<std::string>(k + "type", "roots") == "centrifugal";
        const double drive = numberAt(engine, "forced_induction.supercharger.drive_ratio").value_or(1.5);
        // The blower's speed at the redline is the engine's times the drive ratio: 7000 rpm at 1.5
        // gives 10,500 rpm, inside the range for lobes (2000 to 20,000) and just inside that for
        // an impeller (10,000 to 80,000).
        const double blower = redline * drive;
        const double fastest = impeller ? kFastestImpeller_rpm : kFastestLobeBlower_rpm;
        const double slowest = impeller ? kSlowestImpeller_rpm : kSlowestLobeBlower_rpm;
        const std::string at = "forced_induction.supercharger.drive_ratio " + streamText(drive) + " turns the " +
                               (impeller ? "impeller" : "blower") + " at " + rpmText(blower) +
                               " rpm at the redline";
        if (blower > fastest) {
            out.push_back(at + ", beyond the " + rpmText(fastest) + " rpm such blowers survive");
        } else if (blower < slowest) {
            out.push_back(at + ", below the " + rpmText(slowest) + " rpm where such blowers give boost");
        }
        // Without a rating nothing bounds the air an impeller passes.
        if (impeller && numberAt(engine, "forced_induction.supercharger.rated_flow_cfm").value_or(0.0) <= 0.0) {
            // A rating of zero or less, or one that is not a number, counts as no rating and also
            // ends here.
            out.push_back("forced_induction.supercharger: no flow limit is known for this centrifugal unit (no "
                          "rated_flow_cfm), so its boost keeps rising with the square of its impeller's speed "
                          "whatever air it passes");
        }
        double ratio = 0.0;
        if (impeller) {
            // An impeller's pressure ratio follows from its speed, whereas the ratio of a lobe
            // blower below comes from displaced volumes, in which the engine speed cancels out.
            ratio = unmappedImpellerPressureRatio(blower);
        } else {
            // Air the lobes move over the air the engine draws (two revolutions a cycle).
            const double blowerCc = numberAt(engine, "forced_induction.supercharger.displacement_cc").value_or(1000.0);
            const double blowerVe = numberAt(engine, "forced_induction.supercharger.volumetric_efficiency").value_or(0.9);
            const double bore = engine.getBore();
            // Pi/4 times bore squared times stroke times cylinders, in cubic metres, then 1e6 for
            // cc. Four cylinders of 0.086 m bore and stroke give about 1998 cc, or 999 cc drawn
            // per revolution; a 1000 cc blower at drive 1.5 and efficiency 0.9 moves 1350 cc, a
            // ratio of about 1.35.
            const double engineCc = 0.7853981633974483 * bore * bore * engine.getStroke() * engine.getCylinderCount() * 1e6;
            ratio = blowerCc * drive * blowerVe / (engineCc / 2.0);
        }
        if (!impeller) {
            std::vector<double> efficiencies;
            // An efficiency map takes precedence over the single adiabatic_efficiency figure,
            // which is read only when there is no map array. Entries that are not numbers are
            // passed over.
            const auto* map = engine.findKey(k + "efficiency_map.efficiency");
            if (map != nullptr && map->is_array()) {
                for (const auto& e : *map) {
                    if (e.is_number()) efficiencies.push_back(e.get<double>());
                }
            } else {
                efficiencies.push_back(numberAt(engine, "forced_induction.supercharger.adiabatic_efficiency").value_or(0.6));
            }
            // The lowest entry decides, as one poor cell is enough for the model to hold it. The
            // 1.0 covers a map without numbers, where min_element would return the end iterator,
            // which must not be dereferenced.
            const double least = efficiencies.empty() ? 1.0 : *std::min_element(efficiencies.begin(), efficiencies.end());
            if (least < kLeastLobeBlowerEfficiency) {
                out.push_back(std::string("forced_induction.supercharger: an efficiency of ") + streamText(least) +
                              " lies below the " + streamText(kLeastLobeBlowerEfficiency) +
                              " the blower model holds it at");
            }
        }
        if (ratio > kBlowerPressureRatioLimit) {
            char ratioText[32];
            std::snprintf(ratioText, sizeof ratioText, "%.1f", ratio);
            out.push_back("forced_induction.supercharger: the blower would raise the pressure " + std::string(ratioText) +
                          " times at the redline; the model holds its pressure ratio at " +
                          streamText(kBlowerPressureRatioLimit));
        }
    }
    return out;
}

void KnockRetardSpan::note(double rpm, double retard_deg) {
    // The search's grid timings are sums of fractions of the retard range:
    // rounding leaves a clean base timing a hair away from itself.
    constexpr double kNoRetard_deg = 1e-6;
    if (retard_deg > kNoRetard_deg) {
        // The qualified name is needed: a plain note() would find this method again and recurse
        // without end.
        RpmSpan::note(rpm, retard_deg);
    } else {
        // A point without retard is still recorded as a miss, so that two knocking stretches with
        // clean running between them are reported apart.
        miss(rpm);
    }
}

std::optional<std::string> knockRetardCaveat(const KnockRetardSpan& span) {
    if (!span.any) return std::nullopt;
    char text[96];
    // The two escaped bytes are the degree sign in UTF-8. A hex escape swallows every hex digit
    // after it, so the character that follows must not be one; here the space ends it.
    std::snprintf(text, sizeof text, ", up to %.1f\xC2\xB0 at %.0f rpm", span.largest, span.largestAtRpm);
    return "Spark retarded for knock " + span.spansText() + text;
}

void KnockAtRetardLimitSpan::note(double rpm, double limit, double intensity) {
    // Has to come before RpmSpan::note, which sets `any`: the first point takes its limit as it
    // is, later ones can only raise it.
    limit_deg = any ? std::max(limit_deg, limit) : limit;
    RpmSpan::note(rpm, intensity);
}

std::optional<std::string> knockAtRetardLimitWarning(const KnockAtRetardLimitSpan& span) {
    if (!span.any) return std::nullopt;
    char text[320];
    std::snprintf(text, sizeof text,
                  ": the knock model still predicts knock with %.1f\xC2\xB0 of retard, strongest at %.0f rpm "
                  "(knock intensity %.2f); treat these points' figures as out of reach on this fuel.",
                  span.limit_deg, span.largestAtRpm, span.largest);
    return "Knock at the spark retard limit " + span.spansText() + text;
}

// Walks the sorted held speeds and closes a stretch when the next one is more than 100 rpm away
// with a miss strictly between. Held 1000, 1100 and 1300 with a miss at 1200 give 1000 to 1100 and
// 1300 alone; without that miss they give 1000 to 1300. Both lists are taken by value, so sorting
// leaves the caller's order alone.
std::vector<SpeedSpan> speedSpans(std::vector<double> held, std::vector<double> notHeld) {
    // Wider than this, a gap with a speed where the condition did not hold
    // parts two stretches: the static calculation's step.
    constexpr double kJoinedWithin_rpm = 100.0;
    std::vector<SpeedSpan> spans;
    if (held.empty()) return spans;
    std::sort(held.begin(), held.end());
    std::sort(notHeld.begin(), notHeld.end());
    SpeedSpan current{held.front(), held.front()};
    for (const double rpm : held) {
        // upper_bound finds the first miss above the stretch's end, so a miss at exactly that
        // speed, as when a speed was queried twice with different outcomes, does not part
        // anything.
        const auto between = std::upper_bound(notHeld.begin(), notHeld.end(), current.highRpm);
        if (rpm - current.highRpm > kJoinedWithin_rpm && between != notHeld.end() && *between < rpm) {
            spans.push_back(current);
            current.lowRpm = rpm;
        }
        current.highRpm = rpm;
    }
    // The loop stores a stretch only when another begins, so the last one is still open here.
    spans.push_back(current);
    return spans;
}

std::string speedSpansText(const std::vector<SpeedSpan>& spans, const char* from, const char* to) {
    std::string text;
    char part[96];
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // The last stretch is joined by "and", earlier ones by commas: "from 1000 to 2000 rpm,
        // from 3000 to 3500 rpm and at 6000 rpm". No stretches give an empty string.
        if (i > 0) text += i + 1 == spans.size() ? " and " : ", ";
        const SpeedSpan& s = spans[i];
        // Compared as rounded for printing, so 6000.1 and 6000.3 read "at 6000 rpm" and not "from
        // 6000 to 6000 rpm".
        if (std::lround(s.lowRpm) == std::lround(s.highRpm)) {
            std::snprintf(part, sizeof part, "at %.0f rpm", s.lowRpm);
        } else {
            std::snprintf(part, sizeof part, "%s %.0f %s %.0f rpm", from, s.lowRpm, to, s.highRpm);
        }
        text += part;
    }
    return text;
}

void RpmSpan::note(double rpm, double value) {
    // The first value is taken whatever its sign, and a later equal one does not displace it, so
    // largestAtRpm is the speed noted first. `any` must stay false until the end of this method,
    // because the range below tests it too.
    if (!any || value > largest) {
        largest = value;
        largestAtRpm = rpm;
    }
    lowRpm = any ? std::min(lowRpm, rpm) : rpm;
    highRpm = any ? std::max(highRpm, rpm) : rpm;
    any = true;
    heldAt.push_back(rpm);
}

namespace {

// Boost the model counts as boost at all: the charge of a point with less is
// ambient air, and smaller excesses are rounding.
constexpr double kSmallestBoost_Pa = 100.0;

}  // namespace

// Files each point under all five spans, as a note or a miss, so their stretches are cut against
// the same set of speeds. Only `boost` is noted unconditionally and thus always forms a single
// stretch.
void TurboLimitSpans::note(double rpm, const TurboReading& r, std::optional<double> ecuTarget_Pa,
                           const forced_induction::Turbocharger& tc) {
    spring_Pa = tc.wastegateSpring_Pa;
    vanes = tc.variableGeometry;
    boost.note(rpm, r.boost_Pa);
    // A negative aim marks a turbocharger with no working wastegate, where a spring pressure means
    // nothing. What is stored is the shortfall below the spring, so the largest value belongs to
    // the lowest target.
    if (!vanes && r.aim_Pa >= 0.0 && ecuTarget_Pa && *ecuTarget_Pa < tc.wastegateSpring_Pa) {
        targetBelowSpring.note(rpm, tc.wastegateSpring_Pa - *ecuTarget_Pa);
    } else {
        targetBelowSpring.miss(rpm);
    }
    // The tiny relative margin, about 0.0002 rpm at 190,000 rpm, still counts a rotor held at its
    // limit when rounding leaves it just below.
    if (r.shaftSpeed_rpm >= tc.maxSpeed_rpm * (1.0 - 1e-9)) {
        atSpeedLimit.note(rpm, r.shaftSpeed_rpm);
    } else {
        atSpeedLimit.miss(rpm);
    }
    if (r.atRatedFlow) {
        // Notes the rating itself, the same at each point, so that `largest` later gives the
        // figure to print.
        atRatedFlow.note(rpm, tc.maxCorrectedFlow_kgps);
    } else {
        atRatedFlow.miss(rpm);
    }
    // Boost above the aim is blamed on the gate only when it is fully open; a gate partly shut
    // could still open further.
    if (r.aim_Pa >= 0.0 && r.gatePosition >= 1.0 && r.boost_Pa - r.aim_Pa > kSmallestBoost_Pa) {
        aboveAim.note(rpm, r.boost_Pa - r.aim_Pa);
    } else {
        aboveAim.miss(rpm);
    }
}

std::optional<std::string> blowerFlowLimitWarning(const RpmSpan& span, double ratedBoost_Pa) {
    if (!span.any) return std::nullopt;
    constexpr double kCubicFeetPerMinutePerCubicMetrePerSecond = 60.0 / 0.028316846592;
    constexpr double kPascalsPerPsi = 6894.757293168361;
    char lead[120];
    // The span holds cubic metres per second, and one of them is about 2119 cfm: 0.33 prints as
    // 699 cfm. The trailing space leaves room for the rating or the stretches that follow.
    std::snprintf(lead, sizeof lead, "Supercharger at its rated flow of %.0f cfm ",
                  span.largest * kCubicFeetPerMinutePerCubicMetrePerSecond);
    std::string text = lead;
    if (ratedBoost_Pa > 0.0) {
        char rating[48];
        std::snprintf(rating, sizeof rating, "(rated at %.1f psi) ", ratedBoost_Pa / kPascalsPerPsi);
        text += rating;
    }
    return text + span.spansText() +
           ": its impeller passes no more air however fast it turns, so the boost falls as the engine speed rises";
}

std::vector<std::string> turboLimitCaveats(const TurboLimitSpans& s) {
    std::vector<std::string> caveats;
    char text[240];
    // A wheel at its rated flow holds the boost down however hard the turbine
    // drives it: its own warning says so, and that the turbocharger builds no
    // boost would blame the turbine.
    if (s.boost.any && !(s.boost.largest > kSmallestBoost_Pa) && !s.atRatedFlow.any) {
        // Joined, not formatted: a run of many spans must not lose the sentence's end.
        caveats.push_back("Turbocharger builds no boost at any point of the run, " + s.boost.spansText() +
                          ": the engine runs unboosted, against the back pressure of its turbine");
    }
    if (s.atRatedFlow.any) {
        const RpmSpan& t = s.atRatedFlow;
        char lead[120];
        // Converts kg/s to lb/min: 0.3 kg/s prints as 39.7 lb/min.
        std::snprintf(lead, sizeof lead, "Compressor at its rated flow of %.1f lb/min ", t.largest * 60.0 / 0.45359237);
        caveats.push_back(lead + t.spansText() +
                          ": it passes no more air however fast its rotor turns, so the boost falls as the engine "
                          "speed rises");
    }
    if (s.targetBelowSpring.any) {
        const RpmSpan& t = s.targetBelowSpring;
        // Spring less the largest shortfall gives back the lowest target: a spring of 70 kPa and a
        // stored 20,000 Pa print 50.0 kPa. This holds only while the whole run was noted with one
        // spring pressure, as spring_Pa keeps the last one.
        std::snprintf(text, sizeof text,
                      ", down to %.1f kPa at %.0f rpm against the spring's %.1f kPa: the gate holds at least the "
                      "spring's pressure",
                      (s.spring_Pa - t.largest) / 1000.0, t.largestAtRpm, s.spring_Pa / 1000.0);
        caveats.push_back("ECU boost target below the wastegate spring " + t.spansText() + text);
    }
    if (s.atSpeedLimit.any) {
        const RpmSpan& t = s.atSpeedLimit;
        std::snprintf(text, sizeof text, "Turbocharger held at its speed limit of %.0f rpm ", t.largest);
        caveats.push_back(text + t.spansText());
    }
    if (s.aboveAim.any) {
        const RpmSpan& t = s.aboveAim;
        std::snprintf(text, sizeof text, ", up to %.1f kPa over at %.0f rpm: %s", t.largest / 1000.0,
                      t.largestAtRpm,
                      s.vanes ? "even the turbine's largest A/R cannot hold it" : "the wastegate is too small to hold it");
        caveats.push_back(std::string("Boost above its target with the ") +
                          (s.vanes ? "turbine's vanes" : "wastegate") + " fully open " + t.spansText() + text);
    }
    return caveats;
}

void OverboostSpan::record(double rpm, bool cut, double boostOverStandardAtmosphere_kPa, double cutAt_kPa,
                           double resumeBelow_kPa, std::optional<double> ecuTarget_Pa, const TurboReading* reading,
                           const forced_induction::Turbocharger* tc) {
    // The pressures are kept from every query, but those without a cut then count as misses and
    // leave the reasons below untouched.
    cut_kPa = cutAt_kPa;
    resume_kPa = resumeBelow_kPa;
    if (!cut) {
        miss(rpm);
        return;
    }
    RpmSpan::note(rpm, boostOverStandardAtmosphere_kPa);
    // Targets arrive in Pa and the cut in kPa. The starting value of -1 means no such target was
    // met, and overboostCutWarning tests for it with >= 0.
    if (ecuTarget_Pa && *ecuTarget_Pa / 1000.0 >= cutAt_kPa) {
        targetAboveCut_kPa = std::max(targetAboveCut_kPa, *ecuTarget_Pa / 1000.0);
    }
    if (reading != nullptr && reading->aim_Pa < 0.0) noWastegate = true;
    if (reading != nullptr && reading->aim_Pa >= 0.0 && tc != nullptr && tc->wastegateSpring_Pa / 1000.0 >= cutAt_kPa) {
        springAboveCut_kPa = tc->wastegateSpring_Pa / 1000.0;
    }
}

std::optional<std::string> overboostCutWarning(const OverboostSpan& span) {
    if (!span.any) return std::nullopt;
    char text[200];
    std::snprintf(text, sizeof text,
                  ": boost reached %.1f kPa against the ECU's cut at %.1f kPa (resuming below %.1f kPa), so the fuel "
                  "was cut there",
                  span.largest, span.cut_kPa, span.resume_kPa);
    // The buffer is copied into `warning` first, because the clauses below overwrite it.
    std::string warning = "Overboost cut " + span.spansText() + text;
    if (span.springAboveCut_kPa >= 0.0) {
        std::snprintf(text, sizeof text, "; the wastegate spring holds %.1f kPa, above the cut",
                      span.springAboveCut_kPa);
        warning += text;
    }
    if (span.targetAboveCut_kPa >= 0.0) {
        std::snprintf(text, sizeof text, "; the ECU's boost target asks for up to %.1f kPa, above the cut",
                      span.targetAboveCut_kPa);
        warning += text;
    }
    if (span.noWastegate) {
        warning += "; no wastegate holds the boost (a wastegate of no area)";
    }
    return warning;
}

std::optional<std::string> chargeCoolingLimitNote(const RpmSpan& span, double asked_K, const std::string& vapourSource) {
    if (!span.any) return std::nullopt;
    char text[200];
    std::snprintf(text, sizeof text,
                  ": the fuel stops evaporating at its vapour pressure, so at most %.1f K of the %.1f K its charge "
                  "cooling efficiency asks for was applied (",
                  span.largest, asked_K);
    // The source text is joined outside the buffer, so its length cannot cut off the sentence or
    // its closing bracket.
    return "Direct-injection charge cooling limited " + span.spansText() + text + vapourSource + ")";
}

std::optional<std::string> chargeCoolingFloorNote(const RpmSpan& span) {
    if (!span.any) return std::nullopt;
    char text[240];
    std::snprintf(text, sizeof text,
                  ": the fuel's data ask for more than methanol's evaporation, the most of any liquid fuel, gives the "
                  "same air, so at most %.1f K was applied",
                  span.largest);
    return "Direct-injection charge cooling held at its floor " + span.spansText() + text;
}

std::optional<std::string> exhaustPumpingFloorNote(const RpmSpan& span) {
    if (!span.any) return std::nullopt;
    char text[240];
    std::snprintf(text, sizeof text,
                  ": the exhaust valves and pipes would have saved up to %.1f kPa of pumping mean pressure more than a "
                  "perfect exhaust saves over a normal one, so the pumping there is a perfect exhaust's",
                  span.largest / 1000.0);
    return "Exhaust pumping held at its floor " + span.spansText() + text;
}

std::optional<std::string> sparkPastBestTorqueWarning(const RpmSpan& span) {
    if (!span.any) return std::nullopt;
    char text[128];
    std::snprintf(text, sizeof text,
                  ": the knock retard raised torque by up to %.1f %%; a lower base timing would give more",
                  span.largest);
    return "Spark base past best torque " + span.spansText() + text;
}

// Keeps the order and repeats of the given speeds. A stretch from 2300 to 2500 rpm claims points
// from 2250 to 2550 rpm, both ends included.
std::vector<double> speedsWhereUnburned(const std::vector<double>& speeds, const RpmSpan& unburned) {
    std::vector<double> found;
    if (!unburned.any) return found;
    // A recorded point's speed lies within half a static step of the queries around it.
    constexpr double kSlack = 50.0;
    const std::vector<SpeedSpan> spans = unburned.spans();
    for (const double rpm : speeds) {
        if (std::any_of(spans.begin(), spans.end(), [&](const SpeedSpan& s) {
                return rpm >= s.lowRpm - kSlack && rpm <= s.highRpm + kSlack;
            })) {
            found.push_back(rpm);
        }
    }
    return found;
}

std::optional<std::string> pointsWithoutTorqueWarning(const std::vector<DynoDataPoint>& points,
                                                      const RpmSpan& unburned) {
    std::vector<double> without, with;
    // Exactly zero torque counts as without. Points with torque serve as the misses that part the
    // stretches.
    for (const DynoDataPoint& p : points) (p.torque_Nm > 0.0 ? with : without).push_back(p.rpm);
    if (without.empty()) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "No positive torque at %zu of %zu points, ", without.size(), points.size());
    const std::string head = text + speedSpansText(speedSpans(without, with), "between", "and");
    const std::vector<double> unburnedPoints = speedsWhereUnburned(without, unburned);
    // When unburned charges explain all the points without torque, that is the only cause named;
    // otherwise the general causes come first and the unburned stretches are added after them.
    if (unburnedPoints.size() == without.size()) return head + ": " + kChargeDidNotBurn;
    std::string warning = head + ": a fuel cut (rev limiter, overboost) or losses at least as large as the engine's output";
    if (!unburnedPoints.empty()) {
        std::vector<double> burned;
        for (const double rpm : without) {
            // Exact comparison of doubles works here because unburnedPoints holds unchanged copies
            // of values from `without`.
            if (std::find(unburnedPoints.begin(), unburnedPoints.end(), rpm) == unburnedPoints.end()) {
                burned.push_back(rpm);
            }
        }
        // Seen from the unburned stretches, points that burned count as misses whether they made
        // torque or not, so both kinds go into the list that parts them.
        burned.insert(burned.end(), with.begin(), with.end());
        warning += "; " + speedSpansText(speedSpans(unburnedPoints, burned), "between", "and") + " " +
                   kChargeDidNotBurn;
    }
    return warning;
}

}  // namespace velmok::dyno
