// The messages tab's row of one free-SMS conversation (one number or a
// group send): head, name with the phone icon after it, the last message
// (with the failed mark when it failed), its time and the unread badge.
// The conversation list fills it; the cell places the badge and the icon.
#pragma once

#include "Classes/common/RecentSMS.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

class SMSCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 70;
    explicit SMSCell(std::string reuseIdentifier = "SMSCell");
    const char* className() const override { return "SMSCell"; }

    // Shows or hides the unread badge from the row's unread count.
    void AdjustUnread();
    // Places the phone icon after a name text `width` points wide.
    void setPhoneIconWidth(int32_t width);

    platform::ui::Label* labelName() const { return m_labelName.get(); }
    platform::ui::Label* labelMsg() const { return m_labelMsg.get(); }
    platform::ui::Label* labelDate() const { return m_labelDate.get(); }
    platform::ui::Label* labelUnread() const { return m_labelUnread.get(); }
    platform::ui::ImageView* imageHead() const { return m_imageHead.get(); }
    platform::ui::ImageView* imageUnread() const { return m_imageUnread.get(); }
    platform::ui::ImageView* imageSendFail() const { return m_imageSendFail.get(); }
    platform::ui::ImageView* imagePhoneIcon() const { return m_imagePhoneIcon.get(); }

    // The row shown; not owned.
    const RecentSMS* recentSMS { nullptr };
    // The owner added its own name (tag 500) or preview (tag 501) label.
    bool IsCustomLabelName { false };
    bool IsCustomLabelMsg { false };

private:
    platform::ui::Ref<platform::ui::Label> m_labelName;
    platform::ui::Ref<platform::ui::Label> m_labelMsg;
    platform::ui::Ref<platform::ui::Label> m_labelDate;
    platform::ui::Ref<platform::ui::Label> m_labelUnread;
    platform::ui::Ref<platform::ui::ImageView> m_imageHead;
    platform::ui::Ref<platform::ui::ImageView> m_imageUnread;
    platform::ui::Ref<platform::ui::ImageView> m_imageSendFail;
    platform::ui::Ref<platform::ui::ImageView> m_imagePhoneIcon;
};

}
