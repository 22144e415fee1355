/*
 * Keeps a JSON document in root_ and reads, edits, loads and saves it through dotted keys.
 * parsePath splits a key, and lookup, edit and removal walk down from the root one component at a
 * time; only objects can be entered, so array elements cannot be addressed. The converters in
 * detail see a bare value and throw standard exceptions without a key, while require, the range
 * check, loading and saving raise ConfigException naming the key or path. Saving checks and
 * serialises the whole document before the file is written.
 */
#include "utils/config/config.hpp"

#include "utils/config/json_text.hpp"
#include "utils/io/atomic_file.hpp"
#include "utils/io/regular_file.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmok::utils::config {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kMissingKeyHint =
    " | Hint: check for typos in the dotted key path or add the value to the configuration.";
constexpr const char* kLoadOpenHint =
    " | Hint: verify the file exists, is readable, and that the path is correct relative to the "
    "current working directory.";
constexpr const char* kParseHint =
    " | Hint: validate JSON syntax (matching braces/brackets, quoted keys, no trailing commas).";
constexpr const char* kSaveOpenHint = " | Hint: verify the parent directory exists and is writable.";
constexpr const char* kSaveWriteHint =
    " | Hint: verify the disk has free space and that the parent directory is writable.";
constexpr const char* kSerializeHint =
    " | Hint: configuration likely contains values that cannot be encoded as JSON (e.g. NaN, "
    "infinity, or non-UTF-8 strings).";
// Keeps the error message of require short: a document with eleven top-level keys shows ten of
// them followed by an ellipsis.
constexpr std::size_t kMaxListedTopLevelKeys = 10;

// Text of the library's own type error, for conversions the library would accept
// but the document refuses (booleans as numbers).
std::string libraryTypeError(const char* expected, const json& value) {
    return std::string("[json.exception.type_error.302] type must be ") + expected + ", but is " +
           value.type_name();
}

std::string strerrorSnippet(int err) { return utils::io::describeErrno(err); }

// The file's full name; through a link, the name given and where it leads,
// so a refusal of /dev/zero still names the file the user chose.
std::string canonicalize(const std::string& path) {
    // The name is only decoration for an error message, so any failure here falls back to the path
    // as given. The error-code overloads cover file system errors, and the catch covers what
    // building paths and strings can still throw.
    try {
        std::error_code ec;
        // From the absolute form: a relative name none of whose parts exists
        // would stay relative and never equal it.
        const fs::path absolute = fs::absolute(fs::path(path), ec);
        if (ec) {
            return path;
        }
        // The weak form resolves the part of the path that exists and appends the rest, so a file
        // about to be saved for the first time also gets its full name.
        fs::path canonical = fs::weakly_canonical(absolute, ec);
        if (ec) {
            return path;
        }
        // Comparing normalised forms keeps a mere "./" or a doubled slash from being reported as a
        // link; only a path that really resolves elsewhere shows both names.
        if (absolute.lexically_normal() != canonical) {
            return path + " (leads to " + canonical.string() + ")";
        }
        return canonical.string();
    } catch (...) {
        return path;
    }
}

std::string formatParseError(const std::string& path, const std::string& detail,
                             std::optional<std::size_t> position) {
    std::string out = "[Config] Parse failed: invalid JSON";
    // Only the library's own parse error knows a position; for other failures the byte is left out
    // and the detail text has to do.
    if (position) {
        out += " at byte " + std::to_string(*position);
    }
    if (!path.empty()) {
        out += " | Path: " + path;
    }
    out += " | Detail: " + detail;
    out += kParseHint;
    return out;
}

std::string saveWriteError(int err, const std::string& shownPath) {
    return "[Config] Save failed: cannot write file (" + strerrorSnippet(err) + ") | Path: " +
           shownPath + kSaveWriteHint;
}

