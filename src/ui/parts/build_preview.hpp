#pragma once

#include <string>
#include <vector>

#include "database/apply_build.hpp"
#include "database/catalogue_queries.hpp"
#include "ui/parts/selected_build_part.hpp"

namespace velmok::ui::panels {

// The options of both the dry run and the real apply: a 1.0 mm gasket, the
// gasket bore from the engine's bore, no change of cylinder count, no drive ratio.
database::ApplyOptions browserApplyOptions();

// Reads every build part's record again by id. A part that cannot be used
// (id not a number, row gone, category without a mapping, a failed read) is
// left out and described in `skipped`, in build order.
database::BuildSelection resolveBuildSelection(database::PartsDatabase& database,
                                               const std::vector<SelectedBuildPart>& parts,
                                               std::vector<std::string>& skipped);

// "key: old -> new" as compact JSON; "(absent)" for a key that did not exist.
// Text that is not valid UTF-8 is shown with replacement characters.
std::string keyChangeLine(const database::KeyChange& change);

// What the preview lists: the changes whose value differs from what the key
// holds now (a number equal in value counts as the same), in their order.
std::vector<database::KeyChange> keysThatChange(const std::vector<database::KeyChange>& changes);

inline constexpr const char* kNoKeyChanges = "No configuration key changes.";

}  // namespace velmok::ui::panels
