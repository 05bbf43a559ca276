// The friend photo strip's builder.
#include "Classes/profile/FriendPicListView.h"

#include "Classes/friends/FriendPic.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/storage/HeadImages.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

FriendPicListView& FriendPicListView::sharedInstance()
{
    // Made once, whichever thread asks first.
    static FriendPicListView builder;
    // The one instance holds one delegate, so setting it for a strip replaces the report of the
    // strip before.
    return builder;
}

void FriendPicListView::setListView(ScrollView& strip, const std::vector<FriendPic>& pictures, const std::string& userName)
{
    // Three pictures give a width of 246; the last thumbnail ends at 2 * 82 + 10 + 70 = 244.
    strip.setContentSize({ double(pictures.size()) * kPitch, kThumbHeight });
    for (size_t i = 0; i < pictures.size(); ++i) {
        const FriendPic& pic = pictures[i];
        // An empty path or a file that does not load leaves a null image, which the placeholder
        // replaces.
        Image thumb = pic.picThumb.empty() ? Image() : loadCachedImageFile(pic.picThumb, friendPicThumbKey(userName, pic));
        if (thumb.isNull())
            thumb = Image::named("chating_img_down_false_show.png");
        double h = thumb.size().height;
        // Keeps the full height and asks for the frame's 70:90 shape: an image 180 high is cut to
        // 140 x 180.
        Image cropped = PhotoAlbumStore::processLargeImageIntoSmallOne(thumb, { h * kThumbWidth / kThumbHeight, h });
        Rect frame { kPitch * double(i) + 10, 0, kThumbWidth, kThumbHeight };
        auto picture = make<ImageView>(frame);
        picture->setCornerRadius(4);
        picture->setClipsToBounds(true);
        picture->setContentMode(ContentMode::AspectFill);
        picture->setImage(cropped.isNull() ? thumb : cropped);
        strip.addSubview(picture);
        // The clear button lies over the picture with the same frame and takes the tap; its tag
        // carries the picture's index.
        auto button = make<Button>(frame);
        button->setBackgroundColor(Color::clear());
        button->setTag(int(i));
        // Captures nothing and goes through the shared builder, so a tap reaches whichever
        // delegate is set at that moment.
        button->addTarget(nullptr, ControlEvent::TouchUpInside, [](Control& tapped) {
            FriendPicListView::sharedInstance().showBigImageClickButton(tapped.tag());
        });
        strip.addSubview(button);
    }
}

void FriendPicListView::setLoadingView(ScrollView& strip)
{
    double W = strip.frame().width(), H = strip.frame().height();
    auto spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    // In a strip 90 high the spinner runs from 5 to 45 and the label from 40 to 70.
    spinner->setFrame({ W / 2 - 20, H / 2 - 20 - 20, 40, 40 });
    spinner->setTag(kIndicatorTag);
    spinner->startAnimating();
    strip.addSubview(spinner);
    auto label = make<Label>(Rect { W / 2 - 50, H / 2 + 10 - 15, 100, 30 });
    label->setFont(Font::boldSystemFont(12));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    label->setShadowColor(Color::clear());
    label->setShadowOffset({ 0, 0 });
    label->setTag(kLabelTag);
    strip.addSubview(label);
    // Must follow the adding of the label, which it finds by tag in order to set the text.
    setAnimationAndPercent(strip);
}

void FriendPicListView::setAnimationAndPercent(ScrollView& strip)
{
    if (auto* label = dynamic_cast<Label*>(strip.viewWithTag(kLabelTag)))
        label->setText("相册加载中...");
}

void FriendPicListView::stopAnimationLoadingView(ScrollView& strip)
{
    if (auto* label = strip.viewWithTag(kLabelTag))
        label->removeFromSuperview();
    // The cast of a null result is null too, so calling this on a strip without a loading view
    // does nothing.
    if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(strip.viewWithTag(kIndicatorTag))) {
        spinner->stopAnimating();
        spinner->removeFromSuperview();
    }
}