// Dotted key of the first non-finite number in the document, with the value's
// text; empty when every number is finite.
std::optional<std::pair<std::string, double>> findNonFinite(const json& root) {
    struct Item {
        const json* value;
        std::string key;
    };
    // An explicit stack replaces recursion, so a deeply nested document cannot exhaust the call
    // stack. The items point into the document, which stays unchanged during the walk.
    std::vector<Item> stack{{&root, ""}};
    while (!stack.empty()) {
        // Moved out before the pop, because the pushes below may reallocate the stack and would
        // leave a reference to its top dangling.
        Item item = std::move(stack.back());
        stack.pop_back();
        const json& v = *item.value;
        if (v.is_number_float()) {
            double d = v.get<double>();
            if (!std::isfinite(d)) {
                // For {"a": {"b": [1, NaN]}} the key reads "a.b[1]". A document that is itself a
                // bare number has no key, hence "(root)".
                return std::make_pair(item.key.empty() ? std::string("(root)") : item.key, d);
            }
        } else if (v.is_object()) {
            // Reverse order so the first member in key order is reported first.
            for (auto it = v.rbegin(); it != v.rend(); ++it) {
                stack.push_back({&it.value(), item.key.empty() ? it.key() : item.key + "." + it.key()});
            }
        } else if (v.is_array()) {
            // The test comes before the decrement, so the unsigned index runs from size - 1 down
            // to 0 and an empty array is skipped without wrapping round.
            for (std::size_t i = v.size(); i-- > 0;) {
                stack.push_back({&v[i], item.key + "[" + std::to_string(i) + "]"});
            }
        }
    }
    return std::nullopt;
}

}  // namespace

namespace detail {

void throwKeyNotFound(const std::string& operation, const std::string& key) {
    throw ConfigException("[Config] " + operation + " failed: configuration key not found | Key: " +
                          key + kMissingKeyHint);
}

void throwTypeMismatch(const std::string& key, const std::string& expected,
                       const std::string& actual, const std::string& detail) {
    throw ConfigException("[Config] get failed: type mismatch | Key: " + key + " | Expected: " +
                          expected + " | Actual: " + actual + " | Detail: " + detail +
                          " | Hint: requested C++ type does not match the JSON value's type; fix "
                          "the configuration or pick a compatible type.");
}

void throwOutOfRange(const std::string& key, double lo, double hi, double actual) {
    throw ConfigException("[Config] requireInRange failed: value out of range | Key: " + key +
                          " | Expected: [" + std::to_string(lo) + ", " + std::to_string(hi) +
                          "] | Actual: " + std::to_string(actual) +
                          " | Hint: edit the configuration so the value falls within the "
                          "documented bounds.");
}

double toDouble(const json& value) {
    // Integers still convert, so 2 reads as 2.0; only true and false are turned away, instead of
    // passing as 1 and 0.
    if (value.is_boolean()) {
        throw std::runtime_error(libraryTypeError("number", value));
    }
    return value.get<double>();
}

int toInt(const json& value) {
    const std::string outOfRange = "integer value outside the range of a 32-bit integer (" +
                                   std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) +
                                   "): ";
    // Must come before the signed test, since the library counts unsigned values as integers too.
    // Read as a signed 64-bit number, a value above that type's maximum would turn negative and be
    // reported wrongly.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        // A plain conversion by the library would narrow silently; with this check 3000000000 is
        // refused instead of arriving as some other int.
        if (v > static_cast<std::uint64_t>(INT_MAX)) {
            throw std::out_of_range(outOfRange + std::to_string(v));
        }
        return static_cast<int>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < INT_MIN || v > INT_MAX) {
            throw std::out_of_range(outOfRange + std::to_string(v));
        }
        return static_cast<int>(v);
    }
    if (value.is_number_float()) {
        // The bounds are open and one beyond the int limits because the fraction is dropped:
        // 2147483647.9 becomes 2147483647, while 2147483648.0 is refused. Both limits are exact in
        // a double. The negated condition also catches NaN, for which every comparison is false.
        double d = value.get<double>();
        // Truncation toward zero is defined only when the result fits.
        if (!(d > static_cast<double>(INT_MIN) - 1.0 && d < static_cast<double>(INT_MAX) + 1.0)) {
            throw std::out_of_range(outOfRange + value.dump());
        }
        return static_cast<int>(d);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return value.get<int>();  // raises the library's type error
}

bool toBool(const json& value) { return value.get<bool>(); }

std::string toString(const json& value) { return value.get<std::string>(); }

std::vector<int> toIntList(const json& value) {
    if (!value.is_array()) {
        return value.get<std::vector<int>>();  // raises the library's type error
    }
    std::vector<int> out;
    out.reserve(value.size());
    // Converting element by element applies the rules of toInt to each one, so [1, 2.7, true]
    // gives 1, 2, 1, and a single unsuitable element makes the whole list fail.
    for (const json& element : value) {
        out.push_back(toInt(element));
    }
    return out;
}

std::vector<double> toDoubleList(const json& value) {
    if (!value.is_array()) {
        return value.get<std::vector<double>>();  // raises the library's type error
    }
    std::vector<double> out;
    out.reserve(value.size());
    for (const json& element : value) {
        out.push_back(toDouble(element));
    }
    return out;
}

