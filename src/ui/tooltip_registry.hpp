#pragma once

// The process-wide list of help entries for the fields a user meets in the
// engine editor, the simulation set-up dialog and the parts browser. The Field
// Reference window lists and searches it; nothing looks an entry up by key.
#include <string>
#include <vector>

namespace velmok::ui {

struct TooltipEntry {
    std::string key;    // short field identifier, e.g. "bore_mm"
    std::string label;  // the field's display name
    std::string text;   // help text, lines separated by '\n'
};

class TooltipRegistry {
public:
    // The one registry, filled with the built-in table on first use; the
    // first-use construction is thread-safe.
    static TooltipRegistry& instance();

    // Appends copies of the three texts; duplicates and empty texts are kept.
    void addEntry(const std::string& key, const std::string& label, const std::string& text);

    // Every entry, in the order added.
    const std::vector<TooltipEntry>& entries() const { return entries_; }

    TooltipRegistry(const TooltipRegistry&) = delete;
    TooltipRegistry& operator=(const TooltipRegistry&) = delete;

private:
    TooltipRegistry();

    std::vector<TooltipEntry> entries_;
};

}  // namespace velmok::ui
