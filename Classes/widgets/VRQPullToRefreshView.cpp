// In release and loading the pull-down view stretches from the pulled edge
// down to the first row; in the other states it keeps its own height.
#include "Classes/widgets/VRQPullToRefreshView.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <map>

namespace murrex {

using namespace platform::ui;

std::string refreshLocalizedString(const std::string& key, const std::string& table)
{
    static const std::map<std::pair<std::string, std::string>, std::string> strings {
        { { "VRQPullToRefresh", "TXT_VRQ_PTR_PULL" }, "下拉刷新" },
        { { "VRQPullToRefresh", "TXT_VRQ_PTR_LOADING" }, "正在刷新..." },
        { { "VRQBottomPullToRefresh", "VRQ_BOTTOM_PTR_PULL_TEXT" }, "上拉加载更多" },
    };
    // The map is keyed by table first, the reverse of the parameter order. An unknown pair returns
    // the key itself, so a missing entry shows as raw text instead of an empty label.
    auto it = strings.find({ table, key });
    return it == strings.end() ? key : it->second;
}

namespace {

const Color kGreyText = Color::rgb(107, 107, 107);
const Color kBackground = Color::rgb(239, 239, 239);

// The pattern must hold exactly one int conversion, and numbering starts at 1:
// "ms_drop_down_%d.png" with a count of 4 gives ms_drop_down_1.png to ms_drop_down_4.png, in
// playing order.
std::vector<Image> frames(const char* pattern, int count)
{
    std::vector<Image> out;
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, i);
        out.push_back(Image::named(name));
    }
    return out;
}

}

VRQPullToRefreshView::VRQPullToRefreshView(Rect frame)
    : View(frame)
{
    const double screenWidth = Screen::main().bounds().width();
    setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin);
    setBackgroundColor(kBackground);

    m_containerView = make<View>(Rect(0, 0, frame.width(), frame.height()));
    m_containerView->setBackgroundColor(Color::clear());
    // A flexible top margin with a fixed height keeps the container at the bottom edge when the
    // view grows, so the picture and text stay next to the first row while the extra space opens
    // above them.
    m_containerView->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin | Autoresizing::FlexibleTopMargin);
    addSubview(m_containerView);

    Image arrow = Image::named("ms_drop_down_1.png");
    // Centred on the screen width, not on the frame: on a 320-point screen a 40-point arrow starts
    // at x = 140. The view is therefore expected to span the screen.
    m_iconImageView = make<ImageView>(Rect((screenWidth - arrow.size().width) / 2, 4, arrow.size().width, arrow.size().height));
    m_iconImageView->setImage(arrow);
    m_iconImageView->setContentMode(ContentMode::AspectFit);
    m_iconImageView->setAnimationImages(frames("ms_drop_down_%d.png", 4));
    m_iconImageView->setAnimationDuration(0.5);
    // As in UIKit, a count of 0 repeats the frames until stopAnimating().
    m_iconImageView->setAnimationRepeatCount(0);
    m_containerView->addSubview(m_iconImageView);

    Image loading = Image::named("ms_refresh_1.png");
    // Sits 20 points above the container's top, in the space that opens when the view is
    // stretched.
    m_loadingImageView = make<ImageView>(Rect((screenWidth - loading.size().width) / 2, -20, loading.size().width, loading.size().height));
    m_loadingImageView->setImage(loading);
    m_loadingImageView->setContentMode(ContentMode::AspectFit);
    m_loadingImageView->setAnimationImages(frames("ms_refresh_%d.png", 7));
    m_loadingImageView->setAnimationDuration(0.5);
    m_loadingImageView->setAnimationRepeatCount(0);
    m_containerView->addSubview(m_loadingImageView);
    m_loadingImageView->setHidden(true);

    m_topLabel = make<Label>(Rect(0, 55, screenWidth, 14));
    m_topLabel->setTextColor(kGreyText);
    m_topLabel->setFont(Font::systemFont(12));
    m_topLabel->setTextAlignment(TextAlignment::Center);
    m_topLabel->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
    m_containerView->addSubview(m_topLabel);

    m_bottomLabel = make<Label>(Rect(0, m_topLabel->frame().maxY(), screenWidth, m_topLabel->frame().height()));
    m_bottomLabel->setTextColor(kGreyText);
    m_bottomLabel->setTextAlignment(TextAlignment::Center);
    m_bottomLabel->setFont(Font::systemFont(12));
    m_bottomLabel->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
    m_bottomLabel->setHidden(true);
    m_containerView->addSubview(m_bottomLabel);

    // The height must be recorded before the first state change, which builds the resting frame
    // from it.
    m_fixedHeight = frame.height();
    m_lastUpdateDate = platform::wallNow();
    changeStateOfControl(PullDownIdle, kNoPullOffset);
}