std::string expectedTypeName(const std::type_info& info) {
    // In words a user can act on, never a compiler's type name.
    if (info == typeid(double)) return "a number";
    if (info == typeid(int)) return "a whole number";
    if (info == typeid(bool)) return "true or false";
    if (info == typeid(std::string)) return "text";
    if (info == typeid(std::vector<int>)) return "a list of whole numbers";
    if (info == typeid(std::vector<double>)) return "a list of numbers";
    // Types not listed above end up with this vague wording, so a newly supported type needs its
    // own line.
    return "a JSON value";
}

}  // namespace detail

// Empty pieces are dropped, so "a..b", ".a.b" and "a.b." all name the same value as "a.b". An
// empty key, or one made of dots alone, gives no parts, which the callers take to mean the whole
// document.
std::vector<std::string> Config::parsePath(const std::string& key) {
    std::vector<std::string> parts;
    std::istringstream stream(key);
    std::string piece;
    while (std::getline(stream, piece, '.')) {
        if (!piece.empty()) {
            parts.push_back(piece);
        }
    }
    return parts;
}

// Returns a pointer into root_, or null when a component is missing or its parent is not an
// object. An empty key returns the root itself. The pointer should not be kept across an edit,
// which may move or destroy the value.
const json* Config::findKey(const std::string& key) const {
    const json* current = &root_;
    for (const std::string& component : parsePath(key)) {
        if (!current->is_object()) {
            return nullptr;
        }
        auto it = current->find(component);
        if (it == current->end()) {
            return nullptr;
        }
        current = &*it;
    }
    return current;
}

const json& Config::require(const std::string& key) const {
    if (const json* found = findKey(key)) {
        return *found;
    }
    // The path is walked a second time, only on failure, to find where it breaks off.
    std::string message = "[Config] require failed: configuration key not found | Key: " + key;
    const json* current = &root_;
    for (const std::string& component : parsePath(key)) {
        // A parent that is not an object counts as missing its child: with {"a": 5} and the key
        // "a.b.c", the component reported is "b".
        auto it = current->is_object() ? current->find(component) : current->end();
        if (!current->is_object() || it == current->end()) {
            message += " | First missing component: " + component;
            break;
        }
        current = &*it;
    }
    message += " | Available top-level keys: ";
    if (root_.is_object()) {
        if (root_.empty()) {
            message += "(none)";
        } else {
            std::size_t listed = 0;
            for (auto it = root_.begin(); it != root_.end() && listed < kMaxListedTopLevelKeys;
                 ++it, ++listed) {
                if (listed > 0) {
                    message += ", ";
                }
                message += it.key();
            }
            if (root_.size() > kMaxListedTopLevelKeys) {
                message += ", ...";
            }
        }
    } else {
        // A root that is an array or a plain value has no keys to list, so its type is named
        // instead.
        message += std::string("(parent type is ") + root_.type_name() + ")";
    }
    message += kMissingKeyHint;
    throw ConfigException(message);
}

void Config::requireInRange(const std::string& key, double lo, double hi) const {
    const double v = get<double>(key);
    // Has to precede the comparison below: NaN compares false with both bounds and would pass as
    // in range.
    if (!std::isfinite(v)) {
        throw ConfigException("[Config] requireInRange failed: value is not a finite number | Key: " +
                              key + " | Expected: [" + std::to_string(lo) + ", " +
                              std::to_string(hi) + "] | Actual: " + std::to_string(v) +
                              " | Hint: edit the configuration so the value is a finite number "
                              "within the documented bounds.");
    }
    // Both bounds belong to the range, so a value equal to lo or hi is accepted.
    if (lo > v || v > hi) {
        detail::throwOutOfRange(key, lo, hi, v);
    }
}

void Config::createNestedKey(const std::string& key, const json& value) {
    const std::vector<std::string> parts = parsePath(key);
    if (parts.empty()) {
        // An empty key addresses the root, so the value replaces the entire document.
        root_ = value;
        return;
    }
    json* current = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Whatever stands in the way of the path is replaced: setting "a.b" when "a" holds 5 or an
        // array discards that value and makes "a" an object. It also turns a null root into an
        // object.
        if (!current->is_object()) {
            *current = json::object();
        }
        auto it = current->find(parts[i]);
        if (it == current->end()) {
            // The new object is entered through the iterator that emplace returns, so the chain of
            // missing parents is built in a single pass.
            it = current->emplace(parts[i], json::object()).first;
        }
        current = &*it;
    }
    // The loop stops at the parent of the last component, so the parent needs the same check
    // before the final key is written.
    if (!current->is_object()) {
        *current = json::object();
    }
    (*current)[parts.back()] = value;
}

