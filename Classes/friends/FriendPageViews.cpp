/*
 * Shows the row of received gifts as a table cell and draws a placeholder picture for gifts
 * without one. The host hands setListView the gifts and the number of rows; it sizes the scroll
 * view, has layTiles rebuild the tiles when the list differs from the copy kept in m_gifts, and
 * hides the tiles below the shown rows. layTiles leaves the building to the fillGiftRow hook when
 * one is set and otherwise lays the tiles itself. Taps on tiles end in onTapGift, taps on the
 * show-more button in the delegate.
 */
#include "Classes/friends/FriendPageViews.h"

#include "Classes/friends/FriendsHooks.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// ---- received gifts

Image giftPlaceholderImage()
{
    // Painted back to front: the lid (y 12 to 20) covers the top of the box (from 18), the ribbon
    // runs over both, and the two ellipses of the bow meet at x 22, the middle of the 44-point
    // image.
    return Image::drawn({ 44, 44 }, [](GraphicsContext& g) {
        Color red = Color::rgb(236, 84, 96);
        g.fillRoundedRect({ 6, 18, 32, 22 }, 3, red);
        g.fillRoundedRect({ 4, 12, 36, 8 }, 2, Color::rgb(246, 110, 120));
        g.fillRect({ 20, 12, 4, 28 }, Color::rgb(255, 214, 90));
        g.fillEllipse({ 12, 4, 10, 9 }, Color::rgb(255, 214, 90));
        g.fillEllipse({ 22, 4, 10, 9 }, Color::rgb(255, 214, 90));
    });
}

namespace {

// Order counts, and lists of different lengths are unequal because std::equal gets both ends. A
// field shown on a tile has to be compared here, or a change to it would not lay the tiles anew.
bool sameGifts(const std::vector<Gift>& a, const std::vector<Gift>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Gift& x, const Gift& y) {
        return x._giftID == y._giftID && x._giftCount == y._giftCount && x._giftName == y._giftName
            && x._giftImageName == y._giftImageName && x._giftPrice == y._giftPrice;
    });
}

}

FriendGiftListCell::FriendGiftListCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_scrollView = make<ScrollView>(Rect { 0, 0, Screen::main().bounds().width(), kRowHeight });
    m_scrollView->setBackgroundColor(Color::clear());
    m_scrollView->setShowsVerticalScrollIndicator(true);
    m_scrollView->setShowsHorizontalScrollIndicator(true);
    m_scrollView->setScrollEnabled(true);
    m_scrollView->setClipsToBounds(true);
    contentView()->addSubview(m_scrollView);
    m_showMore = make<Button>(Rect { 0, 0, 70, 24 });
    m_showMore->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { ShowGiftListButtonClick(*m_showMore); });
}

void FriendGiftListCell::ShowGiftListButtonClick(Button& button)
{
    if (m_delegate)
        m_delegate(button);
}

void FriendGiftListCell::setButton(bool showingAll, bool shown)
{
    Button& button = *m_showMore;
    // Walks a copy, as removeFromSuperview changes the list of subviews during the loop. Without
    // the removal each call would stack another arrow and caption.
    for (auto& child : std::vector<Ref<View>>(button.subviews()))
        child->removeFromSuperview();
    auto arrow = make<ImageView>(Rect { 16, 3, 14, 14 });
    arrow->setImage(Image::named(showingAll ? "callRecord_upArrow.png" : "callRecord_downArrow.png"));
    arrow->setUserInteractionEnabled(false);
    button.addSubview(arrow);
    auto caption = make<Label>(Rect { 34, 0, 36, 20 });
    caption->setText(showingAll ? "收起" : "更多");
    caption->setTextColor(Color::rgb(0, 111, 174));
    caption->setFont(Font::systemFont(13));
    caption->setUserInteractionEnabled(false);
    button.addSubview(caption);
    button.setHidden(!shown);
}

void FriendGiftListCell::setListView(const std::vector<Gift>& gifts, int rows)
{
    const double width = Screen::main().bounds().width();
    // Two rows give 200 points; a negative count is taken as none.
    const double height = std::max(0, rows) * kRowHeight;
    Rect frame = m_scrollView->frame();
    m_scrollView->setFrame({ frame.minX(), frame.minY(), width, height });
    m_scrollView->setContentSize({ width, height });
    // m_gifts is empty until the first call, so even an empty first list is laid once.
    if (!m_gifts || !sameGifts(*m_gifts, gifts)) {
        m_gifts = gifts;
        layTiles();
    }
    // Folded, the tiles of the rows below are hidden, not only clipped.
    for (auto& tile : m_scrollView->subviews())
        tile->setHidden(tile->frame().minY() >= height);
}

void FriendGiftListCell::layTiles()
{
    ScrollView& strip = *m_scrollView;
    for (auto& child : std::vector<Ref<View>>(strip.subviews()))
        child->removeFromSuperview();
    const std::vector<Gift>& gifts = *m_gifts;
    if (friendsHooks().fillGiftRow) {
        // The builder's tiles may keep the callback longer than the cell lives, so the weak
        // pointer is tried before onTapGift, a member, is touched.
        std::weak_ptr<Responder> weak = weak_from_this();
        friendsHooks().fillGiftRow(strip, gifts, [this, weak](const Gift& gift) {
            if (weak.lock() && onTapGift)
                onTapGift(gift);
        });
        return;
    }
    // Without the gifts' builder: the same tiles, unsorted.
    double cellWidth = strip.bounds().width() / kPerRow;
    for (size_t i = 0; i < gifts.size(); ++i) {
        const Gift& gift = gifts[i];
        // Column and row come from the index: on a 320-point strip gift 5 goes to column 1, row 1,
        // so x is 80 and y is 100.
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
        // Keeps the index and looks the gift up at tap time, with a bounds check, as a reference
        // into the gifts could dangle once setListView replaces the list.
        button->addTarget(this, ControlEvent::TouchUpInside, [this, i](Control&) {
            if (onTapGift && m_gifts && i < m_gifts->size())
                onTapGift((*m_gifts)[i]);
        });
        strip.addSubview(button);
    }
}

}
