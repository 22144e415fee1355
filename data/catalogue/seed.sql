-- Demo parts catalogue: the human-readable source of velmok.db.
-- Built by the velmok_seed_db target. Makers are invented; figures are
-- representative of production and aftermarket parts of each size class.
-- Units: lengths in mm, volumes in cc (plenums in L, supercharger
-- displacement in cubic inches), weights in kg, prices in dollars, boost in
-- psi. The views v_<table>_full are what the program reads.
PRAGMA foreign_keys = ON;
BEGIN TRANSACTION;

CREATE TABLE schema_version (
  version INTEGER NOT NULL,
  description TEXT
);

CREATE TABLE manufacturers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  country TEXT
);

CREATE TABLE materials (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  density_kg_m3 REAL
);

CREATE TABLE engine_blocks (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  bore REAL,
  stroke REAL,
  deck_height REAL,
  bore_spacing REAL,
  cylinder_count INTEGER,
  configuration TEXT,
  material_id INTEGER REFERENCES materials(id),
  main_bearing_diameter REAL,
  main_bearing_count INTEGER,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE cylinder_heads (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  valves_per_cylinder INTEGER,
  intake_valve_count INTEGER,
  exhaust_valve_count INTEGER,
  combustion_chamber_volume REAL,
  combustion_chamber_cc REAL,
  valve_configuration TEXT,
  chamber_type TEXT,
  intake_valve_diameter REAL,
  exhaust_valve_diameter REAL,
  valve_angle REAL,
  intake_port_volume REAL,
  exhaust_port_volume REAL,
  max_lift REAL,
  flow_data_json TEXT,
  compatible_bore REAL,
  compatible_spacing REAL,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE crankshafts (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  stroke REAL,
  main_journal_diameter REAL,
  main_journal_width REAL,
  rod_journal_diameter REAL,
  rod_journal_width REAL,
  cylinder_count INTEGER,
  main_bearing_count INTEGER,
  firing_order TEXT,
  counterweight_config TEXT,
  balance_factor REAL,
  internal_balance INTEGER,
  external_balance INTEGER,
  bobweight REAL,
  weight REAL,
  heat_treatment TEXT,
  max_rpm_rating INTEGER,
  max_horsepower_rating REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE connecting_rods (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  center_to_center_length REAL,
  big_end_diameter REAL,
  big_end_width REAL,
  small_end_diameter REAL,
  small_end_width REAL,
  beam_type TEXT,
  beam_width REAL,
  beam_thickness REAL,
  bolt_type TEXT,
  bolt_diameter REAL,
  weight REAL,
  max_rpm_rating INTEGER,
  max_horsepower_rating REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE pistons (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  bore_size REAL,
  compression_height REAL,
  pin_diameter REAL,
  pin_length REAL,
  dish_dome_cc REAL,
  dome_height REAL,
  valve_relief_intake_depth REAL,
  valve_relief_intake_diameter REAL,
  valve_relief_exhaust_depth REAL,
  valve_relief_exhaust_diameter REAL,
  ring_pack TEXT,
  top_ring_thickness REAL,
  second_ring_thickness REAL,
  oil_ring_thickness REAL,
  weight REAL,
  coating TEXT,
  skirt_coating TEXT,
  max_rpm INTEGER,
  max_boost REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE camshafts (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  intake_duration_050 REAL,
  exhaust_duration_050 REAL,
  intake_duration_seat REAL,
  exhaust_duration_seat REAL,
  intake_lift REAL,
  exhaust_lift REAL,
  intake_lobe_lift REAL,
  exhaust_lobe_lift REAL,
  lsa REAL,
  intake_centerline REAL,
  exhaust_centerline REAL,
  overlap REAL,
  advance_built_in REAL,
  profile_type TEXT,
  lift_curve_data_json TEXT,
  rocker_ratio REAL,
  max_rpm_safe INTEGER,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE turbochargers (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  compressor_inducer REAL,
  compressor_exducer REAL,
  compressor_trim INTEGER,
  compressor_housing_ar REAL,
  turbine_inducer REAL,
  turbine_exducer REAL,
  turbine_trim INTEGER,
  turbine_housing_ar REAL,
  compressor_map_data_json TEXT,
  turbine_map_data_json TEXT,
  bearing_type TEXT,
  oil_cooled INTEGER,
  water_cooled INTEGER,
  max_rpm INTEGER,
  max_boost REAL,
  max_flow REAL,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

CREATE TABLE superchargers (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  type TEXT,
  displacement_ci REAL,
  max_cfm_at_10psi REAL,
  pulley_ratio_min REAL,
  pulley_ratio_max REAL,
  parasitic_drag_hp_at_redline REAL,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE intake_manifolds (
  id INTEGER PRIMARY KEY,
  manufacturer_id INTEGER REFERENCES manufacturers(id),
  model TEXT NOT NULL,
  part_number TEXT,
  configuration TEXT,
  runner_length REAL,
  runner_diameter REAL,
  runner_cross_section REAL,
  runner_taper TEXT,
  plenum_volume REAL,
  plenum_shape TEXT,
  throttle_body_size REAL,
  throttle_body_count INTEGER,
  injector_bung_size TEXT,
  injector_location TEXT,
  weight REAL,
  price_new REAL,
  price_used REAL,
  notes TEXT
);

-- Every read goes through these views: the table's columns plus the maker's name.
CREATE VIEW v_engine_blocks_full AS
  SELECT b.*, m.name AS manufacturer_name, mat.name AS material_name,
         0.7853981633974483 * b.bore * b.bore * b.stroke * b.cylinder_count / 1000000.0 AS displacement_liters
  FROM engine_blocks b
  LEFT JOIN manufacturers m ON m.id = b.manufacturer_id
  LEFT JOIN materials mat ON mat.id = b.material_id;

CREATE VIEW v_cylinder_heads_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM cylinder_heads p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_crankshafts_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM crankshafts p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_connecting_rods_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM connecting_rods p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_pistons_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM pistons p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_camshafts_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM camshafts p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_turbochargers_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM turbochargers p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_superchargers_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM superchargers p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

CREATE VIEW v_intake_manifolds_full AS
  SELECT p.*, m.name AS manufacturer_name
  FROM intake_manifolds p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id;

-- Schema history; the program needs the largest version to be 2 or later.
INSERT INTO schema_version (version, description) VALUES
  (1, 'initial nine part tables'),
  (2, 'views with maker names, engine block displacement');

-- Invented makers.
INSERT INTO manufacturers (id, name, country) VALUES
  (1, 'Korvath Motorworks', 'Germany'),
  (2, 'Almeda Racing Components', 'United States'),
  (3, 'Tessarin Engineering', 'Italy'),
  (4, 'Brunmark Diesel Systems', 'Sweden'),
  (5, 'Halvorsen Performance', 'Norway'),
  (6, 'Okabe Precision Works', 'Japan'),
  (7, 'Ridgeway Speed Parts', 'United States'),
  (8, 'Vantor Forge', 'United States'),
  (9, 'Castellan Components', 'United Kingdom'),
  (10, 'Norrland Boost', 'Finland'),
  (11, 'Pellaton Blower Co.', 'Australia'),
  (12, 'Sarkis Induction', 'Canada');

-- Block materials.
INSERT INTO materials (id, name, density_kg_m3) VALUES
  (1, 'Cast Iron', 7200.0),
  (2, 'Cast Iron, compacted graphite', 7100.0),
  (3, 'Aluminum A356-T6', 2680.0),
  (4, 'Aluminum 319', 2790.0),
  (5, 'Magnesium Alloy AZ91', 1810.0);

-- Engine blocks: small fours to large V8s and diesels.
INSERT INTO engine_blocks (id, manufacturer_id, model, bore, stroke, deck_height, bore_spacing, cylinder_count, configuration, material_id, main_bearing_diameter, main_bearing_count, weight, price_new, price_used, notes) VALUES
  (1, 1, 'KR20 Alloy 2.0 I4', 86.0, 86.0, 212.0, 94.0, 4, 'inline_4', 3, 55.0, 5, 32.0, 3200.0, 1900.0, 'Open-deck alloy block with iron liners.'),
  (2, 6, 'OP-16 1.6 I4', 81.0, 77.4, 196.0, 88.0, 4, 'inline_4', 4, 50.0, 5, 26.0, 2400.0, 1300.0, 'Economy 1.6 litre block.'),
  (3, 3, 'T3 1.0 Triple', 71.9, 82.0, 190.5, 78.0, 3, 'inline_3', 3, 48.0, 4, 19.0, 2100.0, NULL, 'Small three-cylinder for downsized turbo builds.'),
  (4, 4, 'BD25 2.5 Diesel I4', 92.0, 94.0, 262.0, 102.0, 4, 'inline_4', 2, 66.0, 5, 68.0, 4800.0, 2900.0, 'Closed-deck CGI block for high-pressure direct injection.'),
  (5, 9, 'C5 2.5 I5', 82.5, 93.2, 218.0, 88.0, 5, 'inline_5', 3, 58.0, 6, 38.0, 3900.0, 2200.0, NULL),
  (6, 5, 'H30 3.0 I6', 84.0, 89.6, 226.0, 91.0, 6, 'inline_6', 3, 60.0, 7, 45.0, 5200.0, 3100.0, 'Seven-main alloy straight six.'),
  (7, 4, 'BD67 6.7 I6 Diesel', 107.0, 124.0, 320.3, 128.0, 6, 'inline_6', 1, 83.0, 7, 210.0, 7400.0, 4100.0, 'Heavy-duty iron block, 24-valve pushrod head.'),
  (8, 7, 'RS350 5.7 V8 Iron', 101.6, 88.4, 228.6, 111.76, 8, 'v8', 1, 62.7, 5, 82.0, 2600.0, 900.0, 'Classic two-bolt-main iron small block.'),
  (9, 2, 'AX 6.2 V8 Alloy', 103.25, 92.0, 234.7, 111.76, 8, 'v8', 3, 64.5, 5, 48.0, 6900.0, 4200.0, 'Deep-skirt alloy block, six-bolt mains.'),
  (10, 8, 'V-Max 7.0 V8', 104.8, 101.6, 234.7, 111.76, 8, 'v8', 3, 64.5, 5, 52.0, 9800.0, NULL, 'Billet-cap race block sized for a 4.00 in stroke.'),
  (11, 4, 'BD66 6.6 V8 Diesel', 103.0, 99.0, 271.8, 117.0, 8, 'v8', 2, 80.0, 5, 160.0, 8900.0, 5200.0, 'Deep-skirt diesel V8 block.'),
  (12, 5, 'H35 3.5 V6', 93.0, 86.0, 224.2, 98.0, 6, 'v6', 3, 64.0, 4, 40.0, 4300.0, 2500.0, NULL),
  (13, 12, 'SF25 2.5 Boxer', 99.5, 79.0, 201.2, 113.0, 4, 'flat_4', 4, 60.0, 3, 36.0, 4100.0, 2300.0, 'Opposed four for turbo builds.'),
  (14, 3, 'T60 6.0 V12', 89.0, 80.0, 208.3, 97.0, 12, 'v12', 3, 68.0, 7, 72.0, 18500.0, NULL, 'Sixty-degree V12.'),
  (15, 9, 'CM32 3.2 Flat-6', 96.0, 74.4, 191.5, 118.0, 6, 'flat_6', 5, 60.0, 8, 31.0, 8800.0, 5100.0, 'Magnesium crankcase, eight mains.');

-- Cylinder heads. Flow data: [valve lift mm, cfm per cylinder at 28 inH2O].
INSERT INTO cylinder_heads (id, manufacturer_id, model, valves_per_cylinder, intake_valve_count, exhaust_valve_count, combustion_chamber_volume, combustion_chamber_cc, valve_configuration, chamber_type, intake_valve_diameter, exhaust_valve_diameter, valve_angle, intake_port_volume, exhaust_port_volume, max_lift, flow_data_json, compatible_bore, compatible_spacing, weight, price_new, price_used, notes) VALUES
  (1, 1, 'KR20 DOHC 4V Head', 4, NULL, NULL, 50.0, NULL, 'dohc_4v', 'pent_roof', 35.0, 30.0, 43.0, 160.0, 70.0, 12.5, '{"intake":[[2.1,70.8],[4.1,128.8],[6.2,179.8],[8.4,222.4],[10.4,251.6],[12.5,272.3]],"exhaust":[[2.1,51.2],[4.1,91.2],[6.2,123.9],[8.4,148.1],[10.4,161.0],[12.5,165.2]]}', 86.0, 94.0, 16.0, 2900.0, 1600.0, 'CNC-finished ports.'),
  (2, 6, 'OP-16 Head', 4, NULL, NULL, 38.0, NULL, 'dohc_4v', 'pent_roof', 31.0, 26.0, 40.0, 120.0, 52.0, 9.0, NULL, 81.0, 88.0, 12.0, 1500.0, 700.0, NULL),
  (3, 3, 'T3 Head', 4, NULL, NULL, 32.0, NULL, 'dohc_4v', 'pent_roof', 27.6, 23.5, 38.0, 95.0, 42.0, 8.5, NULL, 71.9, 78.0, 9.5, 1300.0, NULL, NULL),
  (4, 4, 'BD25 Diesel Head', 4, NULL, NULL, 2.5, NULL, 'dohc_4v', 'squish', 30.0, 27.0, 0.0, 110.0, 60.0, 9.0, NULL, 92.0, 102.0, 24.0, 3100.0, 1700.0, 'Flat fire deck; the bowl is in the piston.'),
  (5, 9, 'C5 Head', 4, NULL, NULL, 48.0, NULL, 'dohc_4v', 'pent_roof', 32.0, 28.0, 42.0, 135.0, 60.0, 10.5, NULL, 82.5, 88.0, 19.0, 3400.0, 1800.0, NULL),
  (6, 5, 'H30 Head', 4, NULL, NULL, 53.0, NULL, 'dohc_4v', 'pent_roof', 33.0, 29.0, 41.0, 150.0, 66.0, 11.0, '{"intake":[[1.9,60.6],[3.6,107.7],[5.5,152.6],[7.4,189.2],[9.1,214.9],[11.0,235.8]],"exhaust":[[1.9,45.1],[3.6,78.8],[5.5,109.2],[7.4,131.8],[9.1,145.5],[11.0,153.4]]}', 84.0, 91.0, 21.0, 3900.0, 2100.0, NULL),
  (7, 4, 'BD67 Diesel Head', 2, NULL, NULL, 3.0, NULL, 'ohv_2v', 'squish', 48.0, 44.0, 0.0, 190.0, 95.0, 13.0, NULL, 107.0, 128.0, 72.0, 4200.0, 2300.0, 'Cross-flow iron head.'),
  (8, 7, 'RS Iron 2V 64cc', 2, NULL, NULL, 64.0, NULL, 'ohv_2v', 'wedge', 51.3, 40.6, 23.0, 180.0, 70.0, 14.0, '{"intake":[[2.4,60.2],[4.6,109.6],[7.0,157.2],[9.4,198.1],[11.6,229.9],[14.0,258.2]],"exhaust":[[2.4,40.2],[4.6,71.6],[7.0,99.9],[9.4,122.1],[11.6,136.9],[14.0,147.2]]}', 101.6, 111.76, 20.0, 900.0, 350.0, 'Classic 23-degree iron head.'),
  (9, 2, 'AX Cathedral 68cc', 2, NULL, NULL, 68.0, NULL, 'ohv_2v', 'wedge', 53.8, 40.4, 15.0, 210.0, 80.0, 15.2, '{"intake":[[2.6,68.3],[5.0,124.4],[7.6,177.8],[10.2,223.5],[12.6,258.7],[15.2,289.4]],"exhaust":[[2.6,43.0],[5.0,76.3],[7.6,105.4],[10.2,127.1],[12.6,140.8],[15.2,148.6]]}', 103.25, 111.76, 10.5, 2100.0, 1100.0, NULL),
  (10, 8, 'V-Max CNC 70cc', 2, NULL, NULL, 70.0, NULL, 'ohv_2v', 'wedge', 56.4, 41.3, 12.0, 260.0, 95.0, 17.8, '{"intake":[[3.0,82.1],[5.9,151.7],[8.9,213.5],[11.9,265.1],[14.8,305.1],[17.8,336.3]],"exhaust":[[3.0,50.2],[5.9,89.5],[8.9,120.7],[11.9,142.2],[14.8,153.8],[17.8,156.3]]}', 104.8, 111.76, 11.0, 3600.0, NULL, 'Fully CNC-ported race head.'),
  (11, 5, 'H35 Head', 4, NULL, NULL, 55.0, NULL, 'dohc_4v', 'pent_roof', 37.0, 31.0, 42.0, 165.0, 72.0, 11.5, NULL, 93.0, 98.0, 17.5, 3300.0, 1800.0, NULL),
  (12, 12, 'SF25 SOHC Head', 4, NULL, NULL, 58.0, NULL, 'sohc_4v', 'pent_roof', 36.0, 32.0, 44.0, 150.0, 70.0, 10.0, NULL, 99.5, 113.0, 14.0, 2200.0, 1200.0, NULL),
  (13, 3, 'T60 V12 Head', 4, NULL, NULL, 46.0, NULL, 'dohc_4v', 'pent_roof', 35.5, 29.5, 38.0, 140.0, 60.0, 11.0, NULL, 89.0, 97.0, 18.0, 6200.0, NULL, NULL),
  (14, 6, 'OP-5V Head', 5, NULL, NULL, 43.0, NULL, 'dohc_5v', 'pent_roof', 27.0, 28.0, 42.0, 130.0, 58.0, 10.0, NULL, 81.0, 88.0, 13.0, 2600.0, 1400.0, 'Three intake and two exhaust valves.'),
  (15, 9, 'CH Hemi 2V 84cc', 2, NULL, NULL, 84.0, NULL, 'ohv_2v', 'hemi', 54.6, 39.4, 58.0, 230.0, 90.0, 15.5, NULL, 103.9, 113.0, 23.0, 3100.0, 1700.0, 'Hemispherical chamber, canted valves.');

-- Crankshafts.
INSERT INTO crankshafts (id, manufacturer_id, model, part_number, stroke, main_journal_diameter, main_journal_width, rod_journal_diameter, rod_journal_width, cylinder_count, main_bearing_count, firing_order, counterweight_config, balance_factor, internal_balance, external_balance, bobweight, weight, heat_treatment, max_rpm_rating, max_horsepower_rating, price_new, price_used, notes) VALUES
  (1, 1, 'KR20 86mm Forged Crank', 'KR-C86F', 86.0, 50.0, 19.0, 48.0, 20.0, 4, 5, '1-3-4-2', '8 counterweights', NULL, 1, 0, NULL, 13.5, 'Nitrided 4340 forging', 9000, 450.0, 1450.0, 800.0, NULL),
  (2, 6, 'OP-16 Cast Crank', 'OP-C774', 77.4, 48.0, 18.0, 45.0, 19.0, 4, 5, '1-3-4-2', '4 counterweights', NULL, 1, 0, NULL, 11.0, 'Induction-hardened nodular iron', 7500, 200.0, 450.0, 150.0, NULL),
  (3, 3, 'T3 Crank', 'T3-C82', 82.0, 48.0, 18.0, 42.0, 18.0, 3, 4, '1-2-3', '6 counterweights', NULL, 1, 0, NULL, 9.0, 'Forged micro-alloy steel', 7000, 250.0, 600.0, NULL, 'Uses a balance shaft.'),
  (4, 4, 'BD25 Diesel Crank', 'BD-C94', 94.0, 66.0, 26.0, 56.0, 28.0, 4, 5, '1-3-4-2', '8 counterweights', NULL, 1, 0, NULL, 24.0, 'Induction-hardened forged steel', 5000, 300.0, 1100.0, 600.0, NULL),
  (5, 9, 'C5 Crank', 'C5-C932', 93.2, 58.0, 21.0, 47.8, 20.0, 5, 6, '1-2-4-5-3', '10 counterweights', NULL, 1, 0, NULL, 18.0, 'Forged steel', 7200, 420.0, 1600.0, 900.0, NULL),
  (6, 5, 'H30 Crank', 'H30-C896', 89.6, 60.0, 22.0, 45.0, 21.0, 6, 7, '1-5-3-6-2-4', '12 counterweights', NULL, 1, 0, NULL, 21.0, 'Forged steel', 7500, 500.0, 1900.0, 1000.0, NULL),
  (7, 4, 'BD67 Diesel Crank', 'BD-C124', 124.0, 83.0, 34.0, 76.0, 38.0, 6, 7, '1-5-3-6-2-4', '8 counterweights', NULL, 1, 0, NULL, 52.0, 'Induction-hardened forged steel', 3600, 600.0, 2400.0, 1300.0, NULL),
  (8, 7, 'RS 3.48 Cast Crank', 'RS-C348', 88.4, 62.7, 25.0, 53.3, 22.0, 8, 5, '1-8-4-3-6-5-7-2', '6 counterweights', 50.0, 1, 0, 1780.0, 23.0, 'Cast nodular iron', 6000, 400.0, 350.0, 120.0, 'Bobweight in grams.'),
  (9, 2, 'AX 92mm Forged Crank', 'AX-C92', 92.0, 64.5, 25.5, 55.0, 23.0, 8, 5, '1-8-7-2-6-5-4-3', '8 counterweights', 50.0, 1, 0, 1880.0, 22.5, 'Forged 4340, nitrided', 7800, 900.0, 1700.0, 900.0, NULL),
  (10, 8, 'V-Max 4.00 Stroker', 'VM-C1016', 101.6, 64.5, 25.5, 53.3, 23.0, 8, 5, '1-8-7-2-6-5-4-3', '8 counterweights', 50.0, 1, 1, 1950.0, 24.0, 'Billet 4340, nitrided', 8500, 1200.0, 2900.0, NULL, 'Needs a small external balance weight with heavy pistons.'),
  (11, 4, 'BD66 Diesel Crank', 'BD-C99', 99.0, 80.0, 30.0, 60.0, 30.0, 8, 5, '1-2-7-8-4-5-6-3', '8 counterweights', NULL, 1, 0, NULL, 38.0, 'Forged steel, rolled fillets', 4000, 700.0, 2300.0, 1200.0, NULL),
  (12, 5, 'H35 V6 Crank', 'H35-C86', 86.0, 64.0, 24.0, 55.0, 21.0, 6, 4, '1-2-3-4-5-6', '8 counterweights', NULL, 1, 0, NULL, 17.0, 'Forged steel', 7200, 450.0, 1500.0, 800.0, 'Split-pin crank for even firing.'),
  (13, 12, 'SF25 Boxer Crank', 'SF-C79', 79.0, 60.0, 22.0, 52.0, 22.0, 4, 3, '1-3-2-4', '4 counterweights', NULL, 1, 0, NULL, 13.0, 'Forged steel', 7500, 400.0, 1400.0, 700.0, NULL),
  (14, 3, 'T60 V12 Crank', 'T60-C80', 80.0, 68.0, 22.0, 47.0, 20.0, 12, 7, '1-7-5-11-3-9-6-12-2-8-4-10', '12 counterweights', NULL, 1, 0, NULL, 27.0, 'Billet 32CrMoV13, nitrided', 8000, 700.0, 7800.0, NULL, NULL),
  (15, 9, 'CM32 Flat-6 Crank', 'CM-C744', 74.4, 60.0, 22.0, 55.0, 21.0, 6, 8, '1-6-2-4-3-5', 'none', NULL, 1, 0, NULL, 14.0, 'Forged steel', 7800, 400.0, 2600.0, 1400.0, NULL);

-- Connecting rods; center-to-center length and bores in mm.
INSERT INTO connecting_rods (id, manufacturer_id, model, part_number, center_to_center_length, big_end_diameter, big_end_width, small_end_diameter, small_end_width, beam_type, beam_width, beam_thickness, bolt_type, bolt_diameter, weight, max_rpm_rating, max_horsepower_rating, price_new, price_used, notes) VALUES
  (1, 1, 'KR20 H-Beam 139', 'KR-R139H', 139.0, 51.5, 20.0, 22.0, 21.0, 'H-beam', 17.0, 6.0, 'M9 8740 chromoly', 9.0, 0.52, 9500, 450.0, 780.0, 450.0, NULL),
  (2, 6, 'OP-16 I-Beam 133.8', 'OP-R1338', 133.8, 48.5, 19.0, 19.0, 20.0, 'I-beam', 16.0, 5.0, 'M8 stock', 8.0, 0.46, 7500, 180.0, 220.0, 90.0, NULL),
  (3, 3, 'T3 PM Rod 128', 'T3-R128', 128.0, 45.5, 18.0, 18.0, 18.0, 'powder_metal', 15.0, 5.0, 'M8 fracture-split', 8.0, 0.41, 7000, 200.0, 180.0, NULL, 'Cracked cap.'),
  (4, 4, 'BD25 Diesel Rod 165', 'BD-R165', 165.0, 59.5, 28.0, 32.0, 30.0, 'I-beam', 24.0, 8.0, 'M11 forged-rod bolt', 11.0, 1.25, 5000, 300.0, 420.0, 210.0, NULL),
  (5, 9, 'C5 I-Beam 144', 'C5-R144', 144.0, 51.3, 19.5, 21.0, 20.0, 'I-beam', 17.0, 6.0, 'M9', 9.0, 0.58, 7200, 420.0, 600.0, 300.0, NULL),
  (6, 5, 'H30 H-Beam 150', 'H30-R150', 150.0, 48.5, 20.5, 22.0, 21.0, 'H-beam', 17.5, 6.5, 'M9 8740 chromoly', 9.0, 0.6, 8000, 550.0, 1100.0, 600.0, NULL),
  (7, 4, 'BD67 Diesel Rod 200', 'BD-R200', 200.0, 79.5, 37.0, 40.0, 36.0, 'I-beam', 30.0, 10.0, 'M13 forged-rod bolt', 13.0, 2.9, 3600, 600.0, 1300.0, 700.0, NULL),
  (8, 7, 'RS 5.7 I-Beam', 'RS-R144', 144.8, 56.4, 21.5, 23.6, 24.0, 'I-beam', 19.0, 6.0, '3/8 in stock', 9.5, 0.62, 6000, 400.0, 260.0, 100.0, NULL),
  (9, 2, 'AX 6.098 H-Beam', 'AX-R155H', 154.9, 58.4, 22.0, 23.6, 24.0, 'H', 19.5, 6.5, '7/16 in 8740 chromoly', 11.1, 0.64, 7800, 900.0, 1100.0, 550.0, 'Catalogued as H; reads as H-beam.'),
  (10, 8, 'V-Max Billet 6.125', 'VM-R156B', 155.6, 56.4, 22.0, 23.6, 24.0, 'billet', 20.0, 7.0, '7/16 in custom alloy', 11.1, 0.68, 9000, 1400.0, 2200.0, NULL, NULL),
  (11, 4, 'BD66 Diesel Rod 164', 'BD-R164', 164.0, 63.5, 30.0, 36.0, 32.0, 'I-beam', 26.0, 9.0, 'M12 forged-rod bolt', 12.0, 1.7, 4000, 700.0, 1500.0, 800.0, NULL),
  (12, 5, 'H35 I-Beam 150', 'H35-R150', 150.0, 58.5, 20.5, 22.0, 21.0, 'I-beam', 17.5, 6.0, 'M9', 9.0, 0.58, 7200, 450.0, 700.0, 350.0, NULL),
  (13, 12, 'SF25 A-Beam 130.5', 'SF-R1305', 130.5, 55.5, 21.0, 23.0, 22.0, 'A-beam', 18.0, 6.0, 'M9 8740 chromoly', 9.0, 0.55, 8000, 450.0, 900.0, 450.0, NULL),
  (14, 3, 'T60 Rod 140', 'T60-R140', 140.0, 50.5, 19.0, 20.0, 20.0, 'I-beam', 16.0, 5.5, 'M9 titanium', 9.0, 0.45, 8500, 700.0, 4800.0, NULL, 'Titanium, set of twelve.'),
  (15, 9, 'CM32 Rod 127', 'CM-R127', 127.0, 58.5, 20.0, 22.0, 21.0, 'I-beam', 17.0, 6.0, 'M9', 9.0, 0.56, 7800, 400.0, 1500.0, 800.0, NULL);

-- Pistons; dish_dome_cc is positive for a dish or bowl, negative for a dome.
INSERT INTO pistons (id, manufacturer_id, model, part_number, bore_size, compression_height, pin_diameter, pin_length, dish_dome_cc, dome_height, valve_relief_intake_depth, valve_relief_intake_diameter, valve_relief_exhaust_depth, valve_relief_exhaust_diameter, ring_pack, top_ring_thickness, second_ring_thickness, oil_ring_thickness, weight, coating, skirt_coating, max_rpm, max_boost, price_new, price_used, notes) VALUES
  (1, 1, 'KR20 86mm Forged Dome', 'KR-P86D', 86.0, 29.8, 22.0, 54.0, -7.0, 1.8, 1.2, 36.0, 1.0, 31.0, '1.0/1.2/2.8 mm', 1.0, 1.2, 2.8, 0.29, 'Hard anodised crown', 'Graphite skirt', 9500, 20.0, 850.0, 450.0, NULL),
  (2, 6, 'OP-16 Cast Piston', 'OP-P81', 81.0, 23.3, 19.0, 50.0, -2.0, 0.6, NULL, NULL, NULL, NULL, '1.2/1.5/2.5 mm', 1.2, 1.5, 2.5, 0.25, '', 'Moly skirt', 7500, NULL, 260.0, 100.0, NULL),
  (3, 3, 'T3 Flat-Top', 'T3-P719', 71.9, 21.3, 18.0, 46.0, 0.0, NULL, 0.8, 29.0, 0.8, 25.0, '1.0/1.2/2.0 mm', 1.0, 1.2, 2.0, 0.21, '', '', 7000, 25.0, 300.0, NULL, NULL),
  (4, 4, 'BD25 Diesel Bowl Piston', 'BD-P92', 92.0, 49.8, 32.0, 76.0, 26.0, NULL, 0.8, 32.0, 0.8, 29.0, 'Keystone/taper/oil', 2.5, 2.0, 3.0, 0.78, 'Anodised bowl rim', 'Graphite skirt', 5000, 45.0, 620.0, 300.0, 'Reentrant bowl; dish volume is the bowl.'),
  (5, 9, 'C5 Dished Piston', 'C5-P825', 82.5, 27.2, 21.0, 52.0, 4.0, NULL, 1.0, 33.0, 1.0, 29.0, '1.2/1.5/2.8 mm', 1.2, 1.5, 2.8, 0.33, '', 'Moly skirt', 7200, 22.0, 700.0, 350.0, NULL),
  (6, 5, 'H30 Forged Dome', 'H30-P84', 84.0, 31.0, 22.0, 54.0, -5.5, 1.5, 1.0, 34.0, 1.0, 30.0, '1.0/1.2/2.8 mm', 1.0, 1.2, 2.8, 0.34, 'Thermal barrier crown', 'Graphite skirt', 8000, 25.0, 1100.0, 600.0, NULL),
  (7, 4, 'BD67 Diesel Bowl Piston', 'BD-P107', 107.0, 58.0, 40.0, 86.0, 57.0, NULL, NULL, NULL, NULL, NULL, 'Keystone/taper/oil', 3.0, 2.5, 4.0, 1.9, '', 'Graphite skirt', 3600, 60.0, 1500.0, 800.0, NULL),
  (8, 7, 'RS 4.00 D-Cup', 'RS-P1016', 101.6, 39.4, 23.6, 63.0, 10.0, NULL, 1.5, 52.0, 1.5, 42.0, '5/64 5/64 3/16 in', 1.98, 1.98, 4.76, 0.55, '', '', 6000, 10.0, 420.0, 150.0, NULL),
  (9, 2, 'AX 4.065 Forged', 'AX-P1033', 103.25, 33.6, 23.6, 63.0, 3.0, NULL, 1.3, 54.0, 1.3, 42.0, '1.2/1.5/3.0 mm', 1.2, 1.5, 3.0, 0.43, '', 'Moly skirt', 7800, 18.0, 1150.0, 600.0, NULL),
  (10, 8, 'V-Max 4.125 Dish', 'VM-P1048', 104.8, 28.1, 23.6, 63.0, 7.0, NULL, 1.5, 57.0, 1.5, 43.0, '1.0/1.2/2.0 mm', 1.0, 1.2, 2.0, 0.42, 'Hard anodised crown', 'Graphite skirt', 9000, 30.0, 1600.0, NULL, NULL),
  (11, 4, 'BD66 Diesel Piston', 'BD-P103', 103.0, 58.1, 36.0, 82.0, 42.0, NULL, NULL, NULL, NULL, NULL, 'Keystone/taper/oil', 2.8, 2.5, 3.5, 1.3, '', 'Graphite skirt', 4000, 50.0, 1400.0, 700.0, NULL),
  (12, 5, 'H35 Forged Dome', 'H35-P93', 93.0, 31.0, 22.0, 56.0, -3.5, 1.2, 1.0, 37.0, 1.0, 31.0, '1.0/1.2/2.8 mm', 1.0, 1.2, 2.8, 0.36, '', 'Graphite skirt', 7500, 20.0, 900.0, 450.0, NULL),
  (13, 12, 'SF25 Boost Dish', 'SF-P995', 99.5, 31.0, 23.0, 60.0, 14.5, NULL, 0.9, 36.0, 0.9, 32.0, '1.2/1.5/2.8 mm', 1.2, 1.5, 2.8, 0.4, 'Thermal barrier crown', 'Moly skirt', 7500, 30.0, 980.0, 500.0, NULL),
  (14, 3, 'T60 Forged Dome', 'T60-P89', 89.0, 28.1, 21.0, 52.0, -3.8, 1.4, 1.0, 36.0, 1.0, 30.0, '0.8/1.0/2.0 mm', 0.8, 1.0, 2.0, 0.27, '', 'Graphite skirt', 8500, NULL, 3400.0, NULL, 'Set of twelve.'),
  (15, 9, 'CM32 Forged Dome', 'CM-P96', 96.0, 27.1, 22.0, 56.0, -4.0, 1.3, 1.0, 36.0, 1.0, 31.0, '1.0/1.2/2.8 mm', 1.0, 1.2, 2.8, 0.35, '', 'Moly skirt', 8000, NULL, 1300.0, 700.0, NULL);

-- Camshafts; durations in crank degrees, lifts at the valve in mm. Lift curves: [lobe-relative crank angle, valve lift mm].
INSERT INTO camshafts (id, manufacturer_id, model, part_number, intake_duration_050, exhaust_duration_050, intake_duration_seat, exhaust_duration_seat, intake_lift, exhaust_lift, intake_lobe_lift, exhaust_lobe_lift, lsa, intake_centerline, exhaust_centerline, overlap, advance_built_in, profile_type, lift_curve_data_json, rocker_ratio, max_rpm_safe, weight, price_new, price_used, notes) VALUES
  (1, 7, 'RS Street 268H', 'RS-K268', 218.0, 224.0, 268.0, 280.0, 11.35, 11.63, 7.57, 7.75, 110.0, 106.0, 114.0, NULL, 4.0, 'hydraulic_flat', NULL, 1.5, 5800, 2.3, 190.0, 80.0, 'Mild street profile.'),
  (2, 7, 'RS Solid 282S', 'RS-K282', 236.0, 242.0, 282.0, 288.0, 12.7, 12.9, 8.47, 8.6, 110.0, 106.0, 114.0, NULL, 4.0, 'mechanical_flat', NULL, 1.5, 6800, 2.3, 230.0, 90.0, NULL),
  (3, 2, 'AX Stage 2 Roller', 'AX-K228', 228.0, 236.0, 278.0, 288.0, 15.2, 15.0, 8.94, 8.82, 113.0, 109.0, 117.0, NULL, 4.0, 'hydraulic_roller', '{"intake":[[-139.0,0.0],[-115.8,1.018],[-92.7,3.8],[-69.5,7.6],[-46.3,11.4],[-23.2,14.182],[0.0,15.2],[23.2,14.182],[46.3,11.4],[69.5,7.6],[92.7,3.8],[115.8,1.018],[139.0,0.0]],"exhaust":[[-144.0,0.0],[-120.0,1.005],[-96.0,3.75],[-72.0,7.5],[-48.0,11.25],[-24.0,13.995],[0.0,15.0],[24.0,13.995],[48.0,11.25],[72.0,7.5],[96.0,3.75],[120.0,1.005],[144.0,0.0]]}', 1.7, 7000, 2.6, 480.0, 250.0, NULL),
  (4, 2, 'AX Torque Roller', 'AX-K208', 208.0, 216.0, 262.0, 270.0, 12.9, 12.7, 7.59, 7.47, 116.0, 114.0, 118.0, NULL, 2.0, 'hydraulic_roller', NULL, 1.7, 6000, 2.6, 420.0, 200.0, 'Broad torque for heavy vehicles.'),
  (5, 8, 'V-Max Solid Roller 254', 'VM-K254', 254.0, 262.0, 302.0, 310.0, 17.8, 17.5, 10.47, 10.29, 108.0, 104.0, 112.0, NULL, 4.0, 'solid_roller', '{"intake":[[-151.0,0.0],[-125.8,1.192],[-100.7,4.45],[-75.5,8.9],[-50.3,13.35],[-25.2,16.608],[0.0,17.8],[25.2,16.608],[50.3,13.35],[75.5,8.9],[100.7,4.45],[125.8,1.192],[151.0,0.0]],"exhaust":[[-155.0,0.0],[-129.2,1.172],[-103.3,4.375],[-77.5,8.75],[-51.7,13.125],[-25.8,16.328],[0.0,17.5],[25.8,16.328],[51.7,13.125],[77.5,8.75],[103.3,4.375],[129.2,1.172],[155.0,0.0]]}', 1.7, 7800, 2.8, 720.0, NULL, NULL),
  (6, 1, 'KR20 Stage 2 Intake/Exhaust', 'KR-K228', 228.0, 226.0, 285.0, 280.0, 12.2, 11.0, NULL, NULL, 112.0, 110.0, 114.0, NULL, NULL, 'dohc', '{"intake":[[-142.5,0.0],[-118.8,0.817],[-95.0,3.05],[-71.2,6.1],[-47.5,9.15],[-23.8,11.383],[0.0,12.2],[23.8,11.383],[47.5,9.15],[71.2,6.1],[95.0,3.05],[118.8,0.817],[142.5,0.0]],"exhaust":[[-140.0,0.0],[-116.7,0.737],[-93.3,2.75],[-70.0,5.5],[-46.7,8.25],[-23.3,10.263],[0.0,11.0],[23.3,10.263],[46.7,8.25],[70.0,5.5],[93.3,2.75],[116.7,0.737],[140.0,0.0]]}', NULL, 8800, 3.4, 1300.0, 700.0, 'Pair of cams for the DOHC head.'),
  (7, 6, 'OP-16 Stock Pair', 'OP-K200', 200.0, 196.0, 244.0, 240.0, 8.5, 8.0, NULL, NULL, 112.0, 110.0, 114.0, NULL, NULL, 'direct_acting', NULL, NULL, 7000, 2.8, 500.0, 150.0, NULL),
  (8, 3, 'T3 Pair', 'T3-K190', 190.0, 188.0, 236.0, 232.0, 7.8, 7.4, NULL, NULL, 115.0, 113.0, 117.0, NULL, NULL, 'dohc', NULL, NULL, 6800, 2.2, 450.0, NULL, NULL),
  (9, 4, 'BD25 Diesel Pair', 'BD-K184', 184.0, 186.0, 226.0, 230.0, 8.8, 8.9, NULL, NULL, 115.0, 114.0, 116.0, NULL, NULL, 'dohc', NULL, NULL, 4800, 4.0, 620.0, 300.0, 'Low overlap for clean diesel starting.'),
  (10, 4, 'BD67 Diesel Roller', 'BD-K190', 190.0, 198.0, 240.0, 248.0, 12.0, 12.5, 8.0, 8.33, 116.0, 114.0, 118.0, NULL, NULL, 'hydraulic_roller', NULL, 1.5, 3600, 8.0, 700.0, 350.0, NULL),
  (11, 5, 'H30 Street Pair', 'H30-K232', 232.0, 228.0, 280.0, 276.0, 10.8, 10.2, NULL, NULL, 112.0, 108.0, 116.0, NULL, NULL, 'dohc', '{"intake":[[-140.0,0.0],[-116.7,0.723],[-93.3,2.7],[-70.0,5.4],[-46.7,8.1],[-23.3,10.077],[0.0,10.8],[23.3,10.077],[46.7,8.1],[70.0,5.4],[93.3,2.7],[116.7,0.723],[140.0,0.0]],"exhaust":[[-138.0,0.0],[-115.0,0.683],[-92.0,2.55],[-69.0,5.1],[-46.0,7.65],[-23.0,9.517],[0.0,10.2],[23.0,9.517],[46.0,7.65],[69.0,5.1],[92.0,2.55],[115.0,0.683],[138.0,0.0]]}', NULL, 7800, 4.2, 1100.0, 600.0, NULL),
  (12, 9, 'CH Hydraulic Roller 224', 'CH-K224', 224.0, 230.0, 270.0, 276.0, 14.0, 14.0, 8.48, 8.48, 112.0, 108.0, 116.0, NULL, 4.0, 'hydraulic_roller', NULL, 1.65, 6500, 2.7, 520.0, 260.0, NULL),
  (13, 12, 'SF25 Turbo Pair', 'SF-K216', 216.0, 212.0, 262.0, 258.0, 10.5, 10.0, NULL, NULL, 114.0, 112.0, 116.0, NULL, NULL, 'overhead_cam', NULL, NULL, 7200, 3.0, 900.0, 450.0, 'Short overlap for turbo spool.'),
  (14, 3, 'T60 V12 Set', 'T60-K236', 236.0, 232.0, 284.0, 280.0, 11.0, 10.5, NULL, NULL, 110.0, 108.0, 112.0, NULL, NULL, 'dohc', NULL, NULL, 8200, 9.5, 4400.0, NULL, 'Four camshafts.');

-- Turbochargers; wheel diameters in mm, trims = smaller wheel squared over larger squared x 100, max_flow in lb/min, max_boost in psi.
INSERT INTO turbochargers (id, manufacturer_id, model, part_number, compressor_inducer, compressor_exducer, compressor_trim, compressor_housing_ar, turbine_inducer, turbine_exducer, turbine_trim, turbine_housing_ar, compressor_map_data_json, turbine_map_data_json, bearing_type, oil_cooled, water_cooled, max_rpm, max_boost, max_flow, weight, price_new, price_used, notes) VALUES
  (1, 10, 'NB-4459', 'NB-4459', 44.5, 59.0, 57, 0.6, 53.0, 47.0, 79, 0.64, '{"pressure_ratio":[1.5,2.0,2.5,2.8],"corrected_flow_lb_min":[14.4,20.8,27.2,30.4],"efficiency":[0.74,0.76,0.75,0.72]}', NULL, 'journal', 1, 0, 190000, 22.0, 32.0, 8.5, 950.0, 450.0, 'Quick-spool unit for 1.5-2.5 L.'),
  (2, 10, 'NB-5266', 'NB-5266', 52.6, 66.0, 64, 0.6, 62.0, 54.0, 76, 0.82, '{"pressure_ratio":[1.5,2.0,2.5,3.0,3.2],"corrected_flow_lb_min":[20.2,29.2,38.2,42.8,45.0],"efficiency":[0.74,0.76,0.75,0.72,0.68]}', NULL, 'ball_bearing', 1, 1, 165000, 26.0, 45.0, 10.5, 1450.0, 800.0, NULL),
  (3, 10, 'NB-6785', 'NB-6785', 67.0, 85.0, 62, 0.7, 78.0, 70.0, 81, 0.96, NULL, NULL, 'ceramic_ball', 1, 1, 130000, 32.0, 78.0, 14.0, 2450.0, NULL, 'Big-power unit for V8s.'),
  (4, 1, 'KT-3071', 'KT-3071', 53.1, 71.1, 56, 0.6, 60.0, 53.9, 81, 0.63, '{"pressure_ratio":[1.5,2.0,2.5,3.0,3.0],"corrected_flow_lb_min":[23.4,33.8,44.2,49.4,52.0],"efficiency":[0.74,0.76,0.75,0.72,0.68]}', NULL, 'ball_bearing', 1, 1, 150000, 25.0, 52.0, 11.0, 1300.0, 700.0, NULL),
  (5, 4, 'BDT-46', 'BDT-46', 46.0, 64.0, 52, 0.55, 56.0, 49.0, 77, 0.7, NULL, NULL, 'journal', 1, 1, 175000, 30.0, 38.0, 12.0, 1100.0, 550.0, 'Diesel turbo for 2-3 L.'),
  (6, 4, 'BDT-62', 'BDT-62', 62.0, 88.0, 50, 0.7, 74.0, 66.0, 80, 1.0, '{"pressure_ratio":[1.5,2.0,2.5,3.0,3.6],"corrected_flow_lb_min":[32.4,46.8,61.2,68.4,72.0],"efficiency":[0.74,0.76,0.75,0.72,0.68]}', NULL, 'journal', 1, 1, 120000, 38.0, 72.0, 19.0, 1850.0, 900.0, 'Heavy-duty diesel turbo.'),
  (7, 2, 'AT-7598', 'AT-7598', 75.0, 98.0, 59, 0.8, 87.0, 80.0, 85, 1.06, NULL, NULL, 'ball_bearing', 1, 1, 110000, 35.0, 100.0, 17.0, 2900.0, NULL, NULL),
  (8, 12, 'SX-6182', 'SX-6182', 61.4, 82.0, 56, 0.7, 68.0, 62.0, 83, 0.82, NULL, NULL, 'ball_bearing', 1, 1, 135000, 30.0, 66.0, 13.0, 1900.0, 1000.0, NULL),
  (9, 6, 'OT-3852', 'OT-3852', 38.0, 52.0, 53, 0.48, 47.0, 41.0, 76, 0.5, NULL, NULL, 'journal', 1, 0, 220000, 18.0, 24.0, 6.0, 700.0, 300.0, 'Small unit for 1.0-1.6 L.'),
  (10, 3, 'TT-3244', 'TT-3244', 32.0, 44.0, 53, 0.42, 38.0, 33.5, 78, 0.4, NULL, NULL, 'journal', 1, 1, 250000, 20.0, 17.0, 4.5, 650.0, NULL, 'Micro turbo for three-cylinder engines.'),
  (11, 5, 'HT-88116', 'HT-88116', 88.0, 116.0, 58, 0.85, 100.0, 90.0, 81, 1.15, NULL, NULL, 'ball_bearing', 1, 1, 95000, 40.0, 140.0, 24.0, 3800.0, NULL, 'Very large frame for big diesels and race V8s.'),
  (12, 1, 'KT-2860', 'KT-2860', 47.0, 60.0, 61, 0.42, 53.8, 47.0, 76, 0.64, NULL, NULL, 'ball_bearing', 1, 1, 180000, 22.0, 35.0, 8.0, 1150.0, 600.0, NULL);

-- Superchargers; displacement in cubic inches per revolution, drive ratios crank to rotor.
INSERT INTO superchargers (id, manufacturer_id, model, part_number, type, displacement_ci, max_cfm_at_10psi, pulley_ratio_min, pulley_ratio_max, parasitic_drag_hp_at_redline, weight, price_new, price_used, notes) VALUES
  (1, 11, 'PR-62 Roots', 'PR-62', 'roots', 62.0, 420.0, 1.8, 2.6, 20.0, 14.0, 1900.0, 900.0, NULL),
  (2, 11, 'PR-90 Roots', 'PR-90', 'roots', 90.0, 600.0, 1.9, 2.5, 35.0, 20.0, 2500.0, 1300.0, NULL),
  (3, 11, 'PR-112 Roots', 'PR-112', 'roots', 112.0, 750.0, 2.0, 2.6, 45.0, 24.0, 2900.0, 1500.0, NULL),
  (4, 11, 'PR-144 Roots', 'PR-144', 'roots', 144.0, 950.0, 1.8, 2.4, 60.0, 30.0, 3600.0, 1900.0, NULL),
  (5, 11, 'PS-140 Twin-Screw', 'PS-140', 'twin_screw', 140.0, 1050.0, 2.0, 2.8, 55.0, 28.0, 4300.0, 2300.0, NULL),
  (6, 12, 'SS-174 Twin-Screw', 'SS-174', 'twin_screw', 174.0, 1300.0, 1.9, 2.6, 70.0, 34.0, 5200.0, 2800.0, NULL),
  (7, 12, 'SS-80 Twin-Screw', 'SS-80', 'twin_screw', 80.0, 620.0, 2.2, 3.2, 30.0, 17.0, 3100.0, 1600.0, 'Sized for 1.6-2.5 L fours.'),
  (8, 11, 'PR-255 Hi-Helix Roots', 'PR-255', 'roots', 255.0, 1700.0, 1.6, 2.2, 110.0, 45.0, 6900.0, NULL, 'Large blower for big V8s.'),
  (9, 5, 'HC-1 Centrifugal', 'HC-1', 'centrifugal', NULL, 900.0, 3.0, 3.8, 40.0, 11.0, 3300.0, 1700.0, NULL),
  (10, 5, 'HC-2 Centrifugal', 'HC-2', 'centrifugal', NULL, 1250.0, 2.8, 3.6, 55.0, 13.0, 4100.0, 2100.0, NULL),
  (11, 12, 'SC-75 Centrifugal', NULL, 'centrifugal', NULL, 700.0, 3.2, 4.2, 28.0, 9.0, 2600.0, 1300.0, NULL),
  (12, 2, 'AX-108 Roots', 'AX-108', 'roots', 108.0, 720.0, 1.9, 2.7, 42.0, 23.0, 2700.0, 1400.0, NULL);

-- Intake manifolds; runner length and diameter in mm, cross-section in cm2, plenum in L.
INSERT INTO intake_manifolds (id, manufacturer_id, model, part_number, configuration, runner_length, runner_diameter, runner_cross_section, runner_taper, plenum_volume, plenum_shape, throttle_body_size, throttle_body_count, injector_bung_size, injector_location, weight, price_new, price_used, notes) VALUES
  (1, 12, 'SI-AX Long Runner', 'SI-AX92', 'single_plane', 350.0, 50.0, 19.6, '3 degree taper', 4.0, 'rectangular', 92.0, 1, '14 mm O-ring', 'port', 7.5, 1100.0, 600.0, NULL),
  (2, 2, 'AI-350 Dual Plane', 'AI-350D', 'dual_plane', 180.0, 46.0, 16.6, 'straight', 2.2, 'divided', 90.0, 1, '14 mm O-ring', 'port', 8.0, 420.0, 200.0, NULL),
  (3, 2, 'AI-350 Single Plane', 'AI-350S', 'single_plane', 140.0, 48.0, 18.1, 'straight', 3.5, 'open', 95.0, 1, '14 mm O-ring', 'port', 7.0, 450.0, 220.0, NULL),
  (4, 8, 'V-Max Tunnel Ram', 'VM-TR', 'tunnel_ram', 230.0, 52.0, 21.2, '1 degree taper', 6.5, 'box', 90.0, 2, '14 mm O-ring', 'port', 13.0, 1500.0, NULL, 'Two throttle bodies on a tall plenum.'),
  (5, 1, 'KR20 ITB Kit', 'KR-ITB45', 'itb', 250.0, 45.0, 15.9, 'velocity stacks', NULL, '', 45.0, 4, '14 mm O-ring', 'port', 6.0, 2600.0, 1500.0, NULL),
  (6, 1, 'KR20 Street Plenum', 'KR-SP70', 'single_plane', 280.0, 42.0, 13.9, 'straight', 3.5, 'log', 70.0, 1, '14 mm O-ring', 'port', 4.5, 950.0, 500.0, NULL),
  (7, 6, 'OP-16 Stock Manifold', 'OP-IM55', 'single_plane', 350.0, 36.0, 10.2, 'straight', 2.2, 'curved', 55.0, 1, '11 mm O-ring', 'port', 3.0, 300.0, 90.0, NULL),
  (8, 5, 'H30 Sheet Metal', 'H30-SM80', 'sheet_metal', 210.0, 48.0, 18.1, '2 degree taper', 6.0, 'log', 80.0, 1, '14 mm O-ring', 'port', 5.0, 1400.0, NULL, 'Fabricated boost plenum.'),
  (9, 3, 'T60 ITB Set', 'T60-ITB46', 'itb', 230.0, 44.0, 15.2, 'velocity stacks', NULL, '', 46.0, 12, '14 mm O-ring', 'port', 11.0, 8200.0, NULL, 'Individual throttle per cylinder.'),
  (10, 4, 'BD25 Diesel Intake', 'BD-IM25', 'log_style', 120.0, 50.0, 19.6, 'straight', 1.8, 'log', 60.0, 1, '', 'direct', 4.0, 380.0, 150.0, 'Throttle flap for EGR control.'),
  (11, 4, 'BD67 Diesel Intake', 'BD-IM67', 'log_style', 100.0, 60.0, 28.3, 'straight', 5.0, 'log', NULL, 1, '', 'direct', 9.0, 520.0, 220.0, NULL),
  (12, 9, 'CH Hemi Dual Plane', 'CH-IM92', 'dual_plane', 190.0, 50.0, 19.6, 'straight', 3.0, 'divided', 92.0, 1, '14 mm O-ring', 'port', 9.5, 650.0, 320.0, NULL),
  (13, 12, 'SI Boost Plenum 4-cyl', 'SI-BP80', 'sheet_metal', 160.0, 50.0, 19.6, 'straight', 4.5, 'tapered log', 80.0, 1, '14 mm O-ring', 'port', 4.2, 1250.0, 650.0, NULL);

COMMIT;
