/*
 * Shows a row of introduction pages, one at a time, and reports when the user is done with them.
 * registerArtwork files a drawing function for each caption and picture under the same names that
 * viewDidLoad hands to the page views. The clip view passes its touches to the controller, which
 * compares the first and last points when the touch ends and slides one page forward or back. The
 * exit button and a forward swipe on the last page both end in doExit, which calls the callback
 * given at construction. m_page is the index shared by the slides, the page array and the page
 * dots.
 */
#include "Classes/root/PreviewController.h"

#include "Classes/shell/Artwork.h"

#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/Touch.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;

namespace {

// The artwork's cyan; the captions on it are dark (black reads at 10:1 on
// it, white at only 2:1).
const Color kBackground = Color::rgb(31, 196, 228);
const Color kCaption = Color::black();
const Color kCaptionLine = Color::rgb(0, 0, 0, 0.75);

struct PageArt {
    const char* caption;
    const char* subtitle;
    const char* icon;
};
// Entries stand in page order, as the index is the page number. If kPages grows without a new
// entry here, the extra page gets null strings.
const PageArt kArt[PreviewController::kPages] = {
    { "免费通话", "网络电话，清晰不掉线", "call-start-symbolic" },
    { "消息与群聊", "图片、语音、表情随心发", "chat-message-new-symbolic" },
    { "通讯录", "号码归属地一目了然", "system-users-symbolic" },
    { "发现新朋友", "附近的人，有趣的游戏", "star-new-symbolic" },
    { "马上开始", "注册或登录，畅享全部功能", "go-next-symbolic" },
};

Rect shifted(Rect r, double dx)
{
    r.origin.x += dx;
    return r;
}

// The pages' own view: touches on the container go to the controller.
class ClipView final : public View {
public:
    // Keeps a plain reference to the controller, so the controller must outlive any touch
    // delivered to this view.
    ClipView(Rect frame, PreviewController& owner)
        : View(frame)
        , m_owner(owner)
    {
    }
    void touchesBegan(const Touches& touches) override
    {
        // Only the first touch counts, measured in this view's coordinates.
        if (!touches.empty())
            m_owner.selfViewTouchBegin(touches.front()->locationIn(this));
    }
    void touchesMoved(const Touches& touches) override
    {
        if (!touches.empty())
            m_owner.selfViewTouchMoved(touches.front()->locationIn(this));
    }
    void touchesEnded(const Touches&) override { m_owner.selfViewTouchEnd(); }
    // A cancelled touch is judged like a finished one, so it can still turn the page.
    void touchesCancelled(const Touches&) override { m_owner.selfViewTouchEnd(); }

private:
    PreviewController& m_owner;
};

}

PreviewItemView::PreviewItemView(Rect frame)
    : View(frame)
{
    Rect screen = Screen::main().bounds();
    // A 480 point screen puts the caption at 31 to 101 and the picture from 480 - 376 = 104, so
    // they just clear each other. At 568 the caption ends at 135 and the picture starts at 192.
    double top = screen.size.height > 481 ? 65 : 31;
    m_upImageView = make<ImageView>(Rect(0, top, screen.size.width, 70));
    m_downImageView = make<ImageView>(Rect(0, frame.size.height - 376, screen.size.width, 376));
    addSubview(m_upImageView);
    addSubview(m_downImageView);
}

void PreviewItemView::setUpImagePath(const std::string& caption, const std::string& picture)
{
    m_upImageView->setImage(Image::named(caption));
    m_downImageView->setImage(Image::named(picture));
}

std::string PreviewController::captionName(int i)
{
    return "zk_introductory_pages_font_" + std::to_string(i + 1) + "@2x.png";
}

std::string PreviewController::pictureName(int i)
{
    return "zk_introductory_pages_img_" + std::to_string(i + 1) + "@2x.png";
}

void PreviewController::registerArtwork()
{
    auto& art = ArtworkTable::shared();
    for (int i = 0; i < kPages; ++i) {
        const PageArt& page = kArt[i];
        // The page entry is captured by copy, so the drawing does not depend on the loop variable
        // when it runs later.
        art.shape(captionName(i), [page] {
            return Image::drawn({ 320, 70 }, [&](GraphicsContext& g) {
                TextStyle title { Font::boldSystemFont(26), kCaption, TextAlignment::Center };
                TextStyle line { Font::systemFont(15), kCaptionLine, TextAlignment::Center };
                g.drawText(page.caption, Rect(0, 2, 320, 34), title);
                g.drawText(page.subtitle, Rect(0, 42, 320, 22), line);
            });
        });
        art.shape(pictureName(i), [page, &art] {
            // Tinted with the background colour, the icon looks cut out of the white disc. Both
            // circles and the icon share the centre (160, 170); without an icon the circles are
            // drawn alone.
            Image icon = Image::fromSVGFile(art.themeIconFile(page.icon), { 120, 120 }).tinted(kBackground);
            return Image::drawn({ 320, 376 }, [&](GraphicsContext& g) {
                g.fillEllipse(Rect(30, 40, 260, 260), Color::white(1, 0.18));
                g.fillEllipse(Rect(70, 80, 180, 180), Color::whiteColor());
                if (icon)
                    g.drawImage(icon, Rect(100, 110, 120, 120));
            });
        });
    }
}

