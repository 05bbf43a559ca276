#include "Classes/chat/screens/TalkQuickSwitchPanel.h"

#include "Classes/common/FixedText.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

std::vector<QuickSwitchEntry> quickSwitchEntries(const std::vector<UnreadPeopleEntry>& people, const std::vector<QuickSwitchEntry>& groups,
    const std::vector<UnreadPeopleEntry>& friendRequests)
{
    std::vector<QuickSwitchEntry> all;
    for (auto& p : people)
        all.push_back({ "SingleTalk", p.id, p.tick });
    for (auto& g : groups)
        all.push_back({ "MultiTalk", g.id, g.tick });
    for (auto& r : friendRequests)
        all.push_back({ "SingleTalk", r.id, r.tick });
    std::stable_sort(all.begin(), all.end(), [](const QuickSwitchEntry& a, const QuickSwitchEntry& b) { return a.tick < b.tick; });
    return all;
}

ButtonTalkQuickSwitch::ButtonTalkQuickSwitch()
    : Button(ButtonType::Custom)
{
}

void ButtonTalkQuickSwitch::touchesEnded(const Touches& touches)
{
    Button::touchesEnded(touches);
    if (onOpen)
        onOpen(m_peerInfo);
}

TalkQuickSwitchPanel::TalkQuickSwitchPanel()
{
    setBackgroundColor(Color::clear());
    m_scrollView = make<ScrollView>(Rect());
    m_scrollView->setBackgroundColor(Color::clear());
    m_scrollView->setBounces(true);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    m_scrollView->setHidden(true);
    m_scrollView->setAlpha(0);

    Image bg = Image::named("talk_quickswitch_list_bg.png");
    m_scrollViewBg = make<ImageView>(Rect());
    m_scrollViewBg->setImage(bg.isNull() ? bg : bg.stretchable(13, std::floor(bg.size().height / 2)));
    m_scrollViewBg->setHidden(true);
    m_scrollViewBg->setAlpha(0);
    addSubview(m_scrollViewBg);
    sendSubviewToBack(m_scrollViewBg.get());

    m_btnBgView = make<ImageView>(Rect());
    m_btnBgView->setImage(Image::named("talk_quickswitch_show_n.png"));
    addSubview(m_btnBgView);

    m_showButton = make<Button>(ButtonType::Custom);
    m_showButton->setImage(Image::named("talk_quickswitch_icon_bg.png"));
    m_showButton->setTitleColor(Color::black());
    m_showButton->titleLabel()->setFont(Font::boldSystemFont(14));
    m_showButton->setTag(kQuickSwitchButtonTag);
    m_showButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onShowBubbleList(); });
    addSubview(m_showButton);
}

std::vector<ButtonTalkQuickSwitch*> TalkQuickSwitchPanel::heads() const
{
    std::vector<ButtonTalkQuickSwitch*> out;
    for (auto& v : m_scrollView->subviews())
        if (auto* b = dynamic_cast<ButtonTalkQuickSwitch*>(v.get()))
            out.push_back(b);
    return out;
}

Rect TalkQuickSwitchPanel::panelFrame(bool unfolded) const
{
    int32_t c = m_unReadCount;
    double W = Screen::main().bounds().width();
    return Rect(W - 46 * c - 12, 68, 46 * (c - 1) + 56, unfolded ? 80 : 30);
}

void TalkQuickSwitchPanel::setViewSize(int32_t n)
{
    m_rowCount = n;
    setFrame(panelFrame(rowShown()));
    double w = frame().width();
    m_showButton->setFrame(Rect(w - 67, 0, 67, 30));
    m_btnBgView->setFrame(m_showButton->frame());
    m_scrollView->setFrame(Rect(2, 43, n == 1 ? 45 * n + 5 : 45 * n, 50));
    m_scrollViewBg->setFrame(Rect(0, m_scrollView->frame().y() - 8, 46 * (n - 1) + 62, 61));
}

void TalkQuickSwitchPanel::updateQuickSwitchList(const std::vector<QuickSwitchEntry>& entries)
{
    int32_t n = int32_t(entries.size());
    m_unReadCount = std::min(n, 4);
    m_showButton->setTitle(std::to_string(n));
    // The icon 5 points left, the count 5 points right (our buttons shrink
    // a frame by its insets, so each shift carries the opposite inset too).
    m_showButton->setImageEdgeInsets(EdgeInsets(0, -5, 0, 5));
    m_showButton->setTitleEdgeInsets(EdgeInsets(0, 5, 0, -5));
    if (!_btnBgViewAnimationsStarted) {
        _btnBgViewAnimationsStarted = true;
        m_btnBgView->setAlpha(1);
        KeyPathAnimation pulse;
        pulse.keyPath = "opacity";
        pulse.from = 1.0;
        pulse.to = 0.5;
        pulse.duration = 0.8;
        pulse.repeatCount = KeyPathAnimation::kForever;
        pulse.autoreverses = true;
        Animator::addAnimation(*m_btnBgView, pulse, "pulse");
    }
    setViewSize(m_unReadCount);
    for (ButtonTalkQuickSwitch* b : heads())
        b->removeFromSuperview();
    for (int32_t k = 0; k < n; ++k) {
        const QuickSwitchEntry& e = entries[size_t(k)];
        TalkQuitObject record {};
        setFixedText(record.peerId, e.id);
        record.type = e.type == "SingleTalk" ? 2 : 4;
        auto button = make<ButtonTalkQuickSwitch>();
        button->setFrame(Rect(45 * k + 5, 5, 40, 40));
        if (headImage)
            button->setBackgroundImage(headImage(e));
        button->setPeerInfo(record);
        button->onOpen = [this](const TalkQuitObject& r) {
            if (onOpen)
                onOpen(r);
        };
        m_scrollView->addSubview(button);
    }
    m_scrollView->setContentSize(Size(45 * n + 5, 40));
    m_scrollView->setContentOffset(Point(0, 0));
    bringSubviewToFront(m_scrollView.get());
    if (!m_scrollView->superview())
        addSubview(m_scrollView);
    m_scrollView->scrollRectToVisible(Rect(40, 0, 40, 40), true);
}

void TalkQuickSwitchPanel::onShowBubbleList()
{
    if (rowShown())
        stoptAnimations();
    else
        startAnimations();
}

void TalkQuickSwitchPanel::startAnimations()
{
    m_scrollViewBg->setHidden(false);
    m_scrollView->setHidden(false);
    Animator::animate(0.3, [this] {
        m_scrollViewBg->setAlpha(1);
        m_scrollView->setAlpha(1);
    });
    setFrame(panelFrame(true));
}

void TalkQuickSwitchPanel::stoptAnimations()
{
    std::weak_ptr<View> weak = ref();
    Animator::animate(0.3, [this] {
        m_scrollViewBg->setAlpha(0);
        m_scrollView->setAlpha(0);
    }, [this, weak](bool) {
        if (!weak.expired())
            didAfterHidden();
    });
    setFrame(panelFrame(false));
}

void TalkQuickSwitchPanel::didAfterHidden()
{
    m_scrollViewBg->setHidden(true);
    m_scrollView->setHidden(true);
}

void TalkQuickSwitchPanel::hideBubbleList()
{
    m_scrollViewBg->setHidden(true);
    m_scrollViewBg->setAlpha(0);
    m_scrollView->setHidden(true);
    m_scrollView->setAlpha(0);
    setFrame(panelFrame(false));
    Animator::removeAllAnimations(*this);
    Animator::removeAllAnimations(*m_btnBgView);
    _btnBgViewAnimationsStarted = false;
}

}
