// List cells: a white background that works on every system, and the base
// cell with the application's pressed-row image.
#pragma once

#include "platform/ui/TableViewCell.h"

namespace murrex {

// iOS 7 or later: a white background colour; earlier a white background view.
void customCellBgColorWhite(platform::ui::TableViewCell& cell);

class MurrexBaseCell : public platform::ui::TableViewCell {
public:
    MurrexBaseCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "MurrexBaseCell"; }
};

}