PreviewController::PreviewController(std::function<void(PreviewController&)> onFinished)
    : m_onFinished(std::move(onFinished))
{
}

PreviewController::~PreviewController()
{
    // Does not load a view just to empty it. The list is copied first because each removal changes
    // the view's own list.
    if (isViewLoaded()) {
        auto subviews = view()->subviews();
        for (auto& sub : subviews)
            sub->removeFromSuperview();
    }
}

void PreviewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    platform::Analytics::shared().event("preView");
    View& root = *view();
    root.setBackgroundColor(kBackground);
    Rect screen = Screen::main().bounds();
    root.setFrame(Rect(0, 0, screen.size.width, screen.size.height));
    m_clipView = make<ClipView>(root.frame(), *this);
    m_clipView->setBackgroundColor(kBackground);
    m_clipView->setClipsToBounds(true);
    root.addSubview(m_clipView);

    m_page = 0;
    // All pages are built up front, but only the first is put in the clip view below; a slide adds
    // the others when they are needed.
    for (int i = 0; i < kPages; ++i) {
        auto item = make<PreviewItemView>(root.frame());
        // Lets touches fall through to the clip view, which is where swipes are tracked.
        item->setUserInteractionEnabled(false);
        item->setUpImagePath(captionName(i), pictureName(i));
        m_imageArray.push_back(item);
    }

    // Lies above the clip view in the top right corner, so a touch starting there goes to the
    // button and does not count as a swipe.
    m_btnExit = make<Button>(Rect(root.frame().size.width - 80, 0, 80, 80));
    m_btnExit->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onExitClick(); });
    root.addSubview(m_btnExit);
    root.bringSubviewToFront(m_btnExit.get());

    m_clipView->addSubview(m_imageArray[0]);
    root.setUserInteractionEnabled(true);

    // The 1 by 1 size only holds until sizeToFit. The dots are then centred: 100 wide on a 320
    // screen gives x = 110.
    m_pageControl = make<PageControl>(Rect(0, root.frame().size.height - 20, 1, 1));
    m_pageControl->setNumberOfPages(kPages);
    m_pageControl->sizeToFit();
    Rect dots = m_pageControl->frame();
    dots.origin.x = (screen.size.width - dots.size.width) / 2;
    m_pageControl->setFrame(dots);
    root.addSubview(m_pageControl);
}

void PreviewController::onExitClick()
{
    doExit();
}

void PreviewController::doExit()
{
    // Without a callback nothing happens, and no exit event is logged either. The callback comes
    // last, so this method does not use the controller after it.
    if (!m_onFinished)
        return;
    platform::Analytics::shared().event("ExitPreView");
    m_onFinished(*this);
}

// At width 320 the next page moves from 320 to 0 while the current one goes from 0 to -320. The
// old page is not removed; it stays outside the clipped area. On the last page this does nothing.
void PreviewController::slideFromRight()
{
    if (m_page + 1 >= kPages)
        return;
    double width = Screen::main().bounds().size.width;
    auto current = m_imageArray[size_t(m_page)];
    auto next = m_imageArray[size_t(m_page + 1)];
    Rect frame = current->frame();
    next->setFrame(shifted(frame, width));
    m_clipView->addSubview(next);
    Animator::animate(0.5, [=] {
        next->setFrame(frame);
        current->setFrame(shifted(frame, -width));
    });
    // The index moves on at once, without waiting for the half second slide to end.
    ++m_page;
    m_pageControl->setCurrentPage(m_page);
}

// The mirror of slideFromRight: the previous page comes in from -width and the current one leaves
// to the right. Does nothing on the first page.
void PreviewController::slideFromLeft()
{
    if (m_page <= 0)
        return;
    double width = Screen::main().bounds().size.width;
    auto current = m_imageArray[size_t(m_page)];
    auto previous = m_imageArray[size_t(m_page - 1)];
    Rect frame = current->frame();
    previous->setFrame(shifted(frame, -width));
    m_clipView->addSubview(previous);
    Animator::animate(0.5, [=] {
        previous->setFrame(frame);
        current->setFrame(shifted(frame, width));
    });
    --m_page;
    m_pageControl->setCurrentPage(m_page);
}

void PreviewController::selfViewTouchBegin(Point point)
{
    m_firstPoint = point;
}

void PreviewController::selfViewTouchMoved(Point point)
{
    m_secondPoint = point;
}

// Only horizontal distance counts. A finger going from x = 250 to x = 100 gives 150, which turns
// forward if it reaches kSwipeThreshold.
void PreviewController::selfViewTouchEnd()
{
    // The last move point stays: a touch that does not move is judged
    // against the previous touch's last move.
    if (m_firstPoint.x - m_secondPoint.x >= kSwipeThreshold) {
        // Swiping forward past the last page finishes the introduction, just like the exit button.
        if (m_page == kPages - 1)
            doExit();
        else
            slideFromRight();
    } else if (m_secondPoint.x - m_firstPoint.x >= kSwipeThreshold && m_page != 0) {
        slideFromLeft();
    }
}

}
