// Conversion between PlistValue and libplist's nodes.
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace murrex::platform {

namespace {
// Seconds from the Unix epoch to the property-list epoch (2001-01-01 UTC).
constexpr int64_t kPlistEpoch = 978307200;
// Nesting deeper than this is not a settings file; refuse it rather than
// risk the stack.
constexpr int kMaxDepth = 256;

// Frees a whole tree from its root. Children attached to an array or dictionary go with their
// parent, so only a root may be held in a Node.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Builds a tree the caller must free, or attach to a parent that then owns it. An empty value has
// no node and yields nullptr, which containers skip: an array of 1, empty, 2 is written with two
// items, and a dictionary loses that key.
plist_t toNode(const PlistValue& value)
{
    switch (value.type()) {
    case PlistValue::Type::Empty:
        return nullptr;
    case PlistValue::Type::Boolean:
        return plist_new_bool(*value.boolean() ? 1 : 0);
    case PlistValue::Type::Integer:
        // Negative values are stored two's complement; the XML writer prints
        // them signed.
        return plist_new_uint(static_cast<uint64_t>(*value.integer()));
    case PlistValue::Type::Real:
        return plist_new_real(*value.real());
    case PlistValue::Type::String:
        return plist_new_string(value.string()->c_str());
    case PlistValue::Type::Date: {
        int64_t micros = value.date()->unixMicros - kPlistEpoch * 1'000'000;
        int64_t sec = micros / 1'000'000;
        int64_t usec = micros % 1'000'000;
        // Division truncates toward zero, but the microseconds must count forward from the second.
        // Half a second before 2001 is -500000 micros, giving sec 0 and usec -500000, which
        // becomes sec -1 and usec 500000.
        if (usec < 0) {
            usec += 1'000'000;
            sec -= 1;
        }
        // The node takes 32-bit seconds, about 68 years either side of 2001. A date further out
        // stays at the nearest bound instead of wrapping round to an unrelated one.
        sec = std::clamp<int64_t>(sec, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    case PlistValue::Type::Data: {
        const auto& d = *value.data();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Type::Array: {
        plist_t node = plist_new_array();
        for (const auto& item : *value.array())
            if (plist_t child = toNode(item))
                plist_array_append_item(node, child);
        return node;
    }
    case PlistValue::Type::Dictionary: {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : *value.dictionary())
            if (plist_t child = toNode(item))
                plist_dict_set_item(node, key.c_str(), child);
        return node;
    }
    }
    return nullptr;
}

// Copies a node and everything below it into a PlistValue. The nodes stay owned by the tree and
// are not freed here; only buffers that libplist allocates for the caller are. The root has depth
// 0, so a value at depth 256 is still read and one at 257 is refused. One refused child makes
// every enclosing container fail too, so the caller gets the complete value or nothing.
std::optional<PlistValue> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Undoes the cast in toNode: -1 is stored as 18446744073709551615 and comes back as -1.
        return PlistValue(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING: {
        // By pointer and length: the copying reader asserts (ends the
        // process) on a string that holds a NUL byte.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return PlistValue(s ? std::string(s, length) : std::string());
    }
    case PLIST_KEY: {
        // Unlike the string pointer above, this is a copy made for the caller, so it has to be
        // freed.
        char* s = nullptr;
        plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        std::free(s);
        return PlistValue(std::move(text));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PlistValue(PlistValue::Date { (int64_t { sec } + kPlistEpoch) * 1'000'000 + usec });
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // With no buffer both ends are null, which makes an empty range whatever the length says.
        PlistValue::Data data(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + (bytes ? length : 0));
        std::free(bytes);
        return PlistValue(std::move(data));
    }
    case PLIST_ARRAY: {
        PlistValue::Array array;
        uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return PlistValue(std::move(dict));
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, it, &key, &child);
            // A null child marks the end of the dictionary.
            if (!child) {
                std::free(key);
                break;
            }
            auto item = fromNode(child, depth + 1);
            // The key is copied and its buffer freed before the item is checked, so the failure
            // path below has only the iterator left to release.
            std::string name = key ? key : "";
            std::free(key);
            if (!item) {
                std::free(it);
                return std::nullopt;
            }
            // Should a key come twice, the later value wins. The map sorts by key, so the order in
            // the file is not kept.
            dict.insert_or_assign(std::move(name), std::move(*item));
        }
        std::free(it);
        return PlistValue(std::move(dict));
    }
    // Node types with no PlistValue counterpart, such as a UID, make the whole parse fail rather
    // than leave a gap.
    default:
        return std::nullopt;
    }
}
}

std::optional<PlistValue> parsePropertyList(std::string_view bytes)
{
    // The size is narrowed to 32 bits for libplist below, so a longer input has to be refused
    // first or only part of it would be parsed.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    // Owns the tree from here on, so each return frees it. The value built by fromNode holds
    // copies and outlives it.
    Node node(raw);
    if (!node) {
        logWarning("plist", "not a property list");
        return std::nullopt;
    }
    auto value = fromNode(raw, 0);
    if (!value)
        logWarning("plist", "property list holds an unreadable or too deeply nested value");
    return value;
}

std::string propertyListXml(const PlistValue& value)
{
    Node node(toNode(value));
    // Only an empty value at the top ends here. An empty dictionary or array has a node and still
    // gives a complete document.
    if (!node)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    // The text was allocated by libplist and goes back through its own release call, after the
    // copy into out.
    plist_to_xml_free(xml);
    return out;
}

std::optional<PlistValue> readPropertyListFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    return parsePropertyList(*bytes);
}

bool writePropertyListFile(const std::filesystem::path& path, const PlistValue& value, mode_t mode)
{
    std::string xml = propertyListXml(value);
    // Leaves before the path is touched, so a value without an XML form does not replace an
    // existing file.
    if (xml.empty())
        return false;
    return writeFileAtomically(path, xml, mode);
}

// The XML is made on the calling thread and only the finished text is handed over, so the caller
// may change or destroy the value as soon as this returns. True means the text was handed over,
// not that it has reached the disk.
bool writePropertyListFileLater(const std::filesystem::path& path, const PlistValue& value, mode_t mode)
{
    std::string xml = propertyListXml(value);
    if (xml.empty())
        return false;
    writeFileLater(path, std::move(xml), mode);
    return true;
}

}
