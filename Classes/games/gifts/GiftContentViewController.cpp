// The grid page and its tiles.
#include "Classes/games/gifts/GiftContentViewController.h"

#include "Classes/games/gifts/GiftManager.h"

#include "platform/ui/Screen.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

// Draws the gifts of one class as a grid of tiles and reports the touched one. The collection view
// asks the controller for cells; cellForItem hands each a gift and makes the controller its
// delegate. A touch then runs from the button through the cell and the controller to
// m_sendGiftDelegate. Tiles are recycled, so setGift must refresh everything that depends on the
// gift, and layoutSubviews places the price row afterwards from the measured price width.
Color tileGrey() { return Color::rgb(118, 118, 118); }

Ref<Label> smallLabel(Rect frame, TextAlignment alignment)
{
    auto label = make<Label>(frame);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(tileGrey());
    label->setFont(Font::systemFont(12));
    // With the scale factor below, text too wide for its label shrinks from 12 points to no less
    // than 6.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    label->setTextAlignment(alignment);
    return label;
}

}

GiftContentViewCell::GiftContentViewCell()
{
    setFrame({ 0, 0, kWidth, kHeight });
    // 3 + 74 + 3 fills the 80-point cell width, leaving 6 points between the buttons of
    // neighbouring tiles. The subviews below use the button's coordinates.
    _giftButton = make<Button>(Rect { 3, 6, 74, 115 });
    _giftButton->setBackgroundImage(Image::named("PresentViewButtonBKG.png"), ControlState::Normal);
    _giftButton->setBackgroundImage(Image::named("PresentViewButtonBKG.png"), ControlState::Highlighted);
    _giftButton->addAction(ControlEvent::TouchDown, [this](Control&) { giftClickAction(); });
    contentView()->addSubview(_giftButton);

    _giftImageView = make<ImageView>(Rect { 2, 2, 70, 70 });
    _giftImageView->setContentMode(ContentMode::AspectFit);
    _giftButton->addSubview(_giftImageView);
    _giftNameLabel = smallLabel({ 0, 72, 74, 20 }, TextAlignment::Center);
    _giftButton->addSubview(_giftNameLabel);
    // No frame yet: setGift gives the label its size and layoutSubviews its position.
    _giftPriceLabel = smallLabel({}, TextAlignment::Left);
    _giftButton->addSubview(_giftPriceLabel);
    _priceIconImageView = make<ImageView>(Rect { 0, 0, 12, 12 });
    _priceIconImageView->setImage(Image::named("gd_i2_2t22.png"));
    _giftButton->addSubview(_priceIconImageView);
}

void GiftContentViewCell::setGift(const Gift& gift)
{
    // The touch reports this copy, not the button's tag, so it must change together with what the
    // tile shows.
    m_gift = gift;
    GiftManager::sharedInstance().loadGiftImage(_giftImageView, gift);
    _giftButton->setTag(static_cast<int>(gift._giftID));
    _giftNameLabel->setText(gift._giftName.value_or(""));
    _giftPriceLabel->setText(std::to_string(gift._giftPrice));
    // The price is measured first because the layout requested next centres the row by this width.
    _giftPriceLabel->sizeToFit();
    setNeedsLayout();
}

// The price row (icon, 3 points, price) is centred in the 74-point tile,
// 3 points under the name.
void GiftContentViewCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    const double priceWidth = _giftPriceLabel->frame().width();
    // A price 21 points wide makes a row of 36: the icon starts at (74 - 36) / 2 = 19 and the
    // price at 19 + 12 + 3 = 34, ending at 55 with 19 points left over.
    const double rowWidth = 12 + 3 + priceWidth;
    const double iconY = _giftNameLabel->frame().maxY() + 3;
    _priceIconImageView->setFrame({ (74 - rowWidth) / 2, iconY, 12, 12 });
    Rect price = _giftPriceLabel->frame();
    price.origin.x = _priceIconImageView->frame().maxX() + 3;
    price.origin.y = _priceIconImageView->frame().midY() - price.height() / 2;
    _giftPriceLabel->setFrame(price);
}

void GiftContentViewCell::giftClickAction()
{
    if (m_cellDelegate && m_gift)
        m_cellDelegate->giftContentViewCell(*this, *m_gift);
}

GiftContentViewController::~GiftContentViewController()
{
    m_sendGiftDelegate = nullptr;
    // The collection view holds this controller as delegate and data source and could outlive it
    // through another reference. It is null if the view was never loaded.
    if (_giftCollectionView) {
        _giftCollectionView->setDelegate(nullptr);
        _giftCollectionView->setDataSource(nullptr);
    }
}

double GiftContentViewController::gridHeight()
{
    // A screen 568 points high leaves 568 - 64 - 37.5 - 50 = 416.5. The 37.5 must match the
    // tabHeight set in GiftHostViewPagerController::options.
    return Screen::main().bounds().height() - 64 - 37.5 - 50;
}

void GiftContentViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    FlowLayout layout;
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 0;
    layout.itemSize = { GiftContentViewCell::kWidth, GiftContentViewCell::kHeight };
    _giftCollectionView = make<CollectionView>(Rect { 0, 0, Screen::main().bounds().width(), gridHeight() }, layout);
    _giftCollectionView->setBackgroundColor(Color::clear());
    _giftCollectionView->setDataSource(this);
    _giftCollectionView->setDelegate(this);
    _giftCollectionView->registerCell(kReuseIdentifier, [] { return make<GiftContentViewCell>(); });
    view()->setBackgroundColor(Color::clear());
    view()->addSubview(_giftCollectionView);
}

int GiftContentViewController::numberOfItems(CollectionView&, int)
{
    // An unset list and an empty one both show no tiles.
    return m_giftListArray ? static_cast<int>(m_giftListArray->size()) : 0;
}

Ref<CollectionViewCell> GiftContentViewController::cellForItem(CollectionView& collection, IndexPath indexPath)
{
    // The cast holds because viewDidLoad registers only GiftContentViewCell under this identifier.
    auto cell = std::static_pointer_cast<GiftContentViewCell>(collection.dequeueReusableCell(kReuseIdentifier, indexPath));
    cell->setCellDelegate(this);
    if (m_giftListArray && indexPath.row >= 0 && size_t(indexPath.row) < m_giftListArray->size())
        cell->setGift((*m_giftListArray)[size_t(indexPath.row)]);
    return cell;
}

std::optional<Size> GiftContentViewController::sizeForItem(CollectionView&, IndexPath)
{
    return Size { GiftContentViewCell::kWidth, GiftContentViewCell::kHeight };
}

void GiftContentViewController::giftContentViewCell(GiftContentViewCell&, const Gift& gift)
{
    if (m_sendGiftDelegate)
        m_sendGiftDelegate->giftContentViewSendGift(gift);
}

}
