// A row of the charge settings: a title on the left, a value text and a
// 20 x 20 picture on the right, each centred in the row's height.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>

namespace murrex {

class ChargeSettingViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ChargeSettingViewCell";
    explicit ChargeSettingViewCell(std::string reuseIdentifier = kReuseIdentifier);
    const char* className() const override { return "ChargeSettingViewCell"; }

    // Both texts, each label sized to its text.
    void setChargeWithTitle(const std::string& title, const std::string& subTitle);
    void layoutSubviews() override;

    // How the row is to be shown; kept for the rows still to come.
    void setChargeCellShowType(int type) { _chargeCellShowType = type; }
    int chargeCellShowType() const { return _chargeCellShowType; }

    platform::ui::Label* titleLabel() const { return _titleLabel.get(); }
    platform::ui::Label* subTitleLabel() const { return _subTitleLabel.get(); }
    platform::ui::ImageView* chargeImageView() const { return _chargeImageView.get(); }

private:
    platform::ui::Ref<platform::ui::Label> _titleLabel;
    platform::ui::Ref<platform::ui::Label> _subTitleLabel;
    platform::ui::Ref<platform::ui::ImageView> _chargeImageView;
    int _chargeCellShowType { 0 };
};

}
