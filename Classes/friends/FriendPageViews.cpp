#include "Classes/friends/FriendPageViews.h"

#include "Classes/friends/FriendsHooks.h"

#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

const Color kGreyText = Color::white(120 / 255.0);

void starPath(GraphicsContext& g, Point centre, double outer)
{
    double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? inner : outer;
        double a = -M_PI / 2 + i * M_PI / 5;
        Point p { centre.x + r * std::cos(a), centre.y + r * std::sin(a) };
        if (i == 0)
            g.moveTo(p);
        else
            g.lineTo(p);
    }
    g.closePath();
}

}

// ---- stars

StartsView::StartsView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void StartsView::setLevel(int level)
{
    m_level = std::clamp(level, 0, 5);
    setNeedsDisplay();
}

void StartsView::draw(GraphicsContext& g)
{
    double size = std::min(bounds().height(), 20.0);
    for (int i = 0; i < 5; ++i) {
        g.beginPath();
        starPath(g, { size / 2 + i * (size + 4), bounds().height() / 2 }, size / 2);
        g.setFillColor(i < m_level ? Color::rgb(255, 180, 0) : Color::white(0.85));
        g.fillPath();
    }
}

// ---- album strip

FriendPicListStrip::FriendPicListStrip(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::clear());
    setShowsHorizontalScrollIndicator(false);
    setPagingEnabled(true);
    setDelegate(this);
}

void FriendPicListStrip::setLoadingView()
{
    for (auto& child : std::vector<Ref<View>>(subviews()))
        child->removeFromSuperview();
    m_thumbs = 0;
    auto label = make<Label>(Rect { 0, 0, bounds().width(), bounds().height() });
    label->setText("相册加载中...");
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(14));
    label->setTextColor(kGreyText);
    addSubview(label);
    setContentSize({ bounds().width(), bounds().height() });
}

void FriendPicListStrip::setListView(const std::vector<FriendPic>& pictures, const std::string& userName)
{
    for (auto& child : std::vector<Ref<View>>(subviews()))
        child->removeFromSuperview();
    double width = bounds().width();
    double side = 68;
    double gap = (width - kPerPage * side) / (kPerPage + 1);
    double y = (bounds().height() - side) / 2;
    m_thumbs = static_cast<int>(pictures.size());
    for (int i = 0; i < m_thumbs; ++i) {
        const FriendPic& pic = pictures[static_cast<size_t>(i)];
        int page = i / kPerPage;
        double x = page * width + gap + (i % kPerPage) * (side + gap);
        auto button = make<Button>(Rect { x, y, side, side });
        button->setTag(i);
        Image thumb = loadCachedImageFile(pic.picThumb, friendPicThumbKey(userName, pic));
        if (thumb.isNull())
            button->setBackgroundColor(Color::white(0.88));
        else
            button->setBackgroundImage(thumb);
        button->setCornerRadius(3);
        button->setClipsToBounds(true);
        button->addTarget(this, ControlEvent::TouchUpInside, [this, i](Control&) {
            if (onTapPicture)
                onTapPicture(i);
        });
        addSubview(button);
    }
    int pages = std::max(1, (m_thumbs + kPerPage - 1) / kPerPage);
    setContentSize({ pages * width, bounds().height() });
}

int FriendPicListStrip::currentPage() const
{
    double w = bounds().width();
    if (w <= 0)
        return 0;
    return static_cast<int>(std::floor((contentOffset().x - w / 2) / w)) + 1;
}

void FriendPicListStrip::scrollViewDidScroll(ScrollView&)
{
    if (onScrollToPage)
        onScrollToPage(currentPage());
}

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
        // The rows beyond the shown ones stay hidden under the row's edge.
        setClipsToBounds(true);
        std::weak_ptr<Responder> weak = weak_from_this();
        friendsHooks().fillGiftRow(*this, gifts, [this, weak](const Gift& gift) {
            if (weak.lock() && onTapGift)
                onTapGift(gift);
        });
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

// ---- big head

ShowBigHeadView::ShowBigHeadView(Rect frame, Rect headFrame)
    : View(frame)
{
    setTag(kTag);
    setBackgroundColor(Color::black());
    double side = std::min(frame.width(), frame.height());
    m_image = make<ImageView>(Rect { 0, (frame.height() - side) / 2, side, side });
    m_image->setContentMode(ContentMode::AspectFit);
    addSubview(m_image);
    (void)headFrame;
    auto closeTap = make<TapGestureRecognizer>([this](GestureRecognizer&) { close(); });
    addGestureRecognizer(closeTap);
    m_album = make<Button>(Rect { frame.width() - 100, frame.height() - 50, 88, 32 });
    m_album->setTitle("查看相册");
    m_album->setTitleColor(Color::whiteColor());
    m_album->titleLabel()->setFont(Font::systemFont(14));
    m_album->setBorderWidth(0.5);
    m_album->setBorderColor(Color::whiteColor());
    m_album->setCornerRadius(4);
    m_album->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        auto callback = onShowAlbum;
        close();
        if (callback)
            callback();
    });
    addSubview(m_album);
}

void ShowBigHeadView::showUserHead(const Image& small)
{
    m_image->setImage(small);
    m_album->setHidden(!onShowAlbum);
}

void ShowBigHeadView::setLargeImage(const Image& large)
{
    if (!large.isNull())
        m_image->setImage(large);
}

void ShowBigHeadView::close()
{
    onShowAlbum = nullptr;
    // Released after the touch that closed it has been handled.
    platform::runOnMain([keep = ref()] { });
    removeFromSuperview();
}

}
