// The confirmation sheet's three contents.
#include "Classes/games/gifts/PresentShowView.h"

#include "Classes/games/gifts/GiftManager.h"
#include "Classes/storage/FullyLoaded.h"
#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Text.h"

#include <cstdio>

namespace murrex::games {

using namespace platform::ui;

namespace {

// Fills an action sheet with one of three contents: a gift, a chat background or the two diamond
// memberships. Each constructor passes a title of blank lines to the base sheet to reserve height,
// builds the content view over that space, then adds the buttons with cancel last. The helpers
// share m_content, so makeContent has to run before anything is added, and the price sentence is
// placed from m_picture, so the picture has to exist by then.
Color giftBlue() { return Color::rgb(18, 121, 246); }

// The format must hold exactly one %lld, which the cast to long long matches whatever type int64_t
// is. Text beyond 255 bytes is cut off, so long or variable text is joined on outside this call.
std::string withNumber(const char* format, int64_t value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<long long>(value));
    return text;
}

// Measures with the same bold font and word wrap that addMeasuredLabel sets; if the two differed,
// the label's frame would not fit its text. The 170-point limit keeps price text inside the
// content: it starts at x = 117 and so ends by 287 of 297.
Size measured(const std::string& text, double fontSize)
{
    TextStyle style;
    style.font = Font::boldSystemFont(fontSize);
    style.lineBreak = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    return text::measure(text, style, { 170, 700 });
}

}

PresentShowView::PresentShowView(const Gift* gift, ActionSheetDelegate* delegate, const std::vector<std::string>& titles)
    : ActionSheet(kGiftTitle, delegate)
{
    // With no gift the sheet gets its buttons but no content, and content(), picture() and
    // priceLabel() return null.
    if (gift)
        addGiftViewByGift(*gift);
    addTitles(titles);
}

PresentShowView::PresentShowView(const PresentShowBackground& background, ActionSheetDelegate* delegate,
    const std::vector<std::string>& titles)
    : ActionSheet(kGiftTitle, delegate)
{
    addWaterData(background);
    addTitles(titles);
}

PresentShowView::PresentShowView(ActionSheetDelegate* delegate, const std::vector<std::string>& titles)
    : ActionSheet(kMemberTitle, delegate)
{
    addMemberRedAndBlueView();
    addTitles(titles);
}

void PresentShowView::addTitles(const std::vector<std::string>& titles)
{
    for (const std::string& title : titles)
        addButton(title);
    setCancelButtonIndex(addButton("取消"));
}

Ref<View> PresentShowView::makeContent()
{
    m_content = make<View>(contentFrame());
    m_content->setBackgroundColor(Color::clear());
    setContentView(m_content);
    return m_content;
}

Ref<Label> PresentShowView::addTitleLabel(const std::string& text, double fontSize, const Color& color)
{
    auto title = make<Label>(Rect { 0, 4, contentFrame().width(), 30 });
    title->setText(text);
    title->setFont(Font::boldSystemFont(fontSize));
    title->setTextAlignment(TextAlignment::Center);
    title->setBackgroundColor(Color::clear());
    title->setTextColor(color);
    m_content->addSubview(title);
    auto line = make<ImageView>(Rect { 0, 35, 297, 2 });
    line->setImage(Image::named("giftLine.png"));
    m_content->addSubview(line);
    return title;
}

Ref<Label> PresentShowView::addMeasuredLabel(const std::string& text, double fontSize, Point origin, const Color& color)
{
    Size size = measured(text, fontSize);
    auto label = make<Label>(Rect { origin.x, origin.y, size.width, size.height });
    label->setText(text);
    label->setFont(Font::boldSystemFont(fontSize));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    m_content->addSubview(label);
    return label;
}

void PresentShowView::addPriceBesidePicture(const std::string& text, const Color& color)
{
    // Clear of the picture by a margin, centred on it.
    constexpr double kMargin = 10;
    // The height is known only after measuring, so y starts at 0 and is set below. The picture
    // spans 10 to 107 across and is centred at y = 95.5: the text starts at x = 117, and one 54
    // points high moves to y = 68.5.
    m_price = addMeasuredLabel(text, 15, { m_picture->frame().maxX() + kMargin, 0 }, color);
    Rect frame = m_price->frame();
    frame.origin.y = m_picture->frame().midY() - frame.height() / 2;
    m_price->setFrame(frame);
}

