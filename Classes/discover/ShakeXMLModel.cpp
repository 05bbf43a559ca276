// The texts of the shake feature and their archive.
#include "Classes/discover/ShakeXMLModel.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"

#include <system_error>

namespace murrex {

using platform::PlistValue;

namespace {

// Supplies the shake texts and keeps them on disk. getObj takes them from the archive if it
// decodes and is not marked as built-in, else from the defaults in the ShakeObject constructor.
// parsentData fills an object from a service reply without storing it; saveObj then archives that
// object for a later getObj. dataType records the source of the texts and decides whether an
// archive is used. The question steps are one flat list with three strings to a step, so loaded
// and parsed lists are both cut to whole triples.
constexpr const char* kClassName = "ShakeObject";

// Drops the strings at the end that do not fill a triple, since the page reads three from each
// step's start. Eight strings become six, and fewer than three leave an empty list.
void trimToTriples(std::vector<std::string>& steps)
{
    steps.resize(steps.size() - steps.size() % 3);
}

PlistValue::Array texts(const std::vector<std::string>& list)
{
    return PlistValue::Array(list.begin(), list.end());
}

// The texts of an archived array; nullopt when it holds anything else.
std::optional<std::vector<std::string>> textsOf(const PlistValue* value)
{
    if (!value || !value->array())
        return std::nullopt;
    std::vector<std::string> list;
    for (const PlistValue& item : *value->array()) {
        // One item that is not a string rejects the whole list; skipping it would shift the
        // strings after it into the wrong places of their triples.
        if (!item.string())
            return std::nullopt;
        list.push_back(*item.string());
    }
    return list;
}

}

ShakeObject::ShakeObject()
    : array {
        "下面出现的TA充满了未知！##但，只要勇敢迈出一步，您的收获不可估量！", "返回", "勇敢向前 >>",
        "你的通讯录里有多少联系人？沉默了的又有多少？##有没有那么一些人，想联系、但始终缺少勇气？##你对目前的人际关系满意吗？##不满意？想提升吗？",
        "基本满意", "赞同，想提升",
        "你相信缘分吗？##下面出现的那个，真的可能就是TA？", "不信", "试试才知道呢",
    }
    , resultArray { "约上爬爬山？打打球？一起聚个餐？", "值得推荐的美食、景点、游戏、电影？" }
    , m_desc(isIOS7OrLater() ? "最遥远的距离不是TA在天南你在海北；##而是TA在你的电话本里，却不曾联系！## ##轻轻摇一摇，拉近的不仅是距离！"
                             : "最遥远的距离不是TA在天南你在海北；##而是TA在你的电话本里，却不曾联系！## 轻轻摇一摇，拉近的不仅是距离！")
{
}

platform::KeyedObject ShakeObject::encode() const
{
    platform::KeyedObject archived;
    archived.className = kClassName;
    archived.values["array"] = texts(array);
    archived.values["resultArray"] = texts(resultArray);
    archived.values["m_desc"] = m_desc;
    // The key is written only when the list exists, and decode accepts an archive without it.
    if (nsarrayShareObj)
        archived.values["arrayShareObj"] = *nsarrayShareObj;
    archived.values["step"] = int64_t(step);
    archived.values["dataType"] = int64_t(dataType);
    return archived;
}

std::optional<ShakeObject> ShakeObject::decode(const platform::KeyedObject& archived)
{
    if (archived.className != kClassName)
        return std::nullopt;
    auto find = [&](const char* key) -> const PlistValue* {
        auto it = archived.values.find(key);
        return it == archived.values.end() ? nullptr : &it->second;
    };
    auto steps = textsOf(find("array"));
    auto results = textsOf(find("resultArray"));
    const PlistValue* desc = find("m_desc");
    const PlistValue* step = find("step");
    const PlistValue* type = find("dataType");
    // These five values are required, and a single missing or mistyped one refuses the archive,
    // which makes getObj use the built-in texts. A negative dataType is refused because the cast
    // to unsigned below would turn it into a huge number.
    if (!steps || !results || !desc || !desc->string() || !step || !step->integer() || !type || !type->integer() || *type->integer() < 0)
        return std::nullopt;
    ShakeObject object;
    object.array = std::move(*steps);
    object.resultArray = std::move(*results);
    object.m_desc = *desc->string();
    object.step = int32_t(*step->integer());
    object.dataType = uint64_t(*type->integer());
    if (const PlistValue* share = find("arrayShareObj"); share && share->array())
        object.nsarrayShareObj = *share->array();
    return object;
}

std::filesystem::path ShakeXMLModel::archivePath() const
{
    // A path set in m_archive takes the place of the default file in the documents directory.
    // Reading, saving and removing all go through here, so they agree on the file.
    return m_archive ? *m_archive : platform::documentsDir() / kArchiveName;
}

ShakeObject& ShakeXMLModel::getObj()
{
    std::optional<ShakeObject> read;
    if (auto archived = platform::unarchiveObjectWithFile(archivePath()))
        read = ShakeObject::decode(*archived);
    // An archive marked as built-in is passed over in favour of the defaults compiled into the
    // program, so changed defaults are not hidden by an old copy.
    if (!read || read->dataType == ShakeObject::kBuiltIn) {
        m_obj = ShakeObject();
        m_obj.dataType = ShakeObject::kBuiltIn;
    } else {
        m_obj = std::move(*read);
        // Marks the copy in memory; the file keeps the value it was saved with.
        m_obj.dataType = ShakeObject::kFromArchive;
    }
    trimToTriples(m_obj.array);
    return m_obj;
}

bool ShakeXMLModel::saveObj(ShakeObject* object)
{
    // Having nothing to save counts as success, and an existing archive stays untouched.
    if (!object)
        return true;
    // The mark is set on the caller's own object before encoding, so the archive is not taken for
    // built-in texts when it is read back.
    object->dataType = ShakeObject::kFromReply;
    return platform::archiveRootObject(object->encode(), archivePath());
}

void ShakeXMLModel::removeObj()
{
    // The error_code overload reports failures without throwing, and a file that does not exist is
    // no error.
    std::error_code ignored;
    std::filesystem::remove(archivePath(), ignored);
}

void ShakeXMLModel::parsentData(const PlistValue::Dictionary& reply, ShakeObject& object)
{
    // Both lists are emptied even when the reply lacks them, while m_desc keeps its earlier text
    // unless the reply brings a string.
    object.array.clear();
    object.resultArray.clear();
    auto at = [&](const char* key) -> const PlistValue* {
        auto it = reply.find(key);
        return it == reply.end() ? nullptr : &it->second;
    };
    if (const PlistValue* prompt = at("prompt"); prompt && prompt->array())
        for (const PlistValue& element : *prompt->array()) {
            if (!element.dictionary())
                continue;
            for (const char* key : { "message", "left_button", "right_button" })
                if (const PlistValue* text = element.find(key); text && text->string())
                    object.array.push_back(*text->string());
        }
    trimToTriples(object.array);
    object.dataType = ShakeObject::kFromReply;
    if (const PlistValue* desc = at("desc"); desc && desc->string())
        object.m_desc = *desc->string();
    if (const PlistValue* result = at("result"); result && result->array())
        for (const PlistValue& element : *result->array())
            if (const PlistValue* message = element.dictionary() ? element.find("message") : nullptr; message && message->string())
                object.resultArray.push_back(*message->string());
    // The entries themselves are not kept: a list held is emptied.
    if (const PlistValue* share = at("share"); share && share->array() && !share->array()->empty() && object.nsarrayShareObj)
        object.nsarrayShareObj->clear();
}

}
