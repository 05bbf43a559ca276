/*
 * Lays out the name, the triangle and the typing indicator, and animates between two resting
 * places of the first two. setLabelName works out both places from the name's width, so it has to
 * run before the animations can move anything sensibly. FriendStartEntering moves the parts aside,
 * fades the indicator in and hands over to entryAnimation; FriendStopEntering undoes this in
 * reverse order. m_isEntrying links the two: a start is dropped while it is set, a stop while it
 * is not. Completions hold a weak reference and give up once the view is gone.
 */
#include "Classes/chat/screens/EntryAnimation.h"

#include "Classes/webapi/PhoneNumber.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cstdio>

namespace murrex {

using namespace platform::ui;

namespace {
// The bar places its title view below the status bar, so the title's rows
// start at the view's top.
constexpr double kNameTop = 0;
constexpr double kTriangleTop = 18;
}

// Label and indicator are only created here; setLabelName sizes them and adds them to the view on
// its first full run. The triangle is added at once but sits at x 0 until then.
EntryAnimation::EntryAnimation(Rect frame)
    : View(frame)
{
    m_label = make<Label>(Rect());
    m_entry = make<ImageView>(Rect());
    setBackgroundColor(Color::clear());
    _wuhenModeSelectBtn = make<Button>(Rect());
    Image triangle = Image::named("wuhenTriangle.png");
    _wuhenModeSelectBtn->setImage(triangle);
    _wuhenModeSelectBtn->setImage(triangle, ControlState::Highlighted);
    _wuhenModeSelectBtn->setFrame(Rect(0, kTriangleTop, triangle.size().width, triangle.size().height));
    _wuhenModeSelectBtn->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { wuhenModeButtonClick(); });
    addSubview(_wuhenModeSelectBtn);
}

// The timer's callback captures this, so the timer has to end with the view.
EntryAnimation::~EntryAnimation()
{
    stopAnimationTimer();
}

void EntryAnimation::setLabelName(const std::string& text, int32_t kind)
{
    m_peerName = text;
    m_talkMode = kind;
    m_label->setText("");
    if (kind == 1) {
        std::optional<std::string> name = findName ? findName(text) : std::nullopt;
        if (!name)
            return;
        m_label->setText(*name);
    } else if (kind == 2) {
        m_label->setText(text);
    }
    Font font = Font::boldSystemFont(19);
    // Centres the name in 160 points. A name 100 wide gives half 30: label 30 to 130, indicator at
    // 123, triangle at 132. Once moved, the label ends at 122 and the triangle starts at 140,
    // which leaves room for the indicator's 123 to 138.
    double w = std::min(text::measure(m_label->text(), font).width, 150.0);
    double half = (160 - w) / 2;
    m_namePoint = Point(half, kNameTop);
    m_namePointAnimation = Point(half - 8, kNameTop);
    m_label->setFrame(Rect(m_namePoint.x, m_namePoint.y, w, 44));
    m_label->setFont(font);
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setBackgroundColor(Color::clear());
    m_label->setTextColor(Color::whiteColor());
    if (!m_label->superview())
        addSubview(m_label);
    // Beside the name as it stands while the indicator shows, clear of the
    // triangle that moves aside.
    m_entry->setFrame(Rect(half + w - 7, kNameTop + 15, 15, 15));
    m_entry->setImage(Image::named("entry_1.png"));
    m_entry->setBackgroundColor(Color::clear());
    m_entry->setAlpha(0);
    m_entry->setHidden(true);
    if (!m_entry->superview())
        addSubview(m_entry);
    Rect b = _wuhenModeSelectBtn->frame();
    Rect l = m_label->frame();
    // At the 150-point cap the triangle overlaps the label by 2 points instead of standing 2
    // clear: half is 5, so x is 153.
    double x = w >= 150 ? l.x() + l.width() - 2 : l.x() + l.width() + 2;
    _wuhenModeSelectBtn->setFrame(Rect(x, b.y(), b.width(), b.height()));
    m_selectBtnPoint = Point(x, b.y());
    _selectBtnPointAniamtion = Point(x + 8, b.y());
}

