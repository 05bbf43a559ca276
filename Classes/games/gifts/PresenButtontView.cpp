// The present tile and the built-in gifts' page.
#include "Classes/games/gifts/PresenButtontView.h"

#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/games/gifts/GiftManager.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

// Builds a gift tile from parts of fixed size and lays such tiles out as a page of built-in gifts.
// The tile's constructor makes its content at once on an empty frame; the owner then gives the
// frame and shifts the button and the price strip sideways. A page turns its page number into a
// first gift index, fills two rows of four from there and ends early where the gifts run out. Each
// button on a page carries its gift's id as tag, and a tap hands that button to the target.
Color presentTileGrey() { return Color::rgb(112, 112, 112); }

Ref<Label> presentTileLabel(const Rect& frame, TextAlignment alignment)
{
    auto label = make<Label>(frame);
    label->setTextColor(presentTileGrey());
    label->setFont(Font::systemFont(12));
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clear());
    return label;
}

}

PresenButtontView::PresenButtontView(const Gift& gift)
    : View(Rect {})
{
    setBackgroundColor(Color::clear());
    addImageViewWithGift(gift);
}

void PresenButtontView::addImageViewWithGift(const Gift& gift)
{
    m_button = make<Button>(ButtonType::Custom);
    m_button->setFrame({ 5.5, 15, 69, 70 });
    m_button->setBackgroundImage(Image::named("PresentViewButtonBKG.png"), ControlState::Normal);
    m_button->setBackgroundImage(Image::named("PresentViewButtonBKG.png"), ControlState::Highlighted);
    addSubview(m_button);

    m_picture = make<ImageView>(Rect { 0, -10, 69, 71 });
    m_picture->setContentMode(ContentMode::AspectFit);
    GiftManager::sharedInstance().loadGiftImage(m_picture, gift);
    // Shrinks the 69 x 71 frame to a 45-point square at (12, 3), which leaves the lower part of
    // the button to the name label.
    m_picture->setFrame(m_picture->frame().inset(EdgeInsets { 13, 12, 13, 12 }));
    // The picture and the name lie on top of the button, so they must not take touches or taps on
    // them would miss it.
    m_picture->setUserInteractionEnabled(false);
    m_button->addSubview(m_picture);

    m_name = presentTileLabel({ 0, 50, 69, 20 }, TextAlignment::Center);
    m_name->setText(gift._giftName.value_or(""));
    m_name->setUserInteractionEnabled(false);
    m_button->addSubview(m_name);

    m_giftPrice = make<ImageView>(Rect { 5.5, 87, 69, 19 });
    m_giftPrice->setImage(Image::named("PresentViewImageBKG.png"));
    addSubview(m_giftPrice);

    m_price = presentTileLabel({}, TextAlignment::Left);
    m_price->setText(std::to_string(gift._giftPrice));
    m_giftPrice->addSubview(m_price);
    m_coin = make<ImageView>(Rect { 13, 4, 12, 12 });
    m_coin->setImage(Image::named("gd_i2_2t22.png"));
    m_giftPrice->addSubview(m_coin);

    // The coin and the price, 3 points apart, centred in the strip together.
    m_price->sizeToFit();
    const Rect strip = m_giftPrice->bounds();
    // Needs the price's fitted width, so sizeToFit must come first. A price 27 points wide gives a
    // total of 42; in the 69-point strip the coin starts at 13.5 and the price at 28.5, which
    // leaves 13.5 points free on both sides.
    const double total = m_price->frame().width() + 3 + 12;
    Rect coin = m_coin->frame();
    coin.origin.x = (strip.width() - total) / 2;
    m_coin->setFrame(coin);
    Rect price = m_price->frame();
    price.origin.x = coin.maxX() + 3;
    price.origin.y = (strip.height() - price.height()) / 2;
    m_price->setFrame(price);
}

void PresenButtontView::setFrame(const Rect& frame, const EdgeInsets& inset)
{
    View::setFrame(frame);
    for (View* part : { static_cast<View*>(m_button.get()), static_cast<View*>(m_giftPrice.get()) }) {
        Rect f = part->frame();
        f.origin.x = inset.left;
        part->setFrame(f);
    }
}

PresentViewPanel::PresentViewPanel(const Rect& frame)
    : View(frame)
{
}

PresentViewPanel::PresentViewPanel(const Rect& frame, int32_t currentPage, int32_t pageCount)
    : View(frame)
    , m_currentPage(currentPage)
    , m_currentPagePresentCount(pageCount)
{
}

// Adds tiles without removing earlier ones, so a second call would lay another set over the first.
void PresentViewPanel::addPresent(PresentButtonTarget target)
{
    // Four columns across 320 points: 8, 6, 4 and 2 points in from each
    // tile's left edge leave the 69-point buttons 9 points apart.
    static constexpr double kLeftInset[4] = { 8, 6, 4, 2 };
    const TalkViewWarnMessage& builtIn = TalkViewWarnMessage::sharedInstance();
    // Widened before the multiplication so that it cannot overflow 32 bits. Page 1 with 8 a page
    // starts at gift 8, and its last tile is gift 15.
    const int64_t start = int64_t(m_currentPage) * m_currentPagePresentCount;
    // Read once per call: showMe must be set before this runs, and a later change of the flag does
    // not touch tiles already built.
    const int32_t flag = showMe ? showMe() : 0;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int64_t k = start + 4 * row + column;
            // Indices only rise within a page, so the first one past the end finishes it, and a
            // short last page keeps its empty places at the end.
            if (k < 0 || k >= builtIn.getGiftCount())
                return;
            std::optional<Gift> gift = builtIn.getGiftByIndex(k);
            if (!gift)
                return;
            auto tile = make<PresenButtontView>(*gift);
            tile->button()->setTag(static_cast<int>(gift->_giftID));
            tile->button()->addAction(ControlEvent::TouchUpInside, [target](Control& sender) {
                if (target)
                    target(static_cast<Button&>(sender));
            });
            tile->setFrame({ PresenButtontView::kTileWidth * column, PresenButtontView::kTileHeight * row, PresenButtontView::kTileWidth,
                               PresenButtontView::kTileHeight },
                EdgeInsets { 0, kLeftInset[column], 0, 0 });
            addSubview(tile);
            const int64_t id = gift->_giftID;
            if (id == 1000 || id == 1001)
                tile->setHidden(true);
            else if (id == 1002 || id == 1003 || id == 1005 || id == 1006)
                tile->setHidden(flag == 0);
        }
    }
}

}
