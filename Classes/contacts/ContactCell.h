// The rows of the address-book lists: ContactCell shows one contact (its
// name, or in search results the name with the searched text coloured, and
// the free-call button of a friend); ContactCell1 carries the button that
// invites address-book contacts to the service.
#pragma once

#include "Classes/contacts/ContactsSections.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/MurRexLabel.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <string>

namespace murrex {

class ContactCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 46;
    static constexpr int kSearchLabelTag = 500;
    static constexpr int kCallButtonTag = 501;
    static constexpr int kInviteLabelTag = 1001;
    static constexpr int kInviteIconTag = 1002;

    ContactCell();
    const char* className() const override { return "ContactCell"; }

    // A contact row; onCall is set on a friend's call button.
    void customContactCell(const ContactRow& row, bool isSearch, const std::string& searchKey, std::function<void()> onCall);
    // The invite-friends row at the top of the list.
    void showInviteFriends();

    platform::ui::ImageView* imageMurrex() const { return m_image.get(); }
    platform::ui::Label* labelName() const { return m_labelName.get(); }
    platform::ui::Label* labelTel() const { return m_labelTel.get(); }
    const ContactRow& contactInfo() const { return m_row; }
    platform::ui::Button* callButton() const { return m_callButton.get(); }
    bool IsCustomLabelName() const { return m_customName; }
    bool IsCustomLabelDial() const { return m_customDial; }

private:
    void setSelectedBackground();

    platform::ui::Ref<platform::ui::ImageView> m_image;
    platform::ui::Ref<platform::ui::Label> m_labelName;
    platform::ui::Ref<platform::ui::Label> m_labelTel;
    platform::ui::Ref<MurRexLabel> m_searchLabel;
    platform::ui::Ref<platform::ui::Button> m_callButton;
    ContactRow m_row;
    bool m_customName { false };
    bool m_customDial { false };
};

class ContactCell1 : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 64;
    static constexpr const char* kReuseIdentifier = "_ContactCell1_";

    ContactCell1();
    const char* className() const override { return "ContactCell1"; }

    ButtonEx* btnInvite() const { return m_invite.get(); }
    std::function<void()> onInvite;

private:
    platform::ui::Ref<ButtonEx> m_invite;
};

}
