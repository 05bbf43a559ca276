/*
 * Builds a profile header from two layers: a clipped banner holding a sharp picture with its
 * blurred copy on top, and a strip of small widgets laid over the banner's bottom 100 points. The
 * constructor places the fixed views, and the setters then change just what they are given.
 * Scrolling ends in scrollToOffset, which moves the two pictures together so that the blurred one
 * stays aligned with the sharp one. The badges come into being at the first updatePrivilege, which
 * reads arrayCompetenceNum, so that list must be filled before the call.
 */
#include "Classes/profile/QJPathCover.h"

#include "platform/ui/Text.h"

#include <cmath>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kStripHeight = 100;

Ref<Label> plainLabel(Rect frame, const Font& font)
{
    auto label = make<Label>(frame);
    label->setFont(font);
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    return label;
}

}

// Blurs a copy 64 pixels wide, which keeps the cost low for large pictures, then stretches it back
// to the original size. A 640 x 320 picture is worked on as 64 x 32. A null picture gives a null
// one; a copy without pixels gives the picture back unchanged.
Image lightBlurredImage(const Image& image)
{
    if (!image)
        return {};
    // Blurred on a small copy (a box blur run three times is close to a
    // Gaussian), then lightened with white.
    Image small = image.scaledTo({ 64, 64 * image.size().height / std::max(1.0, image.size().width) }).withScale(1.0);
    int w = small.pixelWidth(), h = small.pixelHeight();
    if (w <= 0 || h <= 0)
        return image;
    std::vector<uint32_t> px = small.pixels();
    std::vector<uint32_t> tmp(px.size());
    auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xff); };
    const int r = 3;
    for (int pass = 0; pass < 3; ++pass) {
        // Averaging along rows and then along columns gives nearly the same result as a 7 x 7
        // square, with 14 reads a pixel instead of 49.
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int sum[4] = { 0, 0, 0, 0 }, n = 0;
                    for (int k = -r; k <= r; ++k) {
                        // Positions past the edge repeat the border pixel, so n ends at 7
                        // everywhere and no read leaves the picture. At x = 0 the columns read are
                        // 0, 0, 0, 0, 1, 2, 3.
                        int xx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                        int yy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                        uint32_t p = px[size_t(yy * w + xx)];
                        for (int c = 0; c < 4; ++c)
                            sum[c] += channel(p, 24 - 8 * c);
                        ++n;
                    }
                    uint32_t out = 0;
                    for (int c = 0; c < 4; ++c)
                        out |= uint32_t(sum[c] / n) << (24 - 8 * c);
                    tmp[size_t(y * w + x)] = out;
                }
            }
            // Each pass reads px and writes tmp, since writing in place would feed averaged pixels
            // into their neighbours' sums. After the swap px holds the newest result, also when
            // the loops end.
            px.swap(tmp);
        }
    }
    for (auto& p : px) {
        // The top byte is kept; the other three move 30 percent of the way to 255. A value of 100
        // becomes 100 + 155 * 3 / 10 = 146, and 255 stays 255, so no byte overflows.
        uint32_t out = p & 0xff000000u;
        for (int c = 1; c < 4; ++c)
            out |= uint32_t(channel(p, 24 - 8 * c) + (255 - channel(p, 24 - 8 * c)) * 3 / 10) << (24 - 8 * c);
        p = out;
    }
    return Image::fromPixels(w, h, px, 1.0).scaledTo(image.size());
}