void VRQPullToRefreshView::setLastUpdateDate(platform::WallTime date)
{
    m_lastUpdateDate = date;
    // Setting the date also returns the view to idle, so a call during loading ends the loading
    // look.
    changeStateOfControl(PullDownIdle, kNoPullOffset);
}

void VRQPullToRefreshView::changeStateOfControl(int state, double offset)
{
    m_state = state;
    Rect f = frame();
    // The resting frame lies just above the content: a fixed height of 80 gives y = -80 and a
    // bottom edge at 0. Release and loading replace it below.
    f.origin.y = -m_fixedHeight;
    f.size.height = m_fixedHeight;
    switch (state) {
    case PullDownIdle:
        // Only idle brings the arrow back after loading or refreshed has hidden it, so the view
        // must pass through idle before the next pull. The top label keeps its last text.
        m_iconImageView->setHidden(false);
        m_iconImageView->stopAnimating();
        m_loadingImageView->stopAnimating();
        m_loadingImageView->setHidden(true);
        m_bottomLabel->setHidden(true);
        break;
    case PullDownPull:
        m_bottomLabel->setHidden(true);
        m_iconImageView->startAnimating();
        m_topLabel->setText(refreshLocalizedString("TXT_VRQ_PTR_PULL", "VRQPullToRefresh"));
        break;
    case PullDownRelease:
        m_bottomLabel->setHidden(true);
        m_topLabel->setText("松手即可更新");
        // The offset must be negative here: -90 gives y = -90 and a height of 90, so the bottom
        // edge stays at 0 while the top follows the pull.
        f.origin.y = offset;
        f.size.height = -offset;
        break;
    case PullDownLoading:
        m_bottomLabel->setHidden(true);
        m_iconImageView->stopAnimating();
        m_iconImageView->setHidden(true);
        m_loadingImageView->setHidden(false);
        m_loadingImageView->startAnimating();
        m_topLabel->setText(refreshLocalizedString("TXT_VRQ_PTR_LOADING", "VRQPullToRefresh"));
        // Loading is stretched like release, so its caller must pass a real negative offset too.
        f.origin.y = offset;
        f.size.height = -offset;
        break;
    case PullDownRefreshed:
        // The pictures are set up again, so this state looks the same whichever state it is
        // entered from. The frame falls back to the fixed height.
        m_iconImageView->stopAnimating();
        m_iconImageView->setHidden(true);
        m_loadingImageView->setHidden(false);
        m_loadingImageView->startAnimating();
        m_topLabel->setText("刷新成功");
        break;
    // An unknown state is still stored and gets the resting frame, but pictures and text stay as
    // they were.
    default:
        break;
    }
    setFrame(f);
    setNeedsLayout();
}

