// "cell_bg.png" stretched with caps 5 and 50 shows only while a row is
// selected or pressed, as the selected-background view.
#include "Classes/widgets/MurrexBaseCell.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/ImageView.h"

namespace murrex {

using namespace platform::ui;

void customCellBgColorWhite(TableViewCell& cell)
{
    if (isIOS7OrLater()) {
        cell.setBackgroundColor(Color::whiteColor());
        return;
    }
    auto background = make<View>(cell.frame());
    background->setBackgroundColor(Color::whiteColor());
    cell.setBackgroundView(background);
}

MurrexBaseCell::MurrexBaseCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    contentView()->setBackgroundColor(Color::clear());
    auto selected = make<ImageView>(contentView()->frame());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    setSelectedBackgroundView(selected);
    customCellBgColorWhite(*this);
}

}