QJPathCover::QJPathCover(Rect frame)
    : View(frame)
{
    double W = frame.width(), H = frame.height();
    m_bannerView = make<View>(Rect { 0, 0, W, H });
    m_bannerView->setClipsToBounds(true);
    addSubview(m_bannerView);
    // The pictures reach past the clipping banner by parallaxHeight above and below, which gives
    // them room to move. With H = 200 and 70 they span -70 to 270. The value is read here, so
    // changing it later does not resize them.
    Rect banner { 0, -parallaxHeight, W, H + 2 * parallaxHeight };
    m_bannerImageView = make<ImageView>(banner);
    m_bannerImageView->setContentMode(ContentMode::ScaleToFill);
    m_bannerView->addSubview(m_bannerImageView);
    m_blurred = make<ImageView>(banner);
    m_blurred->setContentMode(ContentMode::ScaleToFill);
    // Fully transparent at first: the blur shows once the alpha is raised through the accessor.
    m_blurred->setAlpha(0);
    m_bannerView->addSubview(m_blurred);

    m_showView = make<View>(Rect { 0, H - kStripHeight, W, kStripHeight });
    m_showView->setBackgroundColor(Color::clear());
    addSubview(m_showView);
    m_avatarButton = make<Button>(Rect { 15, 24, 80, 80 });
    m_avatarButton->setImage(Image::named("head_murrex_normal.png"));
    m_avatarButton->setCornerRadius(4);
    m_avatarButton->setClipsToBounds(true);
    m_avatarButton->setAccessibilityLabel("头像");
    // headClick is looked up at each tap, so it may be set or replaced after construction.
    m_avatarButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
        if (headClick)
            headClick();
    });
    m_showView->addSubview(m_avatarButton);
    m_userNameLabel = plainLabel({ 100, 30, 200, 17 }, Font::boldSystemFont(16));
    m_showView->addSubview(m_userNameLabel);
    m_birthdayLabel = plainLabel({ 100, 24, 140, 24 }, Font::systemFont(14));
    m_imageViewSex = make<ImageView>(Rect {});
    auto money = make<ImageView>(Rect { 100, 81, 20, 14 });
    money->setImage(Image::named("call_money.png"));
    m_showView->addSubview(money);
    m_zorbitLabel = plainLabel({ 121, 79, 60, 18 }, Font::systemFont(14));
    m_showView->addSubview(m_zorbitLabel);
    m_golaLabel = plainLabel({ 200, 79, 60, 18 }, Font::systemFont(14));
    m_showView->addSubview(m_golaLabel);
    // Left out of the strip until setInfo brings a gold value, so that no coin stands beside an
    // empty label.
    m_imageViewGold = make<ImageView>(Rect { 180, 80, 18, 18 });
    m_imageViewGold->setImage(Image::named("perchase_gold.png"));
    auto arrow = make<ImageView>(Rect { 300, 57, 10, 19 });
    arrow->setImage(Image::named("more_next"));
    m_showView->addSubview(arrow);
    m_growingView = make<GrowingValueView>(Rect { 10, 5, 300, 20 });
    m_growingView->setBackgroundColor(Color::clear());
    m_growingView->setDrawType(0);
    m_showView->addSubview(m_growingView);
}

// A null picture keeps the present banner and blur. The blur is computed here, on the calling
// thread, at each call.
void QJPathCover::setBackgroundImage(const Image& image)
{
    if (!image)
        return;
    m_bannerImageView->setImage(image);
    m_blurred->setImage(lightBlurredImage(image));
}

void QJPathCover::setAvatarImage(const Image& image)
{
    if (image)
        m_avatarButton->setImage(image);
}

// A partial update: a key missing from the map leaves its widget as it was, while a key with an
// empty text overwrites it. The pointers from value() lead into the map and are used within this
// call.
void QJPathCover::setInfo(const std::map<std::string, std::string>& info)
{
    auto value = [&](const char* key) -> const std::string* {
        auto it = info.find(key);
        return it == info.end() ? nullptr : &it->second;
    };
    if (auto* name = value(kUserName)) {
        m_userNameLabel->setText(*name);
        m_userNameLabel->setFrame({ 100, 30, 200, 17 });
    }
    if (auto* number = value(kMurrexNum))
        m_birthdayLabel->setText(*number);
    if (auto* sex = value(kSex)) {
        m_imageViewSex->setImage(Image::named(*sex));
        Rect name = m_userNameLabel->frame();
        m_imageViewSex->setFrame({ name.x() + name.width() + 5, name.y() + 23, 14, 14 });
    }
    if (auto* zorbit = value(kZorbit))
        m_zorbitLabel->setText(*zorbit);
    if (auto* gold = value(kGold)) {
        m_golaLabel->setText(*gold);
        // Repeated calls find the coin already in the strip and change the number alone.
        if (!m_imageViewGold->superview())
            m_showView->addSubview(m_imageViewGold);
    }
    if (auto* growth = value(kGrowUp)) {
        m_growingView->setGrowingVlaue(*growth);
        m_growingView->setNeedsDisplay();
    }
}

