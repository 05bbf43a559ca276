// The text forms of message bodies: pictures, voice messages, gifts and
// tips are command texts ("Media:0:<length>:<location>", "+SceneStartTip+:
// <scene>:<text>", ...) split at ":" with no escaping; every other body is
// plain text. The same texts travel over IM, are stored as they are and
// are read back to draw the chat. Reading never fails: whatever is not
// recognised is text.
#pragma once

#include "Classes/common/Gift.h"
#include "Classes/common/TalkMsg.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// Posted on the main thread when the gift catalogue was read anew: gift
// rows take their gift from it again.
inline constexpr const char* kGiftCatalogueRefreshedNotification = "GiftListRefreshSuccessNotification";

// Bubble sides of the chat tables.
inline constexpr int32_t kBubbleSideOwn = 1;
inline constexpr int32_t kBubbleSidePeer = 21;

class ChatBodyFormats {
public:
    // Builders.
    // 2: "Media:0:<length>:<resource>", 3: "Media:1:<length>:<resource>",
    // 5: "Media:3:<length>" (the length carries the gift id), 4 and 6: "",
    // anything else: the resource text itself.
    static std::string cmdStringByMediaType(int32_t kind, std::string_view resource, int64_t length);
    // "Media:3:<id>:<Base64 of the pretty JSON {name, money, image}>", or
    // "Media:3:<id>" when the gift has no name or image name; none: id 0.
    static std::string generateLocalSavedMessageForGift(const Gift* gift);
    static std::string cmdStringBySystemTipType(int32_t n);
    static std::string cmdStringBySceneStartTipType(int32_t sceneId, std::string_view tip);
    // The server's 150 x 150 thumbnail of a picture address.
    static std::string appendThumbnailQuery(std::string_view url);

    // Classifier: a MessageMediaType code (1 text, 2 picture, 3 voice,
    // 5 gift, 8 system tip, 9 scene-start tip, 10 group tip, 11 tips).
    static int32_t mediaTypeByMessage(std::string_view body);

    // Readers.
    // The location of a picture or voice body; "" for any other form.
    static std::string getFilePathByMessage(std::string_view body);
    static std::string getBigImageHttpUrlFromTalkMsg(std::string_view body) { return getFilePathByMessage(body); }
    static std::string getImageHttpUrlFromTalkMsg(std::string_view body) { return buildSmallImagePath(getFilePathByMessage(body)); }
    // "AB.png" -> "AB_small.png" in the same folder; any other path as is.
    static std::string buildSmallImagePath(std::string_view path);
    // The length field (third) of a media body as a number, 0 without one.
    static int64_t getAudioFileLenght(std::string_view body);
    // A gift body of exactly 4 fields whose details are a JSON object of
    // exactly the keys "name", "money" and "image"; otherwise none.
    static std::optional<Gift> getGiftByTalkMsgMessage(std::string_view body);
    // The gift id of any gift body (short form included), if it is one.
    static std::optional<int64_t> giftIdByMessage(std::string_view body);
    // The gift a gift body names, as the gift catalogue has it: the body
    // gives only the id, the catalogue its name, picture and price, whatever
    // else the body says. None for an id the catalogue lacks (the row then
    // reads as a gift that cannot be read) and for any other body.
    static std::optional<Gift> catalogueGiftByMessage(std::string_view body);
    // Installed at start-up: the catalogue's gift with this id, if any.
    using GiftCatalogueLookup = std::function<std::optional<Gift>(int64_t giftID)>;
    static void setGiftCatalogue(GiftCatalogueLookup lookup);
    // A system tip's kind (its last field) for exactly 2 fields, else -1.
    static int32_t getWarnTypeByTalkMsgMessage(std::string_view body);
    // A scene-start tip's scene id (field 2) for exactly 3 fields, else -1.
    static int32_t sceneIDByStartTipMessage(std::string_view body);
    // The tip text of a scene-start tip ("" when it has none).
    static std::string sceneStartTipText(std::string_view body);

    // Where the media file of a body may be read on this device. A server
    // address maps to its file in the media cache (names the client chose);
    // a local path is honoured only on an own message and only inside the
    // Documents folder; anything else (a peer's local path, a path that
    // leaves Documents) maps to nothing.
    static std::optional<std::filesystem::path> mediaFileForLocation(std::string_view location, bool ownMessage);
    static bool isServerAddress(std::string_view location);

    // The integer value of a field: leading blanks, a sign, then digits;
    // 0 without digits.
    static int64_t integerValue(std::string_view field);
    static std::vector<std::string_view> fields(std::string_view body);
};

// What the chat shows for a picture message's thumbnail and what it
// fetches for it ("getSmallImageByTalkMsg").
struct ThumbnailLookup {
    std::filesystem::path file;         // the image file to show ("" for none)
    bool placeholder { false };         // show "pictureDefault.png"
    std::optional<std::string> download; // start this thumbnail download
};
ThumbnailLookup lookUpThumbnail(std::string_view body, int32_t side);

// The bubble a stored record turns into ("bubbleDataWithTalkMsg"), before
// the bubble model makes its view of it.
struct ChatBubbleRecipe {
    enum class Kind { Text, Traceless, Picture, Voice, Gift, WarnType, SceneStart, ClusterTip };
    Kind kind { Kind::Text };
    int32_t mediaType { MessageMediaTypeText };
    int32_t side { kBubbleSidePeer };
    bool traceless { false };
    int64_t date { 0 };         // seconds since 1970
    std::string text;           // text bubbles
    int64_t audioLength { 0 };  // voice: the body's byte count
    std::optional<Gift> gift;   // gift bubbles (none when it does not read back)
    int32_t warnType { -1 };    // system tip kind, 4 for tips
    int32_t sceneId { -1 };     // scene-start tips
    ThumbnailLookup thumbnail;  // pictures that are not traceless
    // Downloads the bubble asks for: a traceless peer picture's full file,
    // a peer voice message's file.
    std::optional<std::string> fullPictureDownload;
    std::optional<std::string> voiceDownload;
};
// None only for a kind that has no bubble (none exists today: every body
// reads as some kind).
std::optional<ChatBubbleRecipe> bubbleRecipeForTalkMsg(const TalkMsg& msg, std::string_view account);

}
