// The payment ways' product header.
#include "Classes/commerce/PurchaseViewControllerHeaderView.h"

#include "Classes/discover/RemoteImageLoader.h"

#include "platform/ui/Font.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// Draws one product's header in two stages. setViewWithPrivilege fills icon, name and price at
// once; detailArrived later stores the explanation, coupon pictures and amount due, and the extra
// views are built only then. Every change of text ends in setNeedsLayout, and layoutSubviews
// places the views from top to bottom, derives the height from the last one, resizes the view
// itself and then runs the layout callback. Whether the detail views exist yet is told by
// priceDescribeLabel, which stays null until an explanation has arrived.
constexpr double kLine = 0.5; // from system version 7 on
const Color kLineColour = Color::rgb(222, 223, 224);
const Color kGrey = Color::rgb(118, 118, 118);
constexpr double kCouponWidth = 124;
constexpr double kCouponHeight = 48;

Ref<Label> label(double fontSize, Color colour = Color::black())
{
    auto l = make<Label>();
    l->setBackgroundColor(Color::clear());
    l->setFont(Font::systemFont(fontSize));
    l->setTextColor(colour);
    return l;
}

// Clamps the measured size on both sides, so the result stays within the limits whatever
// sizeThatFits answers. The default height of 10000 leaves a wrapping text practically unlimited.
Size fitted(const Label& l, double maxWidth, double maxHeight = 10000)
{
    Size size = l.sizeThatFits({ maxWidth, maxHeight });
    return { std::min(size.width, maxWidth), std::min(size.height, maxHeight) };
}

}

PurchaseViewControllerHeaderView::PurchaseViewControllerHeaderView(Rect frame)
    : View(frame)
{
    lineSeperator = make<View>(Rect(0, frame.height() - kLine, frame.width(), kLine));
    lineSeperator->setBackgroundColor(kLineColour);
    logoImageView = make<ImageView>(Rect(11, 7.5, 28, 28));
    logoImageView->setBackgroundColor(Color::clear());
    nameLabel = label(17);
    priceLabel = label(17);
    for (const Ref<View>& v : std::initializer_list<Ref<View>> { lineSeperator, logoImageView, nameLabel, priceLabel })
        addSubview(v);
}

PurchaseViewControllerHeaderView::PurchaseViewControllerHeaderView(Rect frame, const std::string& productId, std::unique_ptr<PurchaseBL> bl)
    : PurchaseViewControllerHeaderView(frame)
{
    // The delegated constructor has already made the basic views, so an answer that comes straight
    // back finds them in place. The header keeps the data object as a member, so it lives on after
    // the constructor returns.
    _purchaseBL = std::move(bl);
    if (_purchaseBL)
        _purchaseBL->getNetworkPurchaseDetail(productId, [this](const PurchaseDetailAnswer& answer) { detailArrived(answer); });
}

void PurchaseViewControllerHeaderView::setViewWithPrivilege(const std::string& icon, const std::string& name, const std::string& price)
{
    RemoteImageLoader::shared().load(logoImageView, icon, Image::named("payment_zorbit_icon.png"));
    nameLabel->setText(name);
    priceLabel->setText("¥ " + price + "元");
    setNeedsLayout();
}

void PurchaseViewControllerHeaderView::detailArrived(const PurchaseDetailAnswer& answer)
{
    // A failed answer changes nothing: the header stays at its icon, name and price, and its
    // height is left alone.
    if (!answer.error.ok())
        return;
    _describe = answer.detail;
    _payable = answer.price;
    // An answer without coupons keeps the list held so far instead of emptying it.
    if (!answer.couponLogos.empty())
        _logoURLArray = answer.couponLogos;
    createViewDescribeAndLogoURLArrayAndPayable();
}

void PurchaseViewControllerHeaderView::createViewDescribeAndLogoURLArrayAndPayable()
{
    // Without an explanation no detail is shown, not even coupons. The second test makes the views
    // a one-time build, so another answer cannot add a second set on top of the first.
    if (_describe.empty() || priceDescribeLabel)
        return;
    lineSeperatorDetail = make<View>();
    lineSeperatorDetail->setBackgroundColor(kLineColour);
    addSubview(lineSeperatorDetail);
    priceDescribeLabel = label(14, kGrey);
    priceDescribeLabel->setNumberOfLines(0);
    priceDescribeLabel->setTextAlignment(TextAlignment::Left);
    addSubview(priceDescribeLabel);
    // The coupon caption, the pictures and both amount labels are created together or not at all.
    // layoutSubviews relies on this: it tests only the picture list before it dereferences the
    // three labels.
    if (!_logoURLArray.empty()) {
        priceConcessionsLabel = label(14, kGrey);
        priceConcessionsLabel->setText("使用优惠：");
        addSubview(priceConcessionsLabel);
        for (size_t i = 0; i < _logoURLArray.size(); ++i) {
            auto picture = make<ImageView>(Rect(0, 0, kCouponWidth, kCouponHeight));
            picture->setBackgroundColor(Color::clear());
            _logoImageViewArray.push_back(picture);
            addSubview(picture);
        }
        payableLable = label(17);
        payableLable->setText("应付：");
        addSubview(payableLable);
        payablePriceLable = label(17, Color::rgb(190, 88, 36));
        // Only a filler: the call at the end of this method replaces it with the service's figure
        // before any layout runs.
        payablePriceLable->setText("¥20");
        addSubview(payablePriceLable);
    }
    setViewWithDescribeAndLogoURLArrayAndPayable();
}

