// The rows of the More tab and the settings lists: `MoreCell`, an icon, a
// title, a new-item badge and a grey second label on the right; and
// `MoreSpecialCell`, the More tab's head row with the user's head image,
// name, service number and five membership badges.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>
#include <vector>

namespace murrex {

class MoreCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MoreCell";
    MoreCell();
    const char* className() const override { return "MoreCell"; }

    platform::ui::Label* labelText() const { return m_labelText.get(); }
    platform::ui::ImageView* imageIcon() const { return m_imageIcon.get(); }
    platform::ui::ImageView* imageNewIcon() const { return m_imageNewIcon.get(); }
    platform::ui::Label* mixLabel() const { return m_mixLabel.get(); }

    // The title, with the badge placed just after its text.
    void setTitle(const std::string& title);
    // A clear content view and the stretched "cell_bg.png" when selected.
    void setSelectedLook();
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::Label> m_labelText;
    platform::ui::Ref<platform::ui::ImageView> m_imageIcon;
    platform::ui::Ref<platform::ui::ImageView> m_imageNewIcon;
    platform::ui::Ref<platform::ui::Label> m_mixLabel;
};

class MoreSpecialCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MoreSpecialCellIndentifier";
    static constexpr int kBadgeTag = 100;

    MoreSpecialCell();
    const char* className() const override { return "MoreSpecialCell"; }

    // The account the row is drawn for: another account than the one it
    // showed last starts from the default picture and no badges, as a new
    // row does.
    void setAccount(const std::string& account);
    // Name (else the phone number) and "Murrex号：N".
    void setUserName(const std::string& name, const std::string& phoneNumber, const std::string& murrexNumber);
    // The head image at an address (the cached one at once); an empty
    // address leaves it unchanged.
    void setImageUrlPath(const std::string& address);
    // Lit or unlit badge per position: blue, red, yellow, show number, VIP.
    void setDiamondsAndVipInfoArray(const std::vector<int>& values);
    void removeDiamondsAndVipInfo();
    void layoutSubviews() override;

    platform::ui::ImageView* headImageView() const { return m_headImageView.get(); }
    platform::ui::Label* nameLabel() const { return m_nameLabel.get(); }
    platform::ui::Label* muRrexNumberLabel() const { return m_numberLabel.get(); }
    std::vector<std::string> arrayImageName;
    std::vector<std::string> arrayImageName_dark;

private:
    platform::ui::Ref<platform::ui::ImageView> m_headImageView;
    platform::ui::Ref<platform::ui::Label> m_nameLabel;
    platform::ui::Ref<platform::ui::Label> m_numberLabel;
    std::string m_account;
};

}
