#pragma once

#include "utils/config/config.hpp"

#include <array>
#include <string>
#include <vector>

namespace velmok::core::engine::names {

// The intake and exhaust port classes, in the order of their HeadType values.
inline constexpr std::array<const char*, 5> kHeadTypes = {"economy_2v", "performance_2v", "economy_4v",
                                                          "performance_4v", "high_port_4v"};

// A text key whose value is one of a short list of names. The readers match
// exactly and give a default for any other text, so a misspelt name would run
// as some other choice without a word.
struct NamedChoice {
    const char* key;
    std::vector<const char*> names;
};

// Keys whose name selects a model or a figure: any other name is refused on load.
const std::vector<NamedChoice>& choicesThatMoveFigures();

// Keys whose name is kept as a label that changes no figure: any other name is
// only told about.
const std::vector<NamedChoice>& choicesKeptAsLabels();

// The accepted names as a message lists them: "a", "b", "c", in the table's order.
std::string acceptedNamesText(const NamedChoice& choice);

// True when the key's value, where present and text, is one of its names.
bool isAcceptedName(const NamedChoice& choice, const std::string& given);

// One warning for each label key of the document whose text is not one of its
// names; the document's text is quoted bounded, as a run's warning quotes it.
std::vector<std::string> unknownLabelNameWarnings(const utils::config::Config& document);

}  // namespace velmok::core::engine::names