void PurchaseViewControllerHeaderView::setViewWithDescribeAndLogoURLArrayAndPayable()
{
    if (priceDescribeLabel)
        priceDescribeLabel->setText(_describe);
    for (size_t i = 0; i < _logoImageViewArray.size() && i < _logoURLArray.size(); ++i)
        RemoteImageLoader::shared().load(_logoImageViewArray[i], _logoURLArray[i], Image());
    if (payablePriceLable)
        payablePriceLable->setText("¥" + _payable + "元");
    setNeedsLayout();
}

void PurchaseViewControllerHeaderView::setSeparatorInset(double top, double left, double bottom, double right)
{
    // left and right shorten the line from its two ends: in a header 320 wide, insets of 10 and 10
    // give a line from 10 to 310. The position comes from the current frame, so the line has to be
    // set again after each change of height.
    lineSeperator->setFrame(Rect(left, frame().height() - kLine + top + bottom, frame().width() - left - right, kLine));
}

void PurchaseViewControllerHeaderView::layoutSubviews()
{
    View::layoutSubviews();
    const double w = bounds().width();
    logoImageView->setFrame(Rect(11, 10, 28, 28));
    Size name = fitted(*nameLabel, w - 80, 20);
    nameLabel->setFrame(Rect(logoImageView->frame().maxX() + 10, 10, name.width, name.height));
    Size price = fitted(*priceLabel, w - 80, 20);
    priceLabel->setFrame(Rect(w - price.width - 15, 10, price.width, price.height));
    // Before the detail arrives the height given at construction stands and the layout callback is
    // not run.
    if (!priceDescribeLabel)
        return;
    lineSeperatorDetail->setFrame(Rect(14, 46, w, 1));
    // The 64 is the left edge of 49 plus a right margin of 15: at a width of 320 the text gets at
    // most 256 and ends at 305.
    Size describe = fitted(*priceDescribeLabel, w - 64);
    priceDescribeLabel->setFrame(Rect(49, 54, describe.width, describe.height));
    double height;
    if (_logoImageViewArray.empty()) {
        height = priceDescribeLabel->frame().maxY() + 18;
    } else {
        Size concessions = fitted(*priceConcessionsLabel, w);
        priceConcessionsLabel->setFrame(Rect(49, priceDescribeLabel->frame().maxY() + 17, concessions.width, concessions.height));
        const double firstRow = priceConcessionsLabel->frame().maxY() + 8;
        double lastRowTop = firstRow;
        for (size_t i = 0; i < _logoImageViewArray.size(); ++i) {
            size_t row = i / 2;
            // Two pictures share a row, at x 49 and 181. With three coupons, 0 and 1 sit at
            // firstRow and 2 sits at firstRow + 54, that is 48 for the picture and 6 for the gap.
            double top = row == 0 ? firstRow : firstRow + kCouponHeight * double(row) + 6;
            _logoImageViewArray[i]->setFrame(Rect(i % 2 == 0 ? 49 : 49 + kCouponWidth + 8, top, kCouponWidth, kCouponHeight));
            lastRowTop = top;
        }
        const double amountTop = lastRowTop + kCouponHeight + 8;
        // The caption is measured first and the amount gets the width that is left. They are then
        // placed from the right: the amount ends 15 before the edge and the caption ends where the
        // amount begins.
        Size due = fitted(*payableLable, w - 30);
        Size amount = fitted(*payablePriceLable, w - due.width - 30);
        payablePriceLable->setFrame(Rect(w - 15 - amount.width, amountTop, amount.width, amount.height));
        payableLable->setFrame(Rect(payablePriceLable->frame().minX() - due.width, amountTop, due.width, due.height));
        height = amountTop + due.height + 18;
    }
    // The frame is written only when the height really differs, so a layout at the settled height
    // does not resize the view again.
    if (frame().height() != height) {
        Rect f = frame();
        f.size.height = height;
        setFrame(f);
    }
    // Runs after the resize, because the owner reads this frame to place what lies below. The
    // separator follows last, since it sits at the bottom of the new height.
    if (_layoutCallback)
        _layoutCallback();
    setSeparatorInset(0, 0, 0, 0);
}

}
