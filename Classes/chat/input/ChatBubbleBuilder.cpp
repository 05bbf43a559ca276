// Records into bubbles, with their downloads.
#include "Classes/chat/input/ChatBubbleBuilder.h"

#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "platform/ui/KeptImages.h"

#include <filesystem>

namespace murrex {

using platform::ui::Image;

namespace {

// A peer's voice file is fetched once: the cached copy answers afterwards.
void fetchVoice(const ChatBubbleSources& sources, const TalkMsg& msg, const std::string& url)
{
    std::error_code ec;
    if (!sources.wrapper || std::filesystem::exists(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url), ec))
        return;
    sources.wrapper->DownloadFile_MediaType_talkMsg(url, MessageMediaTypeVoice, &msg);
}

}

Image thumbnailImage(const ThumbnailLookup& lookup)
{
    // Kept by file, so a chat opened again draws pictures it has decoded.
    // Never destroyed: screens may still draw them while the program ends.
    static auto& kept = *new platform::ui::KeptImages(32);
    std::error_code ec;
    if (!lookup.file.empty() && std::filesystem::is_regular_file(lookup.file, ec)) {
        // The bubble needs only the picture's size now: the first frame of
        // the screen does not wait for its pixels, and the default picture
        // stands in for one broken past its header.
        Image image = kept.get(platform::ui::KeptImages::fileKey(lookup.file),
            [&] { return Image::fromFileWhenDrawn(lookup.file, Image::named("pictureDefault.png")); });
        image.decodeInBackground();
        if (image)
            return image;
    }
    if (lookup.placeholder)
        return Image::named("pictureDefault.png");
    return {};
}

KXBubbleData::Ref bubbleDataWithTalkMsg(const TalkMsg& msg, const ChatBubbleSources& sources, int32_t side)
{
    auto recipe = bubbleRecipeForTalkMsg(msg, sources.account);
    if (!recipe)
        return nullptr;
    if (side != 0)
        recipe->side = side;
    const int32_t s = recipe->side;
    const int64_t date = recipe->date;
    TalkWebApiWrapper* wrapper = sources.wrapper;
    KXBubbleData::Ref data;
    std::error_code ec;
    switch (recipe->kind) {
    case ChatBubbleRecipe::Kind::Text:
        data = KXBubbleData::dataWithText(recipe->text, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::Traceless:
        if (recipe->fullPictureDownload && wrapper
            && !std::filesystem::exists(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(*recipe->fullPictureDownload), ec))
            wrapper->DownloadFile_MediaType_talkMsg(*recipe->fullPictureDownload, MessageMediaTypePicture, nullptr);
        if (recipe->voiceDownload)
            fetchVoice(sources, msg, *recipe->voiceDownload);
        data = KXBubbleData::dataWithWuHenMediaType(recipe->mediaType, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::Picture:
        if (recipe->thumbnail.download && wrapper)
            wrapper->DownloadFile_MediaType_talkMsg(*recipe->thumbnail.download, MessageMediaTypePicture, &msg);
        data = KXBubbleData::dataWithImage(thumbnailImage(recipe->thumbnail), date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::Voice:
        if (recipe->voiceDownload)
            fetchVoice(sources, msg, *recipe->voiceDownload);
        data = KXBubbleData::DataWithAudioFileLength(recipe->audioLength, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::Gift:
        data = KXBubbleData::DataWithGift(recipe->gift, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::WarnType:
        data = KXBubbleData::DataWithWarnType(recipe->warnType, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::SceneStart:
        data = KXBubbleData::DataWithSceneID(recipe->sceneId, date, s, msg);
        break;
    case ChatBubbleRecipe::Kind::ClusterTip:
        data = KXBubbleData::DataWithClusterTip(date, s, msg);
        break;
    }
    if (data)
        data->_avatar = sources.avatar;
    return data;
}

}
