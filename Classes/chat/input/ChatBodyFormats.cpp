// Message body texts: building, classifying and reading them, and the
// picture thumbnail and bubble each stored record turns into.
#include "Classes/chat/input/ChatBodyFormats.h"

#include "Classes/common/ServiceSender.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <climits>
#include <system_error>

namespace murrex {

namespace {

// Turns the colon-separated texts that stand for pictures, voice messages, gifts and tips into
// typed values and back. Reading splits a body at its colons; the first field and the field count
// then decide the message type, and the readers pick their values out of the same fields.
// bubbleRecipeForTalkMsg takes a stored record along this path and adds its side, its thumbnail
// lookup and the downloads wanted, but starts none of them. The state kept here is the gift lookup
// installed through setGiftCatalogue; until then gift bodies yield no catalogue gift.
constexpr std::string_view kMedia = "Media";
constexpr std::string_view kClusterTip = "+ClusterTip+";
constexpr std::string_view kSceneStartTip = "+SceneStartTip+";
constexpr std::string_view kSystemTip = kSystemTipBodyPrefix;
constexpr std::string_view kTips = "Tips";
constexpr std::string_view kThumbnailQuery = "&h=150&w=150&ratio=0";

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A media body whose address carries a port ("http://host:8080/x") splits
// into one field more than one without; both are the same address.
bool isAddressWithPort(const std::vector<std::string_view>& f)
{
    return f.size() == 6 && f[0] == kMedia && (f[3] == "http" || f[3] == "https") && startsWith(f[4], "//");
}

// Picture and voice bodies: the kind field and the location after it.
bool isMediaWithPortAddress(const std::vector<std::string_view>& f, int64_t& kind)
{
    if (!isAddressWithPort(f))
        return false;
    kind = ChatBodyFormats::integerValue(f[1]);
    return kind == 0 || kind == 1;
}

// Puts back the colons that fields() removed, from the given field to the last. A start past the
// end gives "".
std::string join(const std::vector<std::string_view>& f, size_t from)
{
    std::string out;
    for (size_t i = from; i < f.size(); ++i) {
        if (i > from)
            out += ':';
        out += f[i];
    }
    return out;
}

bool insideFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    // weakly_canonical resolves links and ".." in the part of the path that exists, so a file not
    // written yet can be tested too. A path that cannot be resolved counts as outside.
    std::error_code ec;
    std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // For the folder /d, /d/a/b.png becomes a/b.png and is inside, /x/b.png becomes ../x/b.png and
    // is outside, and /d itself becomes "." and is refused as well.
    auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}

// The result has at least one field, even for an empty body, so callers may read f[0] unchecked.
// Empty fields are kept: "a::b" gives three. The views point into body, which must outlive them.
std::vector<std::string_view> ChatBodyFormats::fields(std::string_view body)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t colon = body.find(':', start);
        if (colon == std::string_view::npos) {
            out.push_back(body.substr(start));
            return out;
        }
        out.push_back(body.substr(start, colon - start));
        start = colon + 1;
    }
}

