#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace velmok::utils::config {

// The one exception type for configuration failures; it carries only its message.
class ConfigException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

[[noreturn]] void throwKeyNotFound(const std::string& operation, const std::string& key);
[[noreturn]] void throwTypeMismatch(const std::string& key, const std::string& expected,
                                    const std::string& actual, const std::string& detail);
[[noreturn]] void throwOutOfRange(const std::string& key, double lo, double hi, double actual);

// Conversion of one found JSON value to the requested type. Each throws a
// std::exception whose what() is the detail text on failure; the caller turns
// it into the type-mismatch message or into a default.
double toDouble(const nlohmann::json& value);
int toInt(const nlohmann::json& value);
bool toBool(const nlohmann::json& value);
std::string toString(const nlohmann::json& value);
std::vector<int> toIntList(const nlohmann::json& value);
std::vector<double> toDoubleList(const nlohmann::json& value);

template <typename T>
T convert(const nlohmann::json& value) {
    if constexpr (std::is_same_v<T, double>) {
        return toDouble(value);
    } else if constexpr (std::is_same_v<T, int>) {
        return toInt(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return toBool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return toString(value);
    } else if constexpr (std::is_same_v<T, std::vector<int>>) {
        return toIntList(value);
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
        return toDoubleList(value);
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return value;
    } else {
        static_assert(sizeof(T) == 0, "Config: unsupported value type");
    }
}

// Run-time type name of the requested type, as the type-mismatch message shows it.
std::string expectedTypeName(const std::type_info& info);

}  // namespace detail

// One JSON document addressed by dotted keys ("geometry.bore_mm"). Required
// reads throw ConfigException; reads with a default and optional reads never throw.
class Config {
public:
    Config() = default;
    explicit Config(nlohmann::json root) : root_(std::move(root)) {}

    // Splits a dotted key into its non-empty components.
    static std::vector<std::string> parsePath(const std::string& key);

    // The value at the key, or null; the root for a key without components.
    const nlohmann::json* findKey(const std::string& key) const;

    // The value at the key; throws the require message (with the first missing
    // component and the available top-level keys) when it is missing.
    const nlohmann::json& require(const std::string& key) const;

    // Required read: double, int, bool, std::string, std::vector<int>,
    // std::vector<double> or nlohmann::json.
    template <typename T>
    T get(const std::string& key) const {
        const nlohmann::json* value = findKey(key);
        if (value == nullptr) {
            detail::throwKeyNotFound("get", key);
        }
        try {
            return detail::convert<T>(*value);
        } catch (const std::exception& e) {
            detail::throwTypeMismatch(key, detail::expectedTypeName(typeid(T)), value->type_name(),
                                      e.what());
        }
    }

    // Read with a default: the default when the key is missing or does not convert.
    template <typename T>
    T get(const std::string& key, const T& defaultValue) const {
        return getOptional<T>(key).value_or(defaultValue);
    }
    std::string get(const std::string& key, const char* defaultValue) const {
        return get<std::string>(key, std::string(defaultValue));
    }

    // Optional read: empty when the key is missing or the value does not convert.
    template <typename T>
    std::optional<T> getOptional(const std::string& key) const {
        try {
            const nlohmann::json* value = findKey(key);
            if (value == nullptr) {
                return std::nullopt;
            }
            return detail::convert<T>(*value);
        } catch (...) {
            return std::nullopt;
        }
    }

    // Required number read that must lie in [lo, hi]; a value that is not a
    // finite number is refused too.
    void requireInRange(const std::string& key, double lo, double hi) const;

    // Stores a number (as floating point) or a text at the key, creating missing objects on the way.
    template <typename T>
    void set(const std::string& key, const T& value) {
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, bool>) {
            createNestedKey(key, nlohmann::json(value));
        } else if constexpr (std::is_convertible_v<const T&, std::string>) {
            createNestedKey(key, nlohmann::json(std::string(value)));
        } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            createNestedKey(key, nlohmann::json(static_cast<double>(value)));
        } else {
            static_assert(sizeof(T) == 0, "Config::set stores numbers, texts and truth values");
        }
    }

    // Stores a copy of any JSON value at the key (the general form behind set).
    void createNestedKey(const std::string& key, const nlohmann::json& value);

    // Deletes the member at the key; silent when it is absent.
    void remove(const std::string& key);

    // True when the key addresses a value.
    bool has(const std::string& key) const { return findKey(key) != nullptr; }

    static Config fromFile(const std::string& path);

    // Writes the document atomically: a temporary file in the same folder is
    // written, flushed and closed, then renamed over the target.
    void saveToFile(const std::string& path, int indent = 4) const;

    const nlohmann::json& root() const { return root_; }

private:
    nlohmann::json root_;
};

}  // namespace velmok::utils::config
