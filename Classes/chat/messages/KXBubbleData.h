// The model of one chat bubble, built once from a TalkMsg record: the
// record's identity, the side it is drawn on, and a ready-made content view
// (a laid-out text, a picture, a voice view, a gift or tip view, an HTML
// view or a traceless placeholder) with the insets around it. Cells only
// read it; the chat screens later change its status, tick, avatar and
// download flag.
#pragma once

#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/chat/messages/SecretaryMarkup.h"
#include "Classes/common/Gift.h"
#include "Classes/common/TalkMsg.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// The side of a bubble.
enum BubbleSide : int32_t {
    BubbleSideOwn = 1,   // right, own bubble images
    BubbleSidePeer = 21, // left: peers, service accounts, group members
};

// The bubble's media type, kept as decimal text in _mediaType.
namespace BubbleMediaType {
inline constexpr const char* Picture = "0";
inline constexpr const char* Voice = "1";
inline constexpr const char* Sticker = "3";
inline constexpr const char* Text = "4";
inline constexpr const char* Gift = "5";
inline constexpr const char* Warning = "6";
inline constexpr const char* SceneTip = "7";
inline constexpr const char* Html = "8";
inline constexpr const char* GroupTip = "10";
}

class KXBubbleData : public PDAttributedLabelDelegate, public std::enable_shared_from_this<KXBubbleData> {
public:
    using Ref = std::shared_ptr<KXBubbleData>;

    // date: seconds since 1970, from the record's tick.
    static Ref dataWithText(const std::string& text, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref dataWithImage(const platform::ui::Image& image, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref dataWithChartlet(const platform::ui::Image& image, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref DataWithAudioFileLength(int64_t fileLength, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref DataWithGift(const std::optional<Gift>& gift, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref DataWithWarnType(int32_t kind, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref DataWithSceneID(int32_t sceneId, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref DataWithClusterTip(int64_t date, int32_t type, const TalkMsg& msg);
    static Ref dataWithHtmlMessage(const std::optional<std::string>& html, int64_t date, int32_t type, const TalkMsg& msg,
        bool isReloadHtml, platform::ui::Size webViewSize);
    static Ref dataWithWuHenMediaType(int64_t kind, int64_t date, int32_t type, const TalkMsg& msg);
    static Ref dataWithView(platform::ui::Ref<platform::ui::View> view, int64_t date, int32_t type,
        platform::ui::EdgeInsets insets, const TalkMsg& msg);

    static platform::ui::Size sizeByImage(const platform::ui::Image& image);
    static platform::ui::Size sizeByImageSize(platform::ui::Size natural);
    static platform::ui::Size chartletSize(platform::ui::Size natural);
    // 181 or 212 by side and kind; 0 for an unknown side.
    static double maxTextWidth(int32_t type, int64_t msgType);

    // The bubble reader: on a text from a service account, the tags become
    // links and the hidden values are kept here.
    std::optional<std::vector<BubbleLinkEntry>> checkXiaomishuMessage(std::string& text, const TalkMsg& msg);
    bool attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link) override;

    int64_t _date { 0 };
    int32_t _type { 0 };
    platform::ui::Ref<platform::ui::View> _view;
    platform::ui::EdgeInsets _insets;
    platform::ui::Image _avatar;
    uint64_t _msgID { 0 };
    int64_t _status { 0 };
    std::vector<BubbleLinkEntry> _inviteLinkArray;
    std::string _fromName;
    std::string _toName;
    std::string _nickName;
    std::string _msgType;
    std::string _message;
    std::string _tick;
    std::string _mediaType;
    std::string _resourceDownloadFailed { "0" };
    std::string _messageShowTimeLength { "0" };
    std::string _murrexPhoneNumber;
    std::string _skipLink;

private:
    void initWithView(platform::ui::Ref<platform::ui::View> view, int64_t date, int32_t type,
        platform::ui::EdgeInsets insets, const TalkMsg& msg);
};

// Whether a record comes from one of the service's own accounts (its tags
// are read as markup and its tips as the service's own).
bool isFromServiceAccount(const TalkMsg& msg);

}
