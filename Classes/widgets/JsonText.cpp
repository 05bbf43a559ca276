// nlohmann/json does the reading and writing; only this file sees it.
#include "Classes/widgets/JsonText.h"

#include <nlohmann/json.hpp>

namespace murrex {

using platform::PlistValue;

namespace {

// Converts between JSON text and property-list values by walking the value tree recursively in
// each direction. Reading parses the whole text first, and fromJson then copies each node into a
// value. Writing builds a complete library tree with toJson before any text is produced. A failure
// at any depth gives no result rather than a partial one, and nothing is kept between calls.
PlistValue fromJson(const nlohmann::json& j)
{
    switch (j.type()) {
    case nlohmann::json::value_t::boolean:
        return PlistValue(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return PlistValue(j.get<int64_t>());
    // The parser reports an integer without a minus sign as unsigned, so 5 arrives here and -5 in
    // the case above; both end up as the same Integer kind.
    case nlohmann::json::value_t::number_unsigned:
        return PlistValue(static_cast<int64_t>(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
        return PlistValue(j.get<double>());
    case nlohmann::json::value_t::string:
        return PlistValue(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        PlistValue::Array out;
        for (const auto& item : j)
            out.push_back(fromJson(item));
        return PlistValue(std::move(out));
    }
    case nlohmann::json::value_t::object: {
        PlistValue::Dictionary out;
        for (const auto& [key, item] : j.items())
            out.emplace(key, fromJson(item));
        return PlistValue(std::move(out));
    }
    // Null ends here. A text that is just "null" therefore gives a present optional holding an
    // empty value, which callers can tell apart from a parse error.
    default:
        return PlistValue();
    }
}

bool toJson(const PlistValue& v, nlohmann::json& out)
{
    switch (v.type()) {
    case PlistValue::Type::Empty:
        out = nullptr;
        return true;
    case PlistValue::Type::Boolean:
        out = *v.boolean();
        return true;
    case PlistValue::Type::Integer:
        out = *v.integer();
        return true;
    case PlistValue::Type::Real:
        out = *v.real();
        return true;
    case PlistValue::Type::String:
        out = *v.string();
        return true;
    case PlistValue::Type::Array:
        out = nlohmann::json::array();
        for (const auto& item : *v.array()) {
            nlohmann::json j;
            if (!toJson(item, j))
                return false;
            out.push_back(std::move(j));
        }
        return true;
    case PlistValue::Type::Dictionary:
        // The kind is set before the loop so that an empty dictionary is written as {} and not as
        // null.
        out = nlohmann::json::object();
        for (const auto& [key, item] : *v.dictionary()) {
            nlohmann::json j;
            // A false from any depth passes up through each level, so one unsupported value in a
            // nested array refuses the whole dictionary.
            if (!toJson(item, j))
                return false;
            out[key] = std::move(j);
        }
        return true;
    default:
        return false;
    }
}

}

std::optional<PlistValue> parseJSONStringToNSDictionary(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // The last argument turns exceptions off; malformed text comes back as a discarded value,
    // which is tested next.
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return fromJson(j);
}

std::optional<std::string> NSDictionary2jsonString(const PlistValue::Dictionary& dictionary)
{
    nlohmann::json out;
    if (!toJson(PlistValue(dictionary), out))
        return std::nullopt;
    try {
        return out.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

}
