// The charge-settings row.
#include "Classes/commerce/ChargeSettingViewCell.h"

#include "Classes/widgets/MurrexBaseCell.h"

namespace murrex {

using namespace platform::ui;

// Builds a row from two labels and a picture and lays them out by hand. The labels start with
// empty frames. setChargeWithTitle fills them, sizes them to their texts and asks for a layout
// pass; layoutSubviews then only moves the three views and keeps the sizes it finds.
ChargeSettingViewCell::ChargeSettingViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    _titleLabel = make<Label>(Rect(0, 0, 0, 0));
    _titleLabel->setBackgroundColor(Color::clear());
    _subTitleLabel = make<Label>(Rect(0, 0, 0, 0));
    _subTitleLabel->setBackgroundColor(Color::clear());
    _chargeImageView = make<ImageView>(Rect(0, 0, 20, 20));
    contentView()->addSubview(_titleLabel);
    contentView()->addSubview(_subTitleLabel);
    contentView()->addSubview(_chargeImageView);
    customCellBgColorWhite(*this);
}

void ChargeSettingViewCell::setChargeWithTitle(const std::string& title, const std::string& subTitle)
{
    _titleLabel->setText(title);
    _subTitleLabel->setText(subTitle);
    _titleLabel->sizeToFit();
    _subTitleLabel->sizeToFit();
    setNeedsLayout();
}

void ChargeSettingViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();
    // Moves a view without resizing it: a 20-high picture in a 44-high row gets y = (44 - 20) / 2
    // = 12.
    auto place = [height](View& view, double x) {
        Size size = view.frame().size;
        view.setFrame(Rect(x, (height - size.height) / 2, size.width, size.height));
    };
    place(*_titleLabel, 12);
    // In a row 320 wide the value text starts at 250 and the picture covers 280 to 300.
    place(*_subTitleLabel, width - 70);
    place(*_chargeImageView, width - 40);
}

}