void FriendPicListView::showBigImageClickButton(int index)
{
    if (m_delegate)
        m_delegate(index);
}

// ---- the strip row

FriendPicListStrip::FriendPicListStrip(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::clear());
    setShowsHorizontalScrollIndicator(false);
    setPagingEnabled(true);
}

FriendPicListCell::FriendPicListCell(Size row)
    : TableViewCell(TableViewCellStyle::Default, "FriendPicListCell")
{
    setFrame({ 0, 0, row.width, row.height });
    setSelectionStyle(TableViewCellSelectionStyle::None);
    // Centred in the row: a height of 110 puts the strip 10 points down.
    _uiScrollView = make<FriendPicListStrip>(Rect { 0, (row.height - kStripHeight) / 2, row.width, kStripHeight });
    _uiScrollView->setDelegate(this);
    contentView()->addSubview(_uiScrollView);
}

FriendPicListCell::~FriendPicListCell()
{
    // The strip is reference-counted and may outlive the cell, while its delegate points at the
    // cell.
    _uiScrollView->setDelegate(nullptr);
}

void FriendPicListCell::clearStrip()
{
    // Works on a copy of the list, because each removal changes the strip's own.
    for (auto& child : std::vector<Ref<View>>(_uiScrollView->subviews()))
        child->removeFromSuperview();
    // The cell holds its own reference to the notice, so without this notice() would still return
    // the removed label.
    m_notice.reset();
    m_thumbs = 0;
    _uiScrollView->setContentSize(_uiScrollView->bounds().size);
}

void FriendPicListCell::setLoadingView()
{
    clearStrip();
    FriendPicListView::sharedInstance().setLoadingView(*_uiScrollView);
}

void FriendPicListCell::setListView(const std::vector<FriendPic>& pictures, const std::string& userName)
{
    // An empty list is taken as "still loading"; an album known to have nothing to show goes
    // through setNotice instead.
    if (pictures.empty()) {
        setLoadingView();
        return;
    }
    clearStrip();
    auto& builder = FriendPicListView::sharedInstance();
    // The builder lives as long as the process, so a strong reference in its delegate would keep
    // this cell alive and a bare pointer could dangle.
    std::weak_ptr<View> weak = ref();
    builder.setDelegate([weak](int index) {
        auto cell = std::static_pointer_cast<FriendPicListCell>(weak.lock());
        if (cell && cell->onTapPicture)
            cell->onTapPicture(index);
    });
    builder.setListView(*_uiScrollView, pictures, userName);
    m_thumbs = int(pictures.size());
}

void FriendPicListCell::setNotice(const std::string& text)
{
    clearStrip();
    Rect b = _uiScrollView->bounds();
    m_notice = make<Label>(Rect { 10, 0, b.width() - 20, b.height() });
    m_notice->setFont(Font::systemFont(14));
    m_notice->setTextAlignment(TextAlignment::Center);
    m_notice->setTextColor(Color::rgb(113, 113, 113));
    m_notice->setBackgroundColor(Color::clear());
    m_notice->setNumberOfLines(2);
    m_notice->setText(text);
    _uiScrollView->addSubview(m_notice);
}

void FriendPicListCell::scrollViewDidScroll(ScrollView& strip)
{
    // Reports at each scroll movement, not at each page change, so the listener can get the same
    // page many times.
    if (onScrollToPage)
        onScrollToPage(pageForOffset(strip.contentOffset().x, strip.bounds().width()));
}

int FriendPicListCell::pageForOffset(double offsetX, double stripWidth)
{
    if (stripWidth <= 0)
        return 0;
    // With a width of 320, offset 159 gives floor(-0.003) + 1 = 0 and offset 160 gives 0 + 1 = 1.
    // The result is not clamped: pulling far enough past the start gives a negative page.
    return int(std::floor((offsetX - stripWidth / 2) / stripWidth)) + 1;
}

}