// Five names have their own sentence, which says what the receiver gets. Another name, or a
// missing one taken as empty, falls through to the general sentence at the end.
std::string PresentShowView::priceSentence(const Gift& gift)
{
    const std::string name = gift._giftName.value_or("");
    if (name == "红钻")
        return withNumber("送出红钻将会从你账户上扣除%lldZorbit，对方将获得一个月红钻特权资格。", gift._giftPrice);
    if (name == "蓝钻")
        return withNumber("送出蓝钻将会从你账户上扣除%lldZorbit，对方将获得一个月蓝钻特权资格。", gift._giftPrice);
    if (name == "黄钻")
        return withNumber("送出黄钻将会从你账户上扣除%lldZorbit，对方将获得7天黄钻特权资格。", gift._giftPrice);
    if (name == "VIP会员")
        return withNumber("送出VIP会员将会从你账户上扣除%lldZorbit，对方将获得一个月VIP会员资格。", gift._giftPrice);
    if (name == "500Zorbit")
        return withNumber("送出500Zorbit将会从你账户上扣除%lldZorbit，对方将会获得500Zorbit。", gift._giftPrice);
    // The name is joined on rather than put in the format, so a percent sign in it stays plain
    // text and its length does not count against the buffer.
    return "送出" + name + withNumber("将从你的帐户扣除%lldZorbit", gift._giftPrice);
}

void PresentShowView::addGiftViewByGift(const Gift& gift)
{
    // Title and price share one colour: blue on iOS 7 or later, white on earlier systems.
    const Color color = isIOS7OrLater() ? giftBlue() : Color::whiteColor();
    makeContent();
    addTitleLabel(gift._giftName.value_or(""), 20, color);

    m_picture = make<ImageView>(Rect { 10, 47, 97, 97 });
    m_picture->setContentMode(ContentMode::AspectFit);
    GiftManager::sharedInstance().loadGiftImage(m_picture, gift);
    m_content->addSubview(m_picture);
    presentAnimationWithView(*m_picture);

    addPriceBesidePicture(priceSentence(gift), color);
    setTag(static_cast<int>(gift._giftID));
}

void PresentShowView::addWaterData(const PresentShowBackground& background)
{
    makeContent();
    addTitleLabel("背景", 20, Color::whiteColor());
    m_picture = make<ImageView>(Rect { 10, 47, 97, 97 });
    m_picture->setImage(FullyLoaded::sharedFullyLoaded().imageForURL(background.thumbImageUrl));
    m_picture->setCornerRadius(5);
    m_picture->setClipsToBounds(true);
    m_content->addSubview(m_picture);
    presentAnimationWithView(*m_picture);

    const Color color = isIOS7OrLater() ? Color::rgb(43, 144, 252) : Color::whiteColor();
    // The price arrives as text: "300" gives 300, and text that does not start with a number gives
    // 0, which the sentence then shows.
    const int64_t price = std::atoll(background.imagePrice.c_str());
    addPriceBesidePicture(withNumber("选择该背景将从你的帐户扣除%lldZorbit", price), color);
}

void PresentShowView::addMemberRedAndBlueView()
{
    const Color white = Color::whiteColor();
    makeContent();
    addTitleLabel("红钻蓝钻", 18, white);

    auto blue = make<ImageView>(Rect { 30, 57, 42, 35 });
    blue->setImage(Image::named("blueDiamond_42.png"));
    m_content->addSubview(blue);
    presentAnimationWithView(*blue);
    addMeasuredLabel("蓝钻特权", 13, { 30, 95 }, white);
    addMeasuredLabel("增加2000个Zorbit\r\n可群发手机短信\r\n可拨打国际长途手机固话", 15, { 110, 57 }, white);

    auto red = make<ImageView>(Rect { 30, 152, 42, 35 });
    red->setImage(Image::named("redDiamond_42.png"));
    m_content->addSubview(red);
    presentAnimationWithView(*red);
    addMeasuredLabel("红钻特权", 13, { 30, 190 }, white);
    // The y of 57 is provisional. Once measured, the text is centred on the red icon, whose middle
    // is at 169.5, so a text 36 points high ends up at 151.5.
    auto redText = addMeasuredLabel("增加500个Zorbit\r\n可群发手机短信", 15, { 110, 57 }, white);
    Rect frame = redText->frame();
    frame.origin.y = red->frame().midY() - frame.height() / 2;
    redText->setFrame(frame);
}

// Shrinks the view to 0.9 in a quarter of a second and plays back to full size, so it ends as it
// began.
void PresentShowView::presentAnimationWithView(View& view)
{
    KeyPathAnimation pulse;
    pulse.keyPath = "transform.scale";
    pulse.from = 1.0;
    pulse.to = 0.9;
    pulse.duration = 0.25;
    pulse.autoreverses = true;
    pulse.curve = AnimationCurve::EaseInOut;
    Animator::addAnimation(view, pulse, kPulseKey);
}

}
