// The received-gift row builder.
#include "Classes/games/gifts/ScenePersonalsSetLIstGiftView.h"

#include "Classes/games/gifts/GiftAttachment.h"
#include "Classes/games/gifts/GiftManager.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex::games {

using namespace platform::ui;

// One builder serves all hosts, so a host sets its delegate before calling setListView; tiles copy
// whichever delegate is held at that moment.
ScenePersonalsSetLIstGiftView& ScenePersonalsSetLIstGiftView::sharedInstance()
{
    static ScenePersonalsSetLIstGiftView builder;
    return builder;
}

// Each entry is compared with all those before it and exchanged when the earlier one is cheaper,
// so after pass i the first i + 1 entries run from dear to cheap. Prices 10, 30, 20 become 30, 10,
// 20 after i = 1 and 30, 20, 10 after i = 2.
void ScenePersonalsSetLIstGiftView::orderByGiftPirce(std::vector<Gift>& gifts)
{
    for (size_t i = 0; i < gifts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (gifts[j]._giftPrice < gifts[i]._giftPrice)
                std::swap(gifts[i], gifts[j]);
}

void ScenePersonalsSetLIstGiftView::setListView(View& view, std::vector<Gift>& gifts, int64_t)
{
    // Walks a copy of the child list, since removing a child changes the view's own list during
    // the loop.
    for (auto& child : std::vector<Ref<View>>(view.subviews()))
        child->removeFromSuperview();
    orderByGiftPirce(gifts);
    // The tile width is a quarter of the screen, whatever the width of the given view. On a
    // 320-point screen the gift at i = 5 lands in row 1, column 1, at x = 80, y = 100.
    const double width = Screen::main().bounds().width() / kPerRow;
    for (size_t i = 0; i < gifts.size(); ++i) {
        const double row = double(i / kPerRow);
        const double column = double(i % kPerRow);
        auto tile = make<View>(Rect { column * width, row * kRowHeight, width, kRowHeight });
        tile->setBackgroundColor(Color::clear());
        view.addSubview(tile);
        setContentView(*tile, gifts[i]);
    }
}

void ScenePersonalsSetLIstGiftView::setContentView(View& tile, const Gift& gift)
{
    // Everything is centred on the tile's width and stacked downwards: the button ends at 56, the
    // name runs from 59 to 77 and the count from 77 to 95, inside the 100-point row.
    const double width = tile.bounds().width();
    auto button = make<Button>(Rect { (width - 48) / 2, 8, 48, 48 });
    button->setBackgroundColor(Color::clear());
    // The picture fills the button whatever its size (the service's are
    // larger than the 48-point face).
    auto picture = make<ImageView>(button->bounds());
    // The picture covers the whole button, so it must let touches through for the tap to reach the
    // button.
    picture->setUserInteractionEnabled(false);
    GiftManager::sharedInstance().loadGiftImage(picture, gift);
    button->addSubview(picture);
    Button* raw = button.get();
    // The button holds this action, so the action keeps a plain pointer to it; a counted reference
    // would make the button keep itself alive.
    button->addAction(ControlEvent::TouchUpInside, [host = m_delegate, raw](Control&) { sendGiftToFriendClickButton(*raw, host); });
    // The tap reads the gift back from the button, so the action needs no copy of its own.
    setGift(*button, gift);
    tile.addSubview(button);

    auto name = make<Label>(Rect { (width - 69) / 2, button->frame().maxY() + 3, 69, 18 });
    name->setText(gift._giftName.value_or(""));
    name->setTextAlignment(TextAlignment::Center);
    name->setFont(Font::systemFont(12));
    name->setAdjustsFontSizeToFitWidth(true);
    name->setMinimumScaleFactor(0.5);
    name->setBackgroundColor(Color::clear());
    tile.addSubview(name);

    auto count = make<Label>(Rect { (width - 50) / 2, name->frame().maxY(), 50, 18 });
    count->setText("x" + std::to_string(gift._giftCount));
    count->setTextAlignment(TextAlignment::Center);
    count->setFont(Font::systemFont(12));
    count->setAdjustsFontSizeToFitWidth(true);
    count->setMinimumScaleFactor(0.5);
    // White on a dark strip dimmed over the tile: the strip is see-through,
    // the count itself is drawn whole.
    count->setTextColor(Color::whiteColor());
    count->setBackgroundColor(Color::rgb(60, 60, 60, 0.75));
    tile.addSubview(count);
}

void ScenePersonalsSetLIstGiftView::sendGiftToFriendClickButton(Button& button, const Delegate& host)
{
    // Rows laid without a delegate ignore taps; calling an empty std::function would throw.
    if (!host)
        return;
    if (auto attached = gift(button))
        host(button, *attached);
}

}