VRQBottomPullToRefreshView::VRQBottomPullToRefreshView(Rect frame)
    : View(frame)
{
    const double screenWidth = Screen::main().bounds().width();
    setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin);
    setBackgroundColor(kBackground);

    m_containerView = make<View>(Rect(0, 0, frame.width(), frame.height()));
    m_containerView->setBackgroundColor(Color::clear());
    // The mirror of the pull-down view: a flexible bottom margin keeps the container at the top
    // edge while the view grows downwards.
    m_containerView->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin | Autoresizing::FlexibleBottomMargin);
    addSubview(m_containerView);

    Image arrow = Image::named("ms_refresh_01.png");
    m_iconImageView = make<ImageView>(Rect((screenWidth - arrow.size().width) / 2, 40, arrow.size().width, arrow.size().height));
    m_iconImageView->setImage(arrow);
    m_iconImageView->setContentMode(ContentMode::Center);
    m_iconImageView->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
    m_containerView->addSubview(m_iconImageView);

    m_loadingActivityIndicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    // Arrow and indicator share one centre, so loading can swap one for the other without a
    // visible jump.
    m_loadingActivityIndicator->setCenter(m_iconImageView->center());
    m_loadingActivityIndicator->setTransform(AffineTransform::makeScale(0.8, 0.8));
    // With this set, stopAnimating() also hides the indicator, so the states never have to hide it
    // themselves.
    m_loadingActivityIndicator->setHidesWhenStopped(true);
    m_loadingActivityIndicator->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
    m_containerView->addSubview(m_loadingActivityIndicator);

    m_messageLabel = make<Label>(Rect(0, 10, screenWidth, 20));
    m_messageLabel->setTextColor(kGreyText);
    m_messageLabel->setFont(Font::systemFont(14));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setAutoresizingMask(Autoresizing::FlexibleRightMargin);
    m_containerView->addSubview(m_messageLabel);

    m_fixedHeight = frame.height();
    changeStateOfControl(PullUpIdle, kNoPullOffset);
}

void VRQBottomPullToRefreshView::changeStateOfControl(int state, double offset)
{
    m_state = state;
    Rect f = frame();
    // Only the height is managed here; y keeps the value it was given, so placing the view below
    // the content is left to its owner.
    f.size.height = m_fixedHeight;
    switch (state) {
    case PullUpIdle:
        // Undoes the half turn of release and the hiding of loading. The later states rely on
        // this, since none of them shows the arrow again.
        m_iconImageView->setTransform(AffineTransform::identity());
        m_iconImageView->setHidden(false);
        m_loadingActivityIndicator->stopAnimating();
        m_messageLabel->setText(refreshLocalizedString("VRQ_BOTTOM_PTR_PULL_TEXT", "VRQBottomPullToRefresh"));
        break;
    case PullUpPull:
        if (m_rotateIconWhileBecomingVisible) {
            // The turn follows the pull: with a height of 60, an offset of 30 gives -pi/2, a
            // quarter turn, and 60 gives a half turn, the angle release ends on. The height must
            // not be 0.
            m_iconImageView->setTransform(AffineTransform::makeRotation(offset * -M_PI / frame().height()));
        } else {
            // The block holds its own reference to the icon, not to this view, so the animation
            // does not depend on the view still being there.
            auto icon = m_iconImageView;
            Animator::animate(0.3, [icon] { icon->setTransform(AffineTransform::identity()); });
        }
        m_messageLabel->setText("上拉加载");
        break;
    case PullUpRelease: {
        auto icon = m_iconImageView;
        Animator::animate(0.3, [icon] { icon->setTransform(AffineTransform::makeRotation(M_PI)); });
        m_messageLabel->setText("松手即可加载");
        // Here the pull is added to the fixed height, and either sign will do: 60 with an offset
        // of 25 or -25 gives 85. The pull-down view uses the offset alone as its height.
        f.size.height = m_fixedHeight + std::fabs(offset);
        break;
    }
    case PullUpLoading:
        m_iconImageView->setHidden(true);
        m_loadingActivityIndicator->startAnimating();
        m_messageLabel->setText("正在加载");
        // The same stretch as in release keeps the height from jumping when loading starts with an
        // unchanged offset.
        f.size.height = m_fixedHeight + std::fabs(offset);
        break;
    default:
        break;
    }
    setFrame(f);
    setNeedsLayout();
}

}
