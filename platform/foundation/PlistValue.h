// One value of a property list: what user defaults, plists in Documents and
// cached server replies hold.
//
// A value is empty (nothing stored), a boolean, an integer, a real, a text,
// a date, bytes, an array or a dictionary. The typed readers convert the way
// the application expects of stored settings: a number read as text gives
// its decimal form, a text read as a number is parsed, "YES"/"true"/"1" read
// as a boolean is true. Nothing here throws.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace murrex::platform {

class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    using Data = std::vector<uint8_t>;
    // A point in time to the microsecond; the XML form keeps whole seconds.
    struct Date {
        int64_t unixMicros { 0 };
        static Date fromWallTime(WallTime t);
        WallTime wallTime() const;
        bool operator==(const Date&) const = default;
    };

    enum class Type { Empty, Boolean, Integer, Real, String, Date, Data, Array, Dictionary };

    PlistValue() = default;
    PlistValue(bool v) : m_value(v) { }
    PlistValue(int v) : m_value(int64_t { v }) { }
    PlistValue(int64_t v) : m_value(v) { }
    PlistValue(double v) : m_value(v) { }
    PlistValue(std::string v) : m_value(std::move(v)) { }
    PlistValue(const char* v) : m_value(std::string(v ? v : "")) { }
    PlistValue(Date v) : m_value(v) { }
    PlistValue(Data v) : m_value(std::move(v)) { }
    PlistValue(Array v) : m_value(std::move(v)) { }
    PlistValue(Dictionary v) : m_value(std::move(v)) { }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isEmpty() const { return type() == Type::Empty; }

    // Exact access: nullptr when the value holds another type.
    const bool* boolean() const { return std::get_if<bool>(&m_value); }
    const int64_t* integer() const { return std::get_if<int64_t>(&m_value); }
    const double* real() const { return std::get_if<double>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Date* date() const { return std::get_if<Date>(&m_value); }
    const Data* data() const { return std::get_if<Data>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    Array* array() { return std::get_if<Array>(&m_value); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }

    // Converting readers for settings (see the file comment).
    std::optional<std::string> toString() const;
    std::optional<int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBool() const;

    // Dictionary member, or nullptr (also when this is no dictionary).
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue&) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Date, Data, Array, Dictionary> m_value;
};

}
