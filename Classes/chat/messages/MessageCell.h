// A conversation row of one-to-one chats, groups and friend requests: head
// image, name, preview, time, unread badge after the name, the blocked and
// send-failed icons and four member-badge slots. The list fills it
// (MurrexMessageViewController::customMessageCell).
#pragma once

#include "Classes/common/RecentTalk.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <array>
#include <string>

namespace murrex {

struct FriendInfo;

class MessageCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "_MessageCell_";
    static constexpr int kPreviewTag = 501;
    static constexpr int kNameTag = 500;

    MessageCell();
    const char* className() const override { return "MessageCell"; }

    platform::ui::Ref<platform::ui::ImageView> imageHead;
    platform::ui::Ref<platform::ui::Label> labelName;
    platform::ui::Ref<platform::ui::Label> labelMsg;
    platform::ui::Ref<platform::ui::Label> labelDate;
    platform::ui::Ref<platform::ui::ImageView> imageUnread;
    platform::ui::Ref<platform::ui::Label> labelUnread;
    platform::ui::Ref<platform::ui::Label> labelStatus;
    platform::ui::Ref<platform::ui::ImageView> shieldImageView;
    platform::ui::Ref<platform::ui::ImageView> sendFailedIcon;
    platform::ui::Ref<platform::ui::ImageView> vipImageView;
    platform::ui::Ref<platform::ui::ImageView> redDiamondImageView;
    platform::ui::Ref<platform::ui::ImageView> yellowDiamondImageView;
    platform::ui::Ref<platform::ui::ImageView> blueDiamondImageView;

    void setRecentTalk(const RecentTalk* talk) { m_recentTalk = talk; }
    const RecentTalk* recentTalk() const { return m_recentTalk; }
    // An empty name keeps the one set before.
    void setUserName(const std::string& name)
    {
        if (!name.empty())
            m_userName = name;
    }
    const std::string& getUserName() const { return m_userName; }
    const std::string& _bubbleName() const { return m_bubbleName; }
    void set_bubbleName(std::string name) { m_bubbleName = std::move(name); }

    // The highlighting preview label (tag 501), made on the first fill.
    CustomLabel* previewLabel();
    bool IsCustomLabelMsg() const { return m_previewLabel != nullptr; }

    // The unread badge after the name, from the row's record.
    void AdjustUnread();
    // The block mark of a blocked peer, at the right edge; the time moves
    // left of it while it shows.
    void setShielded(bool shielded);
    // The member badges of the row's friend, right-aligned in the four slots.
    void refreshDiamondImageView(const RecentTalk& talk, const FriendInfo* info);

    static constexpr double kSlotX[4] = { 253, 268, 283, 298 };
    // Where the time starts without a block mark.
    static constexpr double kDateX = 232;

private:
    const RecentTalk* m_recentTalk { nullptr };
    std::string m_userName;
    std::string m_bubbleName;
    platform::ui::Ref<CustomLabel> m_previewLabel;
};

}