void Config::remove(const std::string& key) {
    const std::vector<std::string> parts = parsePath(key);
    if (parts.empty()) {
        // Clearing the root leaves an empty object, not null, so the document can still be
        // searched and listed as one.
        root_ = json::object();
        return;
    }
    json* current = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Unlike createNestedKey, this walk never creates or replaces a parent; a path that does
        // not exist leaves the document as it was.
        if (!current->is_object()) {
            return;
        }
        auto it = current->find(parts[i]);
        if (it == current->end()) {
            return;
        }
        current = &*it;
    }
    // Removing the last member leaves its parent behind as an empty object.
    if (current->is_object()) {
        current->erase(parts.back());
    }
}

Config Config::fromFile(const std::string& path) {
    const std::string shown = canonicalize(path);
    // A pipe (`<(...)`) or a device reads as a stream, up to the size limit.
    const auto file = utils::io::readFileUpTo(path);
    using Read = utils::io::RegularFileRead::Status;
    // The specific statuses are tested before the general ok() check, so each gets its own
    // wording; the size limit is reported without an errno text.
    if (file.status == Read::TooLarge) {
        throw ConfigException("[Config] Load failed: file is " + file.problem + " | Path: " + shown);
    }
    if (file.status == Read::Missing || file.status == Read::CannotOpen) {
        throw ConfigException("[Config] Load failed: cannot open file (" + strerrorSnippet(file.error) +
                              ") | Path: " + shown + kLoadOpenHint);
    }
    if (!file.ok()) {
        // With no system error recorded, an errno text would say nothing useful, so the reader's
        // own description is shown.
        if (file.error == 0) {  // a socket or a block device
            throw ConfigException("[Config] Load failed: cannot read file (" + file.problem + ") | Path: " + shown +
                                  kLoadOpenHint);
        }
        throw ConfigException("[Config] Load failed: cannot read file (" + strerrorSnippet(file.error) +
                              ") | Path: " + shown + kLoadOpenHint);
    }
    const std::string& text = file.content;

    // The whole file must be one JSON value: text after it is a syntax error,
    // and so is a member named twice in one object.
    try {
        // The handlers run from specific to general: the library's parse error comes first because
        // it derives from std::exception, and the last handler would lose its byte position.
        return Config(parseJsonText(text));
    } catch (const json::parse_error& e) {
        throw ConfigException(formatParseError(shown, e.what(), e.byte));
    } catch (const JsonNestingError& e) {
        // Refused at the depth, before the rest was read: whether the rest
        // is valid JSON is not known.
        throw ConfigException("[Config] Load failed: " + std::string(e.what()) + " | Path: " + shown +
                              " | Hint: no configuration nests this deep, and the file was read no further; "
                              "check what wrote it.");
    } catch (const std::exception& e) {
        throw ConfigException(formatParseError(shown, e.what(), std::nullopt));
    }
}

void Config::saveToFile(const std::string& path, int indent) const {
    const std::string shown = canonicalize(path);

    // Serialise before touching the disk, so a bad document leaves the file alone.
    if (auto bad = findNonFinite(root_)) {
        // The library writes NaN and infinity as null without an error, so without this check the
        // value would be lost silently and the file would look valid.
        throw ConfigException("[Config] Save failed: JSON serialization error | Path: " + shown +
                              " | Detail: value at key " + bad->first + " is not a finite number (" +
                              std::to_string(bad->second) + ")" + kSerializeHint);
    }
    std::string text;
    try {
        // The strict handler throws on invalid UTF-8 instead of replacing or dropping bytes. A
        // negative indent gives the compact form on one line.
        text = root_.dump(indent, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& e) {
        throw ConfigException("[Config] Save failed: JSON serialization error | Path: " + shown +
                              " | Detail: " + e.what() + kSerializeHint);
    }

    // The original path is used for writing; the shown name serves messages only and may contain
    // the "leads to" text.
    const auto written = io::writeFileAtomically(path, text);
    if (!written.ok) {
        // A refusal carries its own explanation, so it is tested before the cases that rely on an
        // errno.
        if (!written.refusal.empty()) {
            throw ConfigException("[Config] Save failed: " + written.refusal + " | Path: " + shown);
        }
        if (std::string(written.step) == "open") {
            throw ConfigException("[Config] Save failed: cannot open file for writing (" +
                                  strerrorSnippet(written.error) + ") | Path: " + shown + kSaveOpenHint);
        }
        // Every step other than opening ends up here, with the hint about disk space.
        throw ConfigException(saveWriteError(written.error, shown));
    }
}

}  // namespace velmok::utils::config
