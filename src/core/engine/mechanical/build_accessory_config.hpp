#pragma once

#include "core/engine/mechanical/accessory_load_model.hpp"
#include "utils/config/config.hpp"

namespace velmok::core::engine::thermodynamics {

// Reads the "mechanical.accessories." settings; every key is optional and the
// others are read only when "enabled" is true.
mechanical::AccessoryConfig buildAccessoryConfig(const utils::config::Config& config);

}  // namespace velmok::core::engine::thermodynamics
