// A conversation row of free SMS: head image, the correspondent's name with
// a phone mark after it, preview, time, unread badge and the send-failed
// icon. The list fills it (MurrexMessageViewController::customSMSCell).
#pragma once

#include "Classes/common/RecentSMS.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

class SMSCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "_SMSCell_";

    SMSCell();
    const char* className() const override { return "SMSCell"; }

    platform::ui::Ref<platform::ui::ImageView> imageHead;
    platform::ui::Ref<platform::ui::Label> labelName;
    platform::ui::Ref<platform::ui::Label> labelMsg;
    platform::ui::Ref<platform::ui::Label> labelDate;
    platform::ui::Ref<platform::ui::ImageView> imageUnread;
    platform::ui::Ref<platform::ui::Label> labelUnread;
    platform::ui::Ref<platform::ui::ImageView> imageSendFail;
    platform::ui::Ref<platform::ui::ImageView> phoneIcon;

    void setRecentSMS(const RecentSMS* sms) { m_recentSMS = sms; }
    const RecentSMS* recentSMS() const { return m_recentSMS; }
    // The phone mark and the unread badge follow the name's text width.
    void setPhoneIconWidth(int width);
    void AdjustUnread();

    // The highlighting name (tag 500) and preview (tag 501) labels.
    CustomLabel* nameLabel();
    CustomLabel* previewLabel();
    bool IsCustomLabelName() const { return m_nameLabel != nullptr; }
    bool IsCustomLabelMsg() const { return m_previewLabel != nullptr; }

private:
    const RecentSMS* m_recentSMS { nullptr };
    int m_nameWidth { 0 };
    platform::ui::Ref<CustomLabel> m_nameLabel;
    platform::ui::Ref<CustomLabel> m_previewLabel;
};

}
