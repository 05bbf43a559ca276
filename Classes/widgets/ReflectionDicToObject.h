// Fills a model object from a dictionary by the names of the properties its
// class declares itself, and reads a reply's "Result" code.
//
// A class takes part by listing its own properties (inherited ones are not
// part of the list), each with the setter that key-value coding would use:
//     static const std::vector<ReflectedProperty<Gift>>& declaredProperties()
//     {
//         static const std::vector<ReflectedProperty<Gift>> list { reflected("name", &Gift::name), ... };
//         return list;
//     }
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace murrex {

template <class T>
struct ReflectedProperty {
    std::string name;
    // Sets the property from a present, non-null value.
    std::function<void(T&, const platform::PlistValue&)> set;
};

// A property stored in a member: a text, a whole number, a real, a boolean,
// or a value kept as it came. A value that does not convert leaves the
// member as it was.
template <class T, class M>
ReflectedProperty<T> reflected(std::string name, M T::*member)
{
    return { .name = std::move(name), .set = [member](T& object, const platform::PlistValue& value) {
                if constexpr (std::is_same_v<M, std::string>) {
                    if (auto text = value.toString())
                        object.*member = *text;
                } else if constexpr (std::is_same_v<M, bool>) {
                    if (auto on = value.toBool())
                        object.*member = *on;
                } else if constexpr (std::is_integral_v<M>) {
                    if (auto number = value.toInteger())
                        object.*member = static_cast<M>(*number);
                } else if constexpr (std::is_floating_point_v<M>) {
                    if (auto number = value.toReal())
                        object.*member = static_cast<M>(*number);
                } else {
                    static_assert(std::is_same_v<M, platform::PlistValue>, "no conversion for this member type");
                    object.*member = value;
                }
            } };
}

namespace ReflectionDicToObject {

    // The names of the properties the class declares itself, in its order.
    template <class T>
    std::vector<std::string> propertyKeys()
    {
        std::vector<std::string> keys;
        for (const auto& property : T::declaredProperties())
            keys.push_back(property.name);
        return keys;
    }

    // A new object with every property whose key is present and not null
    // set from the dictionary; none when nothing was set.
    template <class T>
    std::unique_ptr<T> reflectObjectFromDic(const platform::PlistValue::Dictionary& dictionary)
    {
        auto object = std::make_unique<T>();
        bool setAny = false;
        for (const auto& property : T::declaredProperties()) {
            auto found = dictionary.find(property.name);
            if (found == dictionary.end() || found->second.isEmpty())
                continue;
            property.set(*object, found->second);
            setAny = true;
        }
        if (!setAny)
            return nullptr;
        return object;
    }

    // The "Result" entry when it is a number, else 255.
    int32_t getResultFormDic(const platform::PlistValue::Dictionary& dictionary);

}

}
