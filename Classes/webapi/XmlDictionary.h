// The tree an XML reply becomes: each element a dictionary of its
// attributes, its child elements and, when it has text, "content".
//
// A child that occurs once is stored under its name; a name that repeats
// under one parent is stored under name + "sArray" as a list of the nodes
// in document order ("item" three times gives "itemsArray").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace murrex {

struct XmlDictionary;
using XmlDictionaryPtr = std::shared_ptr<XmlDictionary>;
using XmlDictionaryList = std::vector<XmlDictionaryPtr>;
using XmlDictionaryValue = std::variant<std::string, XmlDictionaryPtr, std::shared_ptr<XmlDictionaryList>>;

struct XmlDictionary {
    std::map<std::string, XmlDictionaryValue, std::less<>> entries;

    bool contains(std::string_view key) const { return entries.find(key) != entries.end(); }
    // An attribute or "content" text; empty when absent or not a text.
    std::string text(std::string_view key) const;
    // A child element stored under key, or nullptr.
    XmlDictionaryPtr child(std::string_view key) const;
    // The repeated children under key (the name + "sArray" entry), or an
    // empty list.
    XmlDictionaryList list(std::string_view key) const;
    // The element's own text.
    std::string content() const { return text("content"); }
};

}
