#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/catalogue_queries.hpp"
#include "database/part.hpp"

namespace velmok::ui::dialogs {

// Field-by-field texts of two or three parts of one kind.
struct CompareTable {
    struct Row {
        std::string label;               // a top-level key of the parts' JSON form
        std::vector<std::string> cells;  // one per part, "-" where the part lacks the key
        bool differs = false;            // some cell is not identical to the first
    };
    std::vector<std::string> headers;  // "maker model" per part
    std::vector<Row> rows;             // keys in byte order
};

// The state of the "Compare Parts" popup; the parts browser fills it and draws it.
struct PartsCompareDialog {
    bool open = false;
    bool openRequested = false;
    CompareTable table;
    std::string message;  // when set, shown instead of the table

    // Shows only the message next time: the table is emptied.
    void openError(std::string text);
    // Opens the popup when requested and draws it while open.
    void render();
};

// The table of the given records: headers, then one row per key any of
// them has, in byte order of the keys. Strings are shown without quotes,
// anything else as compact JSON (invalid UTF-8 replaced, never thrown).
CompareTable buildCompareTable(const std::vector<std::shared_ptr<database::Part>>& parts);

}  // namespace velmok::ui::dialogs

namespace velmok::ui::panels {

// The record of a browser category key and id; empty when the key is
// unknown or no row has the id. A failing read is logged, described in
// `error` and also gives an empty pointer.
std::shared_ptr<database::Part> fetchPartById(database::PartsDatabase& database, const std::string& categoryKey,
                                              int id, std::string* error);

// Catalogue id text to int the way the standard string-to-int conversion reads
// it (leading blanks and a sign accepted, trailing characters ignored); empty
// when there is no number or it is outside int.
std::optional<int> parsePartId(const std::string& text);

}  // namespace velmok::ui::panels
