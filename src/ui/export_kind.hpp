#pragma once

// The export a window asks for: the results CSV (0), the results JSON (1) or
// the CSV of all runs (2). One type with the export writers, so a request
// from the window reaches them unchanged.
#include "app/result_export.hpp"

namespace velmok::ui {

using ExportKind = velmok::app::ExportKind;

}  // namespace velmok::ui
