// The attribute-array product row.
#include "Classes/commerce/PerchaseMainViewCell.h"

#include "Classes/commerce/PaymentResourceManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Builds a product row from one attribute dictionary and keeps its labels clear of each other.
// Filling a row sets the codes, texts and colours, then looks for the icon in the local cache; a
// miss shows a stock picture and starts a download on a worker queue. The result returns to the
// main thread, where m_alive tells whether the row still exists and m_iconUrl whether it still
// shows the same address. Filling and layout both end in fitToSize, which places the promotion
// after the name.
Ref<Label> rowLabel(Rect frame, double size)
{
    auto label = make<Label>(frame);
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(size));
    return label;
}

// A missing key and a value that is not a string both come back as empty text, so callers need no
// check of their own.
std::string cellTextOf(const platform::PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

}

PerchaseMainViewCell::PerchaseMainViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
    , m_alive(std::make_shared<bool>(true))
{
    _imageIcon = make<ImageView>(Rect(10, 9, 50, 50));
    _imageIcon->setCornerRadius(5);
    _imageIcon->setClipsToBounds(true);
    _labelName = rowLabel(Rect(70, 12, 150, 21), 17);
    _labelNameAdd = rowLabel(Rect(70, 12, 0, 21), 17);
    _labledesc = rowLabel(Rect(70, 36, 170, 21), 13);
    _labelValue = rowLabel(Rect(225, 23, 70, 21), 15);
    _labelValue->setTextAlignment(TextAlignment::Right);
    _labledesc->setTextColor(Color::rgb(107, 107, 107));
    for (const Ref<View>& v : std::initializer_list<Ref<View>> { _imageIcon, _labelName, _labelNameAdd, _labledesc, _labelValue })
        contentView()->addSubview(v);
}

// The flag is shared with downloads still under way; clearing it keeps their main-thread step from
// touching a destroyed row.
PerchaseMainViewCell::~PerchaseMainViewCell() { *m_alive = false; }

void PerchaseMainViewCell::setCustomElementWithRow(int row, const platform::PlistValue::Array& array)
{
    if (row < 0 || size_t(row) >= array.size())
        return;
    const auto* d = array[size_t(row)].dictionary();
    if (!d || d->empty())
        return;
    _productID = cellTextOf(*d, "proid");
    _payModes = cellTextOf(*d, "paymodes");
    _labelName->setText(cellTextOf(*d, "title"));
    std::string titleColor = cellTextOf(*d, "titlecolor");
    _labelName->setTextColor(PaymentResourceManager::rowTextColor(titleColor));
    _labelNameAdd->setText(cellTextOf(*d, "activit"));
    std::string activitColor = cellTextOf(*d, "activitcolor");
    _labelNameAdd->setTextColor(PaymentResourceManager::rowTextColor(activitColor));
    Size add = _labelNameAdd->sizeThatFits({ 200, 21 });
    // Only the width is settled here; the x position is provisional until fitToSize puts the label
    // behind the name.
    _labelNameAdd->setFrame(Rect(_labelNameAdd->frame().minX(), 12, add.width, 21));
    _labledesc->setText(cellTextOf(*d, "describe"));
    std::string price = cellTextOf(*d, "price");
    // A price of "12" shows as "¥ 12元"; without a price the label is blank rather than a lone
    // currency sign.
    _labelValue->setText(price.empty() ? std::string() : "¥ " + price + "元");
    // Must be set before a download starts, since the finished download compares its own address
    // with this one.
    m_iconUrl = cellTextOf(*d, "ico");
    Image cached = PaymentResourceManager::getImageFromLocalCacheWithUrl(m_iconUrl);
    if (!cached.isNull()) {
        _imageIcon->setImage(cached);
    } else {
        _imageIcon->setImage(Image::named("payment_zorbit_icon.png"));
        if (!m_iconUrl.empty())
            ThreadDownLoadImage(m_iconUrl);
    }
    fitToSize();
}

void PerchaseMainViewCell::ThreadDownLoadImage(const std::string& url)
{
    std::weak_ptr<bool> alive = m_alive;
    // The account is taken when the block is made, not when the worker runs, so a change of
    // account during the download cannot redirect the file.
    platform::DispatchQueue::global().async([this, alive, url, account = platform::UserHandle::current()] {
        auto bytes = PaymentResourceManager::downLoadImagesElement(url);
        if (!bytes)
            return;
        // Decoding comes before storing, so bytes that are no picture do not reach the icon cache.
        Image image = Image::fromData(*bytes);
        if (image.isNull())
            return;
        PaymentResourceManager::storeImageForUrl(url, *bytes, account);
        platform::runOnMain([this, alive, url, image] {
            // A reused row that shows another product keeps its own icon.
            if (auto living = alive.lock(); living && *living && m_iconUrl == url)
                _imageIcon->setImage(image);
        });
    });
}

// Shrinks the name to its text and starts the promotion at its right edge: a name 90 wide from x
// 70 puts the promotion at 160. Without a promotion the frames stay as they are.
void PerchaseMainViewCell::fitToSize()
{
    if (_labelNameAdd->text().empty())
        return;
    Size name = _labelName->sizeThatFits({ 200, 21 });
    _labelName->setFrame(Rect(_labelName->frame().minX(), _labelName->frame().minY(), name.width, _labelName->frame().height()));
    Rect add = _labelNameAdd->frame();
    add.origin.x = _labelName->frame().maxX();
    _labelNameAdd->setFrame(add);
}

void PerchaseMainViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    _labelValue->setFrame(Rect(width - 80, 23, 70, 21));
    // The description stops 4 short of the price: at width 320 the price starts at 240 and the
    // description runs from 70 for 166, to 236. The max keeps a narrow row from giving a negative
    // width.
    _labledesc->setFrame(Rect(70, 36, std::max(0.0, width - 80 - 70 - 4), 21));
    fitToSize();
}

}
