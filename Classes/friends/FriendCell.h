// One row of the friend list: head image, name (red for VIP), signature
// line, unread count after the name, shield mark and up to five badges laid
// out right to left. The signature line is built once per user, apart from
// the cell, as a FriendCellObject that any cell showing that user takes.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <array>
#include <string>

namespace murrex {

// A signature of at most 17 characters whole, else its first 17 and "...".
std::string friendCellSignText(std::string_view signature);

class FriendCellObject {
public:
    // The label at (64, 37), or at (92, 65) for the scene people lists'
    // tag; no view for an empty signature.
    static FriendCellObject friendCellobjectWithFriendInfo(const FriendInfo* info, std::string_view callerTag);

    const FriendInfo* friendInfo() const { return _friendInfo; }
    platform::ui::Ref<CustomLabel> _friendCellView() const { return m_view; }

private:
    const FriendInfo* _friendInfo { nullptr };
    platform::ui::Ref<CustomLabel> m_view;
};

class FriendCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 64;
    static constexpr const char* kReuseIdentifier = "FriendCell";
    // Badge slots, right to left: x 270, 255, 240, 225, 210 at y 13.
    static constexpr int kBadgeSlots = 5;

    FriendCell();
    const char* className() const override { return "FriendCell"; }

    void setUserName(std::string userName) { m_username = std::move(userName); }
    const std::string& getUserName() const { return m_username; }
    void setHeadImageForCell(const FriendInfo* info);
    void ShowUnread(int count);
    void setExternalFriendCellData(const FriendCellObject& object);
    // Lays the visible badges into the slots (album, blue, yellow, red,
    // VIP); the name turns red while the VIP badge shows.
    void refreshDioamdImageViewFrame();
    // Name, badges and shield of a record ("1" or 1 shows a badge).
    void showRecord(const FriendInfo& info);

    platform::ui::Label* labelName() const { return m_labelName.get(); }
    platform::ui::Label* labelUnread() const { return m_labelUnread.get(); }
    platform::ui::ImageView* imageUnread() const { return m_imageUnread.get(); }
    platform::ui::ImageView* imageHead() const { return m_imageHead.get(); }
    platform::ui::ImageView* shieldImage() const { return m_shiledImage.get(); }
    platform::ui::ImageView* photoBadge() const { return m_badges[0].get(); }
    platform::ui::ImageView* blueBadge() const { return m_badges[1].get(); }
    platform::ui::ImageView* yellowBadge() const { return m_badges[2].get(); }
    platform::ui::ImageView* redBadge() const { return m_badges[3].get(); }
    platform::ui::ImageView* vipBadge() const { return m_badges[4].get(); }
    platform::ui::View* signView() const { return m_friendSignView.get(); }
    // The tick of picking mode (none in browse mode).
    void setPickMark(bool picking, bool ticked);
    platform::ui::ImageView* pickMark() const { return m_pickMark.get(); }

    void prepareForReuse() override;

private:
    std::string m_username;
    platform::ui::Ref<platform::ui::Label> m_labelName;
    platform::ui::Ref<platform::ui::Label> m_labelUnread;
    platform::ui::Ref<platform::ui::ImageView> m_imageUnread;
    platform::ui::Ref<platform::ui::ImageView> m_imageHead;
    platform::ui::Ref<platform::ui::ImageView> m_shiledImage;
    std::array<platform::ui::Ref<platform::ui::ImageView>, kBadgeSlots> m_badges;
    platform::ui::Ref<platform::ui::View> m_friendSignView;
    platform::ui::Ref<platform::ui::ImageView> m_pickMark;
};

}
