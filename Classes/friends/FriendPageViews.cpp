#include "Classes/friends/FriendPageViews.h"

#include "Classes/friends/FriendsHooks.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// ---- gift grid

Image giftPlaceholderImage()
{
    return Image::drawn({ 44, 44 }, [](GraphicsContext& g) {
        Color red = Color::rgb(236, 84, 96);
        g.fillRoundedRect({ 6, 18, 32, 22 }, 3, red);
        g.fillRoundedRect({ 4, 12, 36, 8 }, 2, Color::rgb(246, 110, 120));
        g.fillRect({ 20, 12, 4, 28 }, Color::rgb(255, 214, 90));
        g.fillEllipse({ 12, 4, 10, 9 }, Color::rgb(255, 214, 90));
        g.fillEllipse({ 22, 4, 10, 9 }, Color::rgb(255, 214, 90));
    });
}

FriendGiftGrid::FriendGiftGrid(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
}

void FriendGiftGrid::setListView(const std::vector<Gift>& gifts, int rows)
{
    for (auto& child : std::vector<Ref<View>>(subviews()))
        child->removeFromSuperview();
    m_gifts = gifts;
    if (friendsHooks().fillGiftRow) {
        setClipsToBounds(true);
        std::weak_ptr<Responder> weak = weak_from_this();
        friendsHooks().fillGiftRow(*this, gifts, [this, weak](const Gift& gift) {
            if (weak.lock() && onTapGift)
                onTapGift(gift);
        });
        // Folded, the tiles of the rows below are hidden, not only clipped.
        for (auto& tile : subviews())
            tile->setHidden(tile->frame().minY() >= std::max(0, rows) * kRowHeight);
        return;
    }
    double cellWidth = bounds().width() / kPerRow;
    size_t shown = std::min(gifts.size(), static_cast<size_t>(std::max(0, rows) * kPerRow));
    for (size_t i = 0; i < shown; ++i) {
        const Gift& gift = gifts[i];
        double x = static_cast<double>(i % kPerRow) * cellWidth;
        double y = static_cast<double>(i / kPerRow) * kRowHeight;
        auto button = make<Button>(Rect { x, y, cellWidth, kRowHeight });
        button->setTag(static_cast<int>(i));
        auto picture = make<ImageView>(Rect { (cellWidth - 50) / 2, 10, 50, 50 });
        picture->setContentMode(ContentMode::AspectFit);
        Image image;
        if (gift._giftImageName && !gift._giftImageName->empty())
            image = loadCachedImageFile(*gift._giftImageName, "gift");
        picture->setImage(image.isNull() ? giftPlaceholderImage() : image);
        picture->setUserInteractionEnabled(false);
        button->addSubview(picture);
        std::string name = gift._giftName && !gift._giftName->empty() ? *gift._giftName : "礼物";
        auto title = make<Label>(Rect { 2, 62, cellWidth - 4, 16 });
        title->setText(name);
        title->setFont(Font::systemFont(12));
        title->setTextAlignment(TextAlignment::Center);
        title->setLineBreakMode(LineBreakMode::TruncateTail);
        title->setUserInteractionEnabled(false);
        button->addSubview(title);
        auto count = make<Label>(Rect { 2, 78, cellWidth - 4, 16 });
        count->setText("x" + std::to_string(gift._giftCount));
        count->setFont(Font::systemFont(12));
        count->setTextColor(Color::rgb(236, 84, 96));
        count->setTextAlignment(TextAlignment::Center);
        count->setUserInteractionEnabled(false);
        button->addSubview(count);
        button->addTarget(this, ControlEvent::TouchUpInside, [this, i](Control&) {
            if (onTapGift && i < m_gifts.size())
                onTapGift(m_gifts[i]);
        });
        addSubview(button);
    }
}

}
