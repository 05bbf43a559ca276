// Accessors of the XML tree.
#include "Classes/webapi/XmlDictionary.h"

namespace murrex {

// Typed lookups on one tree node: a value is handed back only when the key exists and holds the
// kind asked for, so a wrong kind reads like a missing key.
std::string XmlDictionary::text(std::string_view key) const
{
    auto it = entries.find(key);
    if (it == entries.end())
        return {};
    if (auto* value = std::get_if<std::string>(&it->second))
        return *value;
    return {};
}

XmlDictionaryPtr XmlDictionary::child(std::string_view key) const
{
    auto it = entries.find(key);
    if (it == entries.end())
        return nullptr;
    if (auto* value = std::get_if<XmlDictionaryPtr>(&it->second))
        return *value;
    return nullptr;
}

XmlDictionaryList XmlDictionary::list(std::string_view key) const
{
    auto it = entries.find(key);
    if (it == entries.end())
        return {};
    // The returned vector is a copy, but its nodes are shared with the tree.
    if (auto* value = std::get_if<std::shared_ptr<XmlDictionaryList>>(&it->second))
        return *value ? **value : XmlDictionaryList {};
    return {};
}

}