// Stops at the first character that is not a digit, so "12ab" is 12. Values too large for 64 bits
// stick at the nearest limit instead of wrapping.
int64_t ChatBodyFormats::integerValue(std::string_view s)
{
    size_t i = 0;
    // The cast matters for UTF-8 text: isspace and isdigit are undefined for the negative values a
    // plain char can hold.
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        int d = s[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. With v at
        // 922337203685477580 a next digit 7 still fits and gives INT64_MAX, while 8 lowers the
        // bound by one and returns the limit.
        if (v > (INT64_MAX - d) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

std::string ChatBodyFormats::cmdStringByMediaType(int32_t kind, std::string_view resource, int64_t length)
{
    switch (kind) {
    case MessageMediaTypePicture:
        return "Media:0:" + std::to_string(length) + ":" + std::string(resource);
    case MessageMediaTypeVoice:
        return "Media:1:" + std::to_string(length) + ":" + std::string(resource);
    // A gift has no location: the id travels in the length field and resource is dropped.
    case MessageMediaTypeGift:
        return "Media:3:" + std::to_string(length);
    case MessageMediaTypeVideo:
    case MessageMediaTypeHtml:
        return {};
    default:
        return std::string(resource);
    }
}

std::string ChatBodyFormats::generateLocalSavedMessageForGift(const Gift* gift)
{
    if (!gift)
        return "Media:3:0";
    // The three-field form is enough for giftIdByMessage, so a gift without full details can still
    // be looked up in the catalogue.
    std::string shortForm = "Media:3:" + std::to_string(gift->_giftID);
    if (!gift->_giftName || gift->_giftName->empty() || !gift->_giftImageName || gift->_giftImageName->empty())
        return shortForm;
    nlohmann::json details = {
        { "name", *gift->_giftName },
        { "money", std::to_string(gift->_giftPrice) },
        { "image", *gift->_giftImageName },
    };
    // With the replace handler, invalid UTF-8 in a name becomes a replacement character; the
    // default handler would throw here.
    std::string text = details.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string encoded = base64EncodeString(text);
    if (encoded.empty())
        return shortForm;
    // Base64 has no colon in its alphabet, so the details stay one field and the body has the four
    // fields getGiftByTalkMsgMessage asks for.
    return shortForm + ":" + encoded;
}

// mediaTypeByMessage recognises only the kinds 0 and 1; a body built with another number reads
// back as plain text.
std::string ChatBodyFormats::cmdStringBySystemTipType(int32_t n) { return std::string(kSystemTip) + ":" + std::to_string(n); }

std::string ChatBodyFormats::cmdStringBySceneStartTipType(int32_t sceneId, std::string_view tip)
{
    return std::string(kSceneStartTip) + ":" + std::to_string(sceneId) + ":" + std::string(tip);
}

std::string ChatBodyFormats::appendThumbnailQuery(std::string_view url) { return std::string(url) + std::string(kThumbnailQuery); }

int32_t ChatBodyFormats::mediaTypeByMessage(std::string_view body)
{
    auto f = fields(body);
    size_t n = f.size();
    // Judged by the first field alone: whatever follows, and however many fields it makes, the
    // body is a group tip.
    if (f[0] == kClusterTip)
        return MessageMediaTypeGroupTip;
    int64_t portKind = 0;
    if ((n == 5 && f[0] == kMedia) || isMediaWithPortAddress(f, portKind)) {
        int64_t v = integerValue(f[1]);
        return v == 0 ? MessageMediaTypePicture : v == 1 ? MessageMediaTypeVoice : MessageMediaTypeText;
    }
    // Four fields are a location without a colon, such as a local path, or a gift with details;
    // three are the short gift form.
    if (f[0] == kMedia && (n == 3 || n == 4)) {
        int64_t v = integerValue(f[1]);
        if (v == 0)
            return MessageMediaTypePicture;
        if (v == 1)
            return MessageMediaTypeVoice;
        if (v == 3 || v == 4)
            return MessageMediaTypeGift;
        return MessageMediaTypeText;
    }
    if (f[0] == kSceneStartTip && n >= 2) {
        int64_t v = integerValue(f[1]);
        // Scene ids run from 1 to 100. integerValue gives 0 for a field without digits, so such a
        // body falls outside the range and stays text.
        return v >= 1 && v <= 100 ? MessageMediaTypeSceneStartTip : MessageMediaTypeText;
    }
    if (f[0] == kSystemTip && n == 2) {
        int64_t v = integerValue(f[1]);
        return v == 0 || v == 1 ? MessageMediaTypeSystemTip : MessageMediaTypeText;
    }
    if (f[0] == kTips && n == 2)
        return MessageMediaTypeTips;
    return MessageMediaTypeText;
}

std::string ChatBodyFormats::getFilePathByMessage(std::string_view body)
{
    auto f = fields(body);
    if (f.size() == 5)
        return std::string(f[3]) + ":" + std::string(f[4]);
    if (f.size() == 4)
        return std::string(f[3]);
    int64_t kind = 0;
    if (isMediaWithPortAddress(f, kind))
        return join(f, 3);
    return {};
}

std::string ChatBodyFormats::buildSmallImagePath(std::string_view path)
{
    // The extension is what follows the last "." of the last path element.
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "/a.b/AB" has no extension and comes
    // back unchanged.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    std::string_view ext = path.substr(dot + 1);
    // The comparison is exact, so "AB.PNG" and "AB.jpg" keep their names.
    if (ext != "png")
        return std::string(path);
    return std::string(path.substr(0, dot)) + "_small." + std::string(ext);
}

int64_t ChatBodyFormats::getAudioFileLenght(std::string_view body)
{
    auto f = fields(body);
    // A negative length in the body is raised to 0.
    return f.size() >= 3 ? std::max<int64_t>(0, integerValue(f[2])) : 0;
}

std::optional<int64_t> ChatBodyFormats::giftIdByMessage(std::string_view body)
{
    if (mediaTypeByMessage(body) != MessageMediaTypeGift)
        return std::nullopt;
    // Index 2 is in range because only bodies of three or four fields are classed as gifts.
    return integerValue(fields(body)[2]);
}

namespace {

ChatBodyFormats::GiftCatalogueLookup& giftCatalogue()
{
    // Created on first use, so installing the lookup does not depend on the order in which static
    // objects are initialised.
    static ChatBodyFormats::GiftCatalogueLookup lookup;
    return lookup;
}

}

void ChatBodyFormats::setGiftCatalogue(GiftCatalogueLookup lookup) { giftCatalogue() = std::move(lookup); }

std::optional<Gift> ChatBodyFormats::catalogueGiftByMessage(std::string_view body)
{
    auto id = giftIdByMessage(body);
    // The lookup is tested before the call because calling an empty std::function throws. Id 0,
    // which generateLocalSavedMessageForGift writes when there is no gift, is refused here.
    if (!id || *id <= 0 || !giftCatalogue())
        return std::nullopt;
    auto gift = giftCatalogue()(*id);
    // A lookup that answers with a gift of another id is treated as having found none.
    if (!gift || gift->_giftID != *id)
        return std::nullopt;
    return gift;
}

// Reads back the long form of generateLocalSavedMessageForGift, taking name, price and image from
// the body itself, where catalogueGiftByMessage takes only the id from it.
std::optional<Gift> ChatBodyFormats::getGiftByTalkMsgMessage(std::string_view body)
{
    auto f = fields(body);
    if (f.size() != 4 || f[0] != kMedia || (integerValue(f[1]) != 3 && integerValue(f[1]) != 4))
        return std::nullopt;
    auto text = base64DecodeString(f[3]);
    if (!text)
        return std::nullopt;
    // With exceptions turned off, malformed JSON gives a discarded value, which fails the
    // is_object test below.
    nlohmann::json details = nlohmann::json::parse(*text, nullptr, false);
    // A size of three together with the three keys found below means there are no other keys.
    if (!details.is_object() || details.size() != 3)
        return std::nullopt;
    // Accepts a string or a number, so a price written as "5" or as 5 reads the same; null, lists
    // and other values reject the gift.
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        auto it = details.find(key);
        if (it == details.end())
            return std::nullopt;
        if (it->is_string())
            return it->get<std::string>();
        if (it->is_number())
            return it->dump();
        return std::nullopt;
    };
    auto name = textOf("name"), money = textOf("money"), image = textOf("image");
    if (!name || !money || !image)
        return std::nullopt;
    Gift gift;
    gift._giftID = integerValue(f[2]);
    gift._giftName = *name;
    gift._giftPrice = integerValue(*money);
    gift._giftImageName = *image;
    return gift;
}

int32_t ChatBodyFormats::getWarnTypeByTalkMsgMessage(std::string_view body)
{
    auto f = fields(body);
    if (f.size() != 2)
        return -1;
    int64_t v = integerValue(f[1]);
    // Checked in 64 bits before narrowing, so a huge number gives -1 instead of a wrapped kind.
    return v < INT32_MIN || v > INT32_MAX ? -1 : int32_t(v);
}

int32_t ChatBodyFormats::sceneIDByStartTipMessage(std::string_view body)
{
    auto f = fields(body);
    if (f.size() != 3)
        return -1;
    int64_t v = integerValue(f[1]);
    return v < INT32_MIN || v > INT32_MAX ? -1 : int32_t(v);
}

std::string ChatBodyFormats::sceneStartTipText(std::string_view body)
{
    auto f = fields(body);
    // Tip texts may hold colons: "+SceneStartTip+:7:Meet at 8:30" has four fields, and joining
    // from the third gives "Meet at 8:30".
    return f.size() >= 3 ? join(f, 2) : std::string();
}

bool ChatBodyFormats::isServerAddress(std::string_view location)
{
    return startsWith(location, "http://") || startsWith(location, "https://");
}

std::optional<std::filesystem::path> ChatBodyFormats::mediaFileForLocation(std::string_view location, bool ownMessage)
{
    if (location.empty())
        return std::nullopt;
    // Comes before the ownership test because a server address is valid from either side: it only
    // selects a cache file.
    if (isServerAddress(location))
        return TalkWebApiFileManager::shareInstance().MakeLocalFilePath(std::string(location));
    if (!ownMessage)
        return std::nullopt;
    // An own picture stored before each account had its own folder names
    // the file where it was then.
    std::filesystem::path file = platform::movedIntoUserFolder(std::filesystem::path(location));
    std::filesystem::path documents = platform::documentsDir();
    if (file.is_relative())
        file = documents / file;
    // Tested after the move and the joining with Documents, so it judges the path as rewritten,
    // not as the message spelled it.
    if (!insideFolder(file, documents))
        return std::nullopt;
    return file.lexically_normal();
}

ThumbnailLookup lookUpThumbnail(std::string_view body, int32_t side)
{
    ThumbnailLookup out;
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    std::string small = ChatBodyFormats::buildSmallImagePath(location);
    bool own = side == kBubbleSideOwn;
    if (location.empty()) {
        out.placeholder = true;
        return out;
    }
    if (!ChatBodyFormats::isServerAddress(location)) {
        // A picture of this device, not uploaded yet: only an own message
        // may name a local file, and only one inside Documents.
        auto file = ChatBodyFormats::mediaFileForLocation(small, own);
        std::error_code ec;
        // An own path inside Documents with no file there sets neither file nor placeholder, and
        // thumbnailImage then returns an empty image.
        if (file && std::filesystem::is_regular_file(*file, ec))
            out.file = *file;
        else
            out.placeholder = !own || !file;
        return out;
    }
    auto& files = TalkWebApiFileManager::shareInstance();
    std::string thumbnailUrl = ChatBodyFormats::appendThumbnailQuery(location);
    std::error_code ec;
    // The cache file is named from the address with the thumbnail query, the same address that is
    // handed out for download below.
    std::filesystem::path cached = files.MakeLocalFilePath_small(thumbnailUrl);
    if (std::filesystem::is_regular_file(cached, ec)) {
        out.file = cached;
        return out;
    }
    // An own picture may also be cached under its plain address, without the query. It is shown if
    // present, but the thumbnail is still requested below.
    if (own) {
        std::filesystem::path moved = files.MakeLocalFilePath_small(location);
        if (std::filesystem::is_regular_file(moved, ec))
            out.file = moved;
        else
            out.placeholder = true;
    } else {
        out.placeholder = true;
    }
    out.download = thumbnailUrl;
    return out;
}

std::optional<ChatBubbleRecipe> bubbleRecipeForTalkMsg(const TalkMsg& msg, std::string_view account)
{
    ChatBubbleRecipe r;
    // strnlen stops at the size of the array, so a body that fills it without a closing zero is
    // not read past its end.
    std::string_view body(msg.body, strnlen(msg.body, sizeof msg.body));
    std::string_view from(msg.from, strnlen(msg.from, sizeof msg.from));
    // Without the test for an empty account, a record with an empty sender would count as own
    // while nobody is signed in.
    r.side = !account.empty() && from == account ? kBubbleSideOwn : kBubbleSidePeer;
    r.traceless = msg.totalTime > 0;
    r.date = msg.tick;
    r.mediaType = ChatBodyFormats::mediaTypeByMessage(body);
    bool peer = r.side == kBubbleSidePeer;
    // Read for every body, but used only in the picture and voice cases, where the type has
    // confirmed that it is a location.
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    switch (r.mediaType) {
    case MessageMediaTypeText:
        r.kind = r.traceless ? ChatBubbleRecipe::Kind::Traceless : ChatBubbleRecipe::Kind::Text;
        r.text = std::string(body);
        break;
    case MessageMediaTypePicture:
        if (r.traceless) {
            r.kind = ChatBubbleRecipe::Kind::Traceless;
            // A traceless picture gets no thumbnail lookup; a peer's full file is requested
            // instead, and an own one requests nothing.
            if (peer && ChatBodyFormats::isServerAddress(location))
                r.fullPictureDownload = location;
        } else {
            r.kind = ChatBubbleRecipe::Kind::Picture;
            r.thumbnail = lookUpThumbnail(body, r.side);
        }
        break;
    case MessageMediaTypeVoice:
        r.kind = r.traceless ? ChatBubbleRecipe::Kind::Traceless : ChatBubbleRecipe::Kind::Voice;
        r.audioLength = ChatBodyFormats::getAudioFileLenght(body);
        if (peer && ChatBodyFormats::isServerAddress(location))
            r.voiceDownload = location;
        break;
    case MessageMediaTypeGift:
        r.kind = ChatBubbleRecipe::Kind::Gift;
        r.gift = ChatBodyFormats::catalogueGiftByMessage(body);
        break;
    case MessageMediaTypeSystemTip:
    case MessageMediaTypeTips: {
        // Only the service's own accounts speak in tips, and the app itself
        // in its own warnings (kept as own records). Anything else of that
        // form, a peer's or the user's own typed "Tips:", is the text it is.
        const bool fromService = peer && (isServiceShortNumber(from) || isServiceSystemSender(from));
        // Covers system tips only: an own "Tips:" body stays text.
        const bool appsOwn = r.mediaType == MessageMediaTypeSystemTip && !peer;
        if (!fromService && !appsOwn) {
            r.kind = r.traceless ? ChatBubbleRecipe::Kind::Traceless : ChatBubbleRecipe::Kind::Text;
            // Reset along with the kind, because the builder passes mediaType on for traceless
            // bubbles and would otherwise announce a tip.
            r.mediaType = MessageMediaTypeText;
            r.text = std::string(body);
            break;
        }
        r.kind = ChatBubbleRecipe::Kind::WarnType;
        if (r.mediaType == MessageMediaTypeTips) {
            // Cannot clash with a system tip's kind, which the classifier has limited to 0 or 1.
            r.warnType = 4;
            break;
        }
        r.warnType = ChatBodyFormats::getWarnTypeByTalkMsgMessage(body);
        break;
    }
    case MessageMediaTypeSceneStartTip:
        r.kind = ChatBubbleRecipe::Kind::SceneStart;
        // Gives -1 unless the body has exactly three fields; "+SceneStartTip+:7" is still a
        // scene-start bubble, but without a scene id.
        r.sceneId = ChatBodyFormats::sceneIDByStartTipMessage(body);
        break;
    case MessageMediaTypeGroupTip:
        r.kind = ChatBubbleRecipe::Kind::ClusterTip;
        break;
    default:
        return std::nullopt;
    }
    return r;
}

}
