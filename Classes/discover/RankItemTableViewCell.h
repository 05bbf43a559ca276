// The two row kinds of a ranking page: one ranked person
// (`RankItemTableViewCell`: head with the order badge of the first ten
// places, name (red for VIP members), sex-and-age badge, album icon, the
// ranking value, the last-login text on the right and the signature over
// as many lines as it needs; its height measured by the class) and the
// random-chat row above the ranking (`RandomChatViewCell`: icon, title, a
// description with its number highlighted, a flashing indicator).
#pragma once

#include "Classes/discover/RankEntities.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <string>

namespace murrex {

class RankItemTableViewCell : public MurrexBaseCell {
public:
    static constexpr const char* kReuseIdentifier = "RankListContentCell";
    static constexpr double kSignWidth = 203;

    explicit RankItemTableViewCell(std::string reuseIdentifier = kReuseIdentifier);
    const char* className() const override { return "RankItemTableViewCell"; }

    void setRankItemEntity(const RankItemEntity& entity);
    const RankItemEntity& rankItemEntity() const { return _rankItemEntity; }
    // hidden: no badge; number counted from 1.
    void setOrderIconHidden(bool hidden, int64_t oderNumber);
    // Measures on this instance (its name and signature labels change).
    double rankItemTableViewCellHeightWithEntity(const RankItemEntity& entity);
    void layoutSubviews() override;

    platform::ui::ImageView* headImageView() const { return _headImageView.get(); }
    platform::ui::Button* orderButton() const { return _orderButton.get(); }
    platform::ui::Label* nameLabel() const { return _nameLabel.get(); }
    platform::ui::Button* ageAndSexButton() const { return _ageAndSexButton.get(); }
    platform::ui::ImageView* photoImageView() const { return _photoImageView.get(); }
    platform::ui::Label* rightLabel() const { return _rightLabel.get(); }
    platform::ui::Label* signTextLabel() const { return _signTextLabel.get(); }
    platform::ui::Label* rankValueLabel() const { return _rankValueLabel.get(); }
    // The badge picture's name ("zk_rankings_bg_1.png", ...), for tests.
    const std::string& orderBadgeName() const { return m_orderBadgeName; }
    const std::string& sexBadgeName() const { return m_sexBadgeName; }

private:
    void setSignText(const std::string& sign);

    platform::ui::Ref<platform::ui::ImageView> _headImageView;
    platform::ui::Ref<platform::ui::Button> _orderButton;
    platform::ui::Ref<platform::ui::Label> _nameLabel;
    platform::ui::Ref<platform::ui::Button> _ageAndSexButton;
    platform::ui::Ref<platform::ui::ImageView> _photoImageView;
    platform::ui::Ref<platform::ui::Label> _rightLabel;
    platform::ui::Ref<platform::ui::Label> _signTextLabel;
    platform::ui::Ref<platform::ui::Label> _rankValueLabel;
    RankItemEntity _rankItemEntity;
    std::string m_orderBadgeName;
    std::string m_sexBadgeName;
};

class RandomChatViewCell : public MurrexBaseCell {
public:
    static constexpr const char* kReuseIdentifier = "RandomChatCell";
    static constexpr double kHeight = 67;

    explicit RandomChatViewCell(std::string reuseIdentifier = kReuseIdentifier);
    const char* className() const override { return "RandomChatViewCell"; }

    // "{num}" in the description becomes the replacement, highlighted from
    // the second character for as many characters as the replacement has
    // (never past the end of the text).
    void setRandomChatWithDesc(const std::string& desc, const std::string& replaceString, const std::string& title);
    void startAnimateFlashing();
    void setHighlighted(bool highlighted, bool animated) override;
    void layoutSubviews() override;

    platform::ui::Label* titleLabel() const { return _titleLabel.get(); }
    platform::ui::Label* subTitleLabel() const { return _subTitleLabel.get(); }
    platform::ui::ImageView* animateImageView() const { return _animateImageView.get(); }

private:
    platform::ui::Ref<platform::ui::ImageView> _iconImageView;
    platform::ui::Ref<platform::ui::Label> _titleLabel;
    platform::ui::Ref<platform::ui::Label> _subTitleLabel;
    platform::ui::Ref<platform::ui::ImageView> _animateImageView;
};

}
