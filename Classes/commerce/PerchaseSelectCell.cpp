// The payment-way row.
#include "Classes/commerce/PerchaseSelectCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Turns a pay-mode code from 1 to 7 into a row with its name and icon. The order here is the code
// order, shifted by one: code 6 reads entry 5, "微信支付".
const char* const kNames[] = { "支付宝", "银联卡", "神州行", "联通卡", "Zorbit支付", "微信支付", "苹果支付" };

}

std::optional<int> payModeCode(const std::string& text)
{
    // Exactly one digit from 1 to 7 passes; "0", "8", "12" and empty text give nullopt.
    if (text.size() != 1 || text[0] < '1' || text[0] > '7')
        return std::nullopt;
    return text[0] - '0';
}

const char* payModeName(int code)
{
    return code >= 1 && code <= 7 ? kNames[code - 1] : "";
}

PerchaseSelectCell::PerchaseSelectCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    _imageIcon = make<ImageView>(Rect(12, 7, 30, 30));
    _lableName = make<Label>(Rect(54, 11, 200, 22));
    _lableName->setFont(Font::systemFont(16));
    _lableName->setBackgroundColor(Color::clear());
    contentView()->addSubview(_imageIcon);
    contentView()->addSubview(_lableName);
}

// A code outside 1 to 7 leaves the name blank.
void PerchaseSelectCell::setPayMode(int code)
{
    _payMode = code;
    _imageIcon->setImage(Image::named("payment_icon" + std::to_string(code) + ".png"));
    _lableName->setText(payModeName(code));
}

}
