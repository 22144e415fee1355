/*
 * Holds the help texts as one flat list that lives as long as the program. The first call of
 * instance() runs the private constructor, which appends the built-in entries through addEntry,
 * and later calls return the same object. The order of the calls is the order entries() gives
 * back. The texts are plain prose: ranges, units and defaults quoted in them are tied to no code
 * here, so a change in the loader or a model needs a matching edit in this table.
 */
#include "ui/tooltip_registry.hpp"

namespace velmok::ui {

TooltipRegistry& TooltipRegistry::instance() {
    // A function-local static is built when control first reaches it, so code that runs during the
    // start-up of other globals can already use the registry.
    static TooltipRegistry registry;
    return registry;
}

void TooltipRegistry::addEntry(const std::string& key, const std::string& label, const std::string& text) {
    // Growing the vector may move its elements, so references and iterators taken from entries()
    // do not outlive a later call. Nothing here locks the list, so adding while another thread
    // reads it needs outside synchronisation.
    entries_.push_back(TooltipEntry{key, label, text});
}

// The built-in table, in the order the Field Reference lists it. Keys name the
// field; the texts give the configuration key where there is one.
TooltipRegistry::TooltipRegistry() {
    // The constructor runs inside the initialisation of the static in instance(), so entries are
    // added on this object directly; calling instance() from here would re-enter that
    // initialisation. Adjacent string literals join without a separator, hence the explicit line
    // break that ends each line.
    addEntry("bore_mm", "Bore",
             "Cylinder bore diameter in millimeters (geometry.bore_mm).\n"
             "Together with stroke and cylinder count it sets displacement.\n"
             "The loader's valid range is 50-150 mm.");
    addEntry("stroke_mm", "Stroke",
             "Crank stroke in millimeters (geometry.stroke_mm).\n"
             "The loader's valid range is 50-150 mm.");
    // The two ranges overlap: 15 is valid for either kind of fuel, 10 only for petrol and 20 only
    // for diesel.
    addEntry("compression_ratio", "Compression Ratio",
             "Static compression ratio (geometry.compression_ratio).\n"
             "The loader's valid range is 6-18 for petrol, 14-24 for diesel.\n"
             "High ratios on pump-octane fuel are knock-limited; the knock-limited-spark search retards timing at affected points.");
    addEntry("ignition_timing_btdc", "Ignition Timing",
             "Base spark advance in degrees before TDC (combustion.ignition_timing_btdc).\n"
             "The knock-limited-spark search may retard from here at knock-limited operating points.");
    // The two lists in this text pair up by position. The number in a fuel's name is its AKI
    // grade, not its RON, so gasoline91 stands for 95 RON, while 91 RON belongs to gasoline87.
    // Keep both lists in the same order when adding a grade.
    addEntry("fuel_type", "Fuel Type",
             "fuel.type — selects the fuel; the combo also writes its density, stoichiometric AFR, heating value and octane (knock.fuel_ron, which the knock model reads first):\n"
             "  gasoline87 / gasoline89 / gasoline91 / gasoline93 (US pump grades by AKI: 91 / 93 / 95 / 97 RON)\n"
             "  e85 (85% ethanol blend, 108 RON)\n"
             "A diesel keeps its fuel; any other fuel is a fuel file named in the JSON (fuel.properties_file).");
    addEntry("displacement", "Displacement",
             "Engine displacement, derived from bore, stroke and cylinder count.\n"
             "Read-only in the panel — edit bore or stroke to change it.");
    addEntry("cylinders", "Number of Cylinders",
             "Cylinder count (geometry.cylinders). Read-only in the panel: changing it alone would invalidate the firing-order array, so it is edited in the JSON together with geometry.firing_order.");
    addEntry("sampling_rate_hz", "Sampling Rate",
             "Data acquisition frequency (higher = more data points). Higher sampling captures fast transients but produces larger result files.");
    addEntry("simulation_mode", "Simulation Mode",
             "Time-based: realistic acceleration simulation through the RPM range.\n"
             "Static: direct calculation at specific RPM points.");
    addEntry("ambient_temperature_c", "Ambient Temperature",
             "Ambient air temperature, in degrees Celsius. Affects air density and feeds the SAE J1349 / DIN 70020 correction factors.");
    addEntry("ambient_pressure_kpa", "Ambient Pressure",
             "Barometric pressure, in kilopascals (101.3 kPa = sea level). Lower values simulate higher altitude operation.");
    addEntry("ambient_humidity_pct", "Relative Humidity",
             "Relative humidity, 0-100 %. Affects the SAE J1349 power correction factor; not used by the DIN 70020 standard.");
    // This text and the humidity entry above both say that only SAE J1349 uses humidity, so they
    // have to change together.
    addEntry("correction_standard", "Correction Standard",
             "Power correction standard applied to dyno results. SAE J1349 is the modern US standard (uses temp + pressure + humidity); DIN 70020 is the older European standard (temp + pressure only).");
    addEntry("drum_mass_kg", "Drum Mass",
             "Inertia-dyno drum mass, in kilograms. Combined with drum radius, this sets the rotational inertia the engine must accelerate during a sweep.");
    // With the formula in this text, a drum of 1000 kg and 0.5 m radius has 0.5 * 1000 * 0.25 =
    // 125 kg*m^2; doubling the radius gives four times that.
    addEntry("drum_radius_m", "Drum Radius",
             "Inertia-dyno drum radius, in meters. The moment of inertia is 0.5 * mass * radius^2.");
    addEntry("loss_constant_nm", "Constant Loss",
             "Constant friction torque, in N*m. Models bearing drag and other RPM-independent losses on the dyno drum.");
    // The speed is in rad/s, not RPM. At 100 rad/s a linear coefficient of 0.02 gives 2 N*m, and a
    // quadratic one of 0.0001 in the next entry gives 1 N*m.
    addEntry("loss_linear", "Linear (Viscous) Loss",
             "Viscous friction coefficient, in N*m*s/rad. Linear in drum angular velocity; models lubricant shear losses.");
    addEntry("loss_quadratic", "Quadratic (Aero) Loss",
             "Aerodynamic drag coefficient, in N*m*s^2/rad^2. Quadratic in drum angular velocity; models air drag on the spinning drum.");
    addEntry("rpm_start", "Start RPM",
             "Starting engine speed for the dyno sweep, in RPM. Must be below End RPM. Typical street sweep: 1500-2000 RPM.");
    addEntry("rpm_end", "End RPM",
             "Ending engine speed for the dyno sweep, in RPM. Must be above Start RPM and within the configured rev-limiter band.");
    addEntry("part_block_id", "Engine Block (Parts Catalog)",
             "Selected engine block. Applying it writes bore (and stroke, unless a crankshaft in the build supplies it). A block with a different cylinder count is refused unless explicitly allowed. Tools > Compatibility Report checks the resulting geometry.");
    addEntry("part_head_id", "Cylinder Head (Parts Catalog)",
             "Selected cylinder head. Applying it writes valve diameters and valves-per-cylinder, plus flow-bench data where the catalog has it. Chamber volume reaches compression ratio only when block and piston are in the same build.");
    addEntry("part_crank_id", "Crankshaft (Parts Catalog)",
             "Selected crankshaft. Applying it writes stroke and the firing order (when the catalog order matches the cylinder count).");
    addEntry("part_rod_id", "Connecting Rod (Parts Catalog)",
             "Selected connecting rod. Applying it writes the rod length used by the slider-crank kinematics; with the crank it sets the rod/stroke ratio the compatibility report grades.");
    // The head entry above states the same condition from its side: the compression ratio is
    // derived only when block, head and piston are all in the build.
    addEntry("part_piston_id", "Piston (Parts Catalog)",
             "Selected piston. Its dish/dome volume and compression height reach the simulation through the derived compression ratio -- which needs block and head in the same build. Alone, it is recorded but changes no simulated number.");
    addEntry("part_cam_id", "Camshaft (Parts Catalog)",
             "Selected camshaft. Applying it writes the @0.050in durations, lobe-separation angle, centerline and valve lift that drive the volumetric-efficiency model -- a cam swap visibly moves the simulated curve.");
    // As the text puts it, a spring already installed wins over the catalogue. Without one the 10
    // psi default is capped by the rating, so a compressor rated at 15 psi gets 10 and one rated
    // at 8 psi gets 8.
    addEntry("part_turbo_id", "Turbocharger (Parts Catalog)",
             "Selected turbocharger. Applying it writes the turbine geometry, shaft-speed limit and rated compressor flow the forced-induction model reads. The installation's wastegate spring is kept (a catalogued boost rating is the most the compressor gives, not a spring), or without one the model's 10 psi held to that rating; an installation without a wastegate gets one sized to hold the spring at the redline. The catalogued compressor map is recorded with the part only: the run uses the generic compressor model, set to the map's highest pressure ratio.");
    addEntry("part_intake_id", "Intake Manifold (Parts Catalog)",
             "Selected intake manifold. Applying it writes runner length and diameter, plenum volume, and manifold type -- replacing the displacement-based defaults in the intake-resonance model.");
}

}  // namespace velmok::ui
