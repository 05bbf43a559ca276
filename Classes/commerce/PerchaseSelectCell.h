// A row of the payment-way lists: the way's badge ("payment_icon<code>.png")
// and name, and the PayModeCode it stands for.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <optional>
#include <string>

namespace murrex {

// The names of the pay-mode codes 1-7, and the code of a text ("3" gives 3);
// nullopt for anything but one of the seven.
std::optional<int> payModeCode(const std::string& text);
const char* payModeName(int code);

class PerchaseSelectCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PerchaseSelectCell";
    PerchaseSelectCell();
    const char* className() const override { return "PerchaseSelectCell"; }

    void setPayMode(int code);
    int _payMode { 0 };
    platform::ui::Ref<platform::ui::ImageView> _imageIcon;
    platform::ui::Ref<platform::ui::Label> _lableName;
};

}
