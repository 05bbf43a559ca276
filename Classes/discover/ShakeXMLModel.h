// The texts of the shake feature and their keeping between runs.
//
// `ShakeObject` holds the question steps (a flat list of triples: message,
// left button title, right button title), the conversation suggestions of
// the result card and the feature's description; "##" in them marks a line
// break. A new one holds the built-in texts (`dataType` 0); one filled
// from a service reply has 1, one read back from the archive 2.
//
// `ShakeXMLModel` keeps one in the keyed archive "shakeObj.archiver" in
// Documents: `getObj` reads it back (an archive that is missing, damaged
// or written with the built-in texts gives the built-in texts), `saveObj`
// writes it, `removeObj` deletes it; `parsentData` fills an object from a
// reply dictionary without writing anything. The question list always
// holds whole triples.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct ShakeObject {
    static constexpr uint64_t kBuiltIn = 0;
    static constexpr uint64_t kFromReply = 1;
    static constexpr uint64_t kFromArchive = 2;

    std::vector<std::string> array;
    std::vector<std::string> resultArray;
    std::string m_desc;
    std::optional<platform::PlistValue::Array> nsarrayShareObj;
    int32_t step { 0 };
    uint64_t dataType { kBuiltIn };

    // The built-in texts (the description by the system version).
    ShakeObject();

    platform::KeyedObject encode() const;
    // nullopt for an object of another class or with values of the wrong
    // kinds.
    static std::optional<ShakeObject> decode(const platform::KeyedObject& archived);

    // The question steps: message, left title, right title.
    size_t stepCount() const { return array.size() / 3; }
};

class ShakeXMLModel {
public:
    static constexpr const char* kArchiveName = "shakeObj.archiver";

    ShakeXMLModel() = default;
    explicit ShakeXMLModel(std::filesystem::path archive) : m_archive(std::move(archive)) { }

    ShakeObject& getObj();
    // Nothing for none; else `dataType` becomes 1 and the archive is
    // replaced. False when it could not be written.
    bool saveObj(ShakeObject* object);
    void removeObj();
    static void parsentData(const platform::PlistValue::Dictionary& reply, ShakeObject& object);

    ShakeObject& obj() { return m_obj; }
    void setObj(ShakeObject object) { m_obj = std::move(object); }
    std::filesystem::path archivePath() const;

private:
    std::optional<std::filesystem::path> m_archive;
    ShakeObject m_obj;
};

}