// Can be called again after each change of the numbers: badges are found by tag, 100 + i, and get
// a new picture instead of being made twice. The same index stands for the same privilege in the
// three lists, and the dark list decides how many badges there are. The default names fill in just
// for empty lists, so a caller can set its own beforehand.
void QJPathCover::updatePrivilege()
{
    if (arrayImageName.empty())
        arrayImageName = { "person_vipDioamd", "person_redDioamd", "person_yellowDioamd", "person_blueDioamd", "person_showPhoneNum" };
    if (arrayImageName_dark.empty())
        arrayImageName_dark = { "person_vip_dark", "person_redDioamd_dark", "person_yellowDioamd_dark", "person_blueDioamd_dark",
            "person_noPhoneNum" };
    double x = 100;
    for (size_t i = 0; i < arrayImageName_dark.size(); ++i) {
        auto* badge = dynamic_cast<ImageView*>(m_showView->viewWithTag(int(100 + i)));
        if (!badge) {
            auto made = make<ImageView>(Rect { x, 54, 18, 18 });
            made->setTag(int(100 + i));
            m_showView->addSubview(made);
            badge = made.get();
            x += 20;
        }
        // A shorter list of numbers leaves the remaining badges dark.
        bool lit = i < arrayCompetenceNum.size() && std::strtol(arrayCompetenceNum[i].c_str(), nullptr, 10) != 0;
        // The number text is read as decimal: "1" lights the badge, while "0", an empty text or
        // one without a leading number leaves it dark. An index past the end of the bright list
        // also falls back to the dark picture.
        const std::string& name = lit && i < arrayImageName.size() ? arrayImageName[i] : arrayImageName_dark[i];
        badge->setImage(Image::named(name));
    }
}

void QJPathCover::scrollViewDidScroll(ScrollView& page) { scrollToOffset(page.contentOffset().y); }

void QJPathCover::scrollToOffset(double contentOffsetY)
{
    // The zero point lies 5 points down the page, and the rest is cut towards zero: 0 gives -5, a
    // slight stretch, while 4.5 and 5.9 both give 0.
    double offset = std::trunc(contentOffsetY - 5);
    double H = bounds().height();
    Rect banner = m_bannerView->frame();
    Point centre = m_bannerImageView->center();
    // Pulled down: the top edge rises by the pull and the bottom edge stays at H. With H = 200 and
    // offset -50 the banner runs from -50 to 200, 250 high, and the pictures centre at 125.
    if (offset < 0) {
        m_bannerView->setFrame({ banner.x(), offset, banner.width(), H - offset });
        m_bannerImageView->setCenter({ centre.x, (H - offset) / 2 });
        m_blurred->setCenter({ centre.x, (H - offset) / 2 });
        return;
    }
    // A banner off zero is still stretched from a pull; its resting frame must return before the
    // height is read below.
    if (banner.y() != 0)
        m_bannerView->setFrame({ banner.x(), 0, banner.width(), H });
    double height = m_bannerView->frame().height();
    // With a height of 200 and offset 40 the centre moves from 100 to 120, half the distance
    // scrolled. From one full height on, the pictures stay where they are.
    if (offset < height) {
        m_bannerImageView->setCenter({ centre.x, height / 2 + offset * 0.5 });
        m_blurred->setCenter({ centre.x, height / 2 + offset * 0.5 });
    }
}

Size QJPathCover::textLabelLength(const Label& label)
{
    TextStyle style;
    style.font = label.font();
    return text::measure(label.text(), style, { 320, 30 });
}

// The callback runs when touches end, ahead of the base class's own handling.
void QJPathCover::touchesEnded(const Touches& touches)
{
    if (touchBeginEvent)
        touchBeginEvent();
    View::touchesEnded(touches);
}

}