void EntryAnimation::FriendStartEntering(int64_t kind)
{
    if (kind != m_currentEntryType && m_entry->isAnimating())
        m_entry->stopAnimating();
    if (m_isEntrying)
        return;
    m_currentEntryType = kind;
    std::weak_ptr<View> weak = ref();
    Animator::animate(0.3, [this] {
        m_label->setFrame(Rect(m_namePointAnimation, m_label->frame().size));
        _wuhenModeSelectBtn->setFrame(Rect(_selectBtnPointAniamtion, _wuhenModeSelectBtn->frame().size));
    }, [this, weak, kind](bool) {
        if (weak.expired())
            return;
        m_entry->setHidden(false);
        m_entry->setImage(Image::named(kind == 1 ? "entry_1.png" : "entryAnimation1.png"));
        Animator::animate(0.3, [this] { m_entry->setAlpha(1); }, [this, weak, kind](bool) {
            if (weak.expired())
                return;
            m_isEntrying = true;
            entryAnimation(kind);
        });
    });
}

// Kind 1 swaps two pictures by timer, half a second each. Other kinds let the image view cycle
// three frames in 1.5 s, also half a second each.
void EntryAnimation::entryAnimation(int64_t kind)
{
    if (kind == 1) {
        stopAnimationTimer();
        // The first tick therefore sets entry_1.png again, which already shows; the second picture
        // first appears on the second tick, after one second.
        ChangeImgFlag = false;
        _animationtTimer = platform::RunLoop::main().scheduleTimer(std::chrono::milliseconds(500), true, [this] { changeImg(); });
        return;
    }
    m_entry->setAnimationImages({ Image::named("entryAnimation1.png"), Image::named("entryAnimation2.png"), Image::named("entryAnimation3.png") });
    m_entry->setAnimationDuration(1.5);
    m_entry->startAnimating();
}

void EntryAnimation::changeImg()
{
    m_entry->setImage(Image::named(ChangeImgFlag ? "entry_2.png" : "entry_1.png"));
    ChangeImgFlag = !ChangeImgFlag;
}

void EntryAnimation::stopAnimationTimer()
{
    _animationtTimer.invalidate();
}

void EntryAnimation::FriendStopEntering()
{
    if (!m_isEntrying)
        return;
    // The timer ends before the fade, but frame animation runs on until the indicator is
    // invisible, so a recording picture doesn't freeze while fading.
    stopAnimationTimer();
    m_isEntrying = false;
    std::weak_ptr<View> weak = ref();
    Animator::animate(0.3, [this] { m_entry->setAlpha(0); }, [this, weak](bool) {
        if (weak.expired())
            return;
        m_entry->stopAnimating();
        m_entry->setHidden(true);
        Animator::animate(0.3, [this] {
            m_label->setFrame(Rect(m_namePoint, m_label->frame().size));
            _wuhenModeSelectBtn->setFrame(Rect(m_selectBtnPoint, _wuhenModeSelectBtn->frame().size));
        });
    });
}

void EntryAnimation::wuhenModeButtonClick()
{
    if (onModeSelect)
        onModeSelect();
}

// Kind 1 opens the account's page for a service short number and the mode switch for other peers;
// kind 2 opens the group's page. Before setLabelName has run the kind is 0 and a tap does nothing.
void EntryAnimation::touchesEnded(const Touches& touches)
{
    View::touchesEnded(touches);
    if (m_talkMode == 1) {
        if (isServiceShortNumber(m_peerName)) {
            if (onFriendInfo)
                onFriendInfo();
        } else {
            wuhenModeButtonClick();
        }
    } else if (m_talkMode == 2 && onClusterInfo) {
        onClusterInfo();
    }
}

}
