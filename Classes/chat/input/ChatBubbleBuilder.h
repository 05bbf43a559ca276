// Turns a stored record into the bubble the chat screens show
// ("bubbleDataWithTalkMsg"): the recipe of ChatBodyFormats made into a
// KXBubbleData, with the downloads the recipe asks for started on the
// screen's web-API wrapper (a peer picture's thumbnail, a traceless peer
// picture's full file, a peer voice message's file).
#pragma once

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/KXBubbleData.h"

#include <functional>
#include <string>

namespace murrex {

class TalkWebApiWrapper;

struct ChatBubbleSources {
    std::string account;                 // the signed-in account: its records are own
    TalkWebApiWrapper* wrapper { nullptr }; // where downloads start (none: nothing is fetched)
    platform::ui::Image avatar;          // set on the bubble as it is
};

// side: 0 to take it from the record's sender, else BubbleSideOwn or
// BubbleSidePeer. Null for a record whose kind has no bubble.
KXBubbleData::Ref bubbleDataWithTalkMsg(const TalkMsg& msg, const ChatBubbleSources& sources, int32_t side = 0);

// The thumbnail image a lookup names: the file's picture, the placeholder
// "pictureDefault.png", or none.
platform::ui::Image thumbnailImage(const ThumbnailLookup& lookup);

}
