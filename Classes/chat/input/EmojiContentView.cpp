// The emoji panel, its two paged keyboards and their pages.
#include "Classes/chat/input/EmojiContentView.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {
// Builds the emoji panel and turns taps on its keys into edits of an input bar. EmojiContentView
// stacks the two keyboards and shows one at a time, keeping the choice in the user defaults. Each
// keyboard scrolls through pages of keys that it builds when they come near. A key carries its
// emoji index as its tag; emojiButtonClick reads the tag, finds the code, and insertCode or
// deleteEmojiAction reads the bar's text and caret, has EmojiCodes compute the edit and writes the
// result back. The delegate is told afterwards.
constexpr int kRows = 3;
constexpr int kColumns = 6;
// Emoji keys use their index, from 0 up, as the tag, so a negative value cannot collide with one.
constexpr int kDeleteTag = -1;
}

// ---- pages

EmojiPanel::EmojiPanel(Rect frame, int32_t currentPage, int32_t pageCount)
    : View(frame)
    , m_currentPage(currentPage)
    , m_emojiCount(pageCount)
{
    setBackgroundColor(Color::clear());
}

// Fills the grid row by row. The 53-point cells are set 50 apart across and 43 down, so they
// overlap; the insets shrink the keys to 33 or 37 points and keep them apart.
void EmojiPanel::addEmoji(EmojiKeyboard& target)
{
    bool animated = target.set() == emoji::Set::Animated;
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            int p = kColumns * i + j;
            Rect cell(7 + 50 * j, 8 + 43 * i, 53, 53);
            auto key = make<Button>();
            // m_emojiCount is the number of emoji keys on a page, 17, and not a number of pages.
            // It therefore also names the place of the delete key, the last of the 18. A change to
            // the grid has to keep rows times columns at one more than kKeysPerPage.
            if (p == m_emojiCount) {
                key->setBackgroundImage(Image::named("emojiDelete.png"), ControlState::Normal);
                key->setBackgroundImage(Image::named("emojiDeleteHL.png"), ControlState::Highlighted);
                key->setTag(kDeleteTag);
                key->setAccessibilityLabel("删除");
                key->setFrame(cell.inset(10, 10));
            } else {
                // The place on the page becomes an index into the whole set: page 2, place 3 is 2
                // * 17 + 3 = 37.
                int64_t n = int64_t(m_currentPage) * m_emojiCount + p;
                auto code = target.emojiIndexDict().find(std::to_string(n));
                if (code != target.emojiIndexDict().end()) {
                    auto file = target.emojiDict().find(code->second);
                    double inset = animated ? 8 : 10;
                    if (file != target.emojiDict().end()) {
                        Image picture = emoji::imageForFile(file->second, 53 - 2 * inset);
                        key->setImage(picture, ControlState::Normal);
                        key->setImage(picture, ControlState::Highlighted);
                    }
                    key->setAccessibilityLabel(code->second);
                    key->setFrame(cell.inset(inset, inset));
                } else {
                    key->setFrame(cell.inset(10, 10));
                }
                // A place past the last emoji still gets a key, without a picture. Its tag is then
                // at or above the total, which emojiButtonClick ignores.
                key->setTag(int(n));
            }
            // The handler holds the keyboard by reference, so the keyboard has to outlive the taps
            // of its keys.
            key->addTarget(this, ControlEvent::TouchUpInside, [&target](Control& sender) { target.emojiButtonClick(static_cast<Button&>(sender)); });
            addSubview(key);
        }
    }
}

// ---- keyboards

EmojiKeyboard::EmojiKeyboard(Rect frame, View* containView, emoji::Set set)
    : View(frame)
    , m_set(set)
    , m_container(containView)
{
    bool still = set == emoji::Set::Still;
    // The lists are copied into the keyboard and have to be filled first: the emoji total is the
    // size of the index list, and the page count and the keys follow from it.
    m_emojiDict = emoji::resourceList(still ? "emoji" : "QQEmoji");
    m_emojiIndexDict = emoji::resourceList(still ? "emojiIndex" : "QQEmojiIndex");
    m_otherIndexDict = emoji::resourceList(still ? "QQEmojiIndex" : "emojiIndex");

    int64_t total = totalEmojiCount();
    // Rounds up, so a partly filled page counts as a page. 51 still emoji make 3 full pages and
    // 102 animated ones make 6; a 52nd still emoji would add a fourth.
    m_totalPage = total / pageCount() + (total % pageCount() ? 1 : 0);
    // One empty slot per page; loadScrollViewWithPage fills it when the page is first wanted.
    m_emojiPanels.assign(size_t(m_totalPage), nullptr);

    Rect b = bounds();
    m_scrollView = make<ScrollView>(b);
    m_scrollView->setContentSize({ b.width() * double(m_totalPage), b.height() });
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(Color::clear());
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setDelegate(this);
    addSubview(m_scrollView);

    m_pageControl = make<PageControl>(Rect(0, b.height() - 28, Screen::main().bounds().width(), 18));
    m_pageControl->setNumberOfPages(int(m_totalPage));
    m_pageControl->setCurrentPage(0);
    m_pageControl->setPageIndicatorTintColor(Color::rgb(213, 214, 216));
    m_pageControl->setCurrentPageIndicatorTintColor(Color::rgb(161, 163, 166));
    // The dots only show the page. Changing it is done by swiping, which reaches them through
    // scrollViewDidScroll.
    m_pageControl->setUserInteractionEnabled(false);
    addSubview(m_pageControl);
    customPageControl();

    // The second page is built along with the first, so its keys are already there when the first
    // swipe starts.
    loadScrollViewWithPage(0);
    loadScrollViewWithPage(1);
}

EmojiKeyboard::~EmojiKeyboard()
{
    // The scroll view holds a pointer back to this keyboard. Clearing it keeps a scroll view that
    // is still referenced elsewhere from calling a destroyed delegate.
    m_scrollView->setDelegate(nullptr);
}

// Builds a page on first use and attaches it once; later calls for the same page change nothing.
// Pages out of range are ignored, so callers can ask for both neighbours of the first or last page
// without checking.
void EmojiKeyboard::loadScrollViewWithPage(int32_t page)
{
    if (page < 0 || page >= m_totalPage)
        return;
    auto& slot = m_emojiPanels[size_t(page)];
    if (!slot) {
        if (m_set == emoji::Set::Animated)
            slot = make<QQEmojiViewPanel>(Rect(), page, int32_t(pageCount()));
        else
            slot = make<EmojiPanel>(Rect(), page, int32_t(pageCount()));
        slot->addEmoji(*this);
    }
    if (slot->superview() != m_scrollView.get()) {
        Rect s = m_scrollView->bounds();
        // Pages lie side by side: at a width of 320, page 2 starts at x = 640. The frame is set
        // just when the page is attached.
        slot->setFrame(Rect(s.width() * page, 0, s.width(), s.height()));
        m_scrollView->addSubview(slot);
    }
}

void EmojiKeyboard::customPageControl()
{
    // The dots are drawn by the page control in the two dot colours, which
    // stand for the pictures "pageControlHighLighted.png" (current page)
    // and "pageControlNormal.png".
    m_pageControl->setNeedsDisplay();
}

void EmojiKeyboard::scrollViewDidScroll(ScrollView& scroll)
{
    double w = scroll.bounds().width();
    if (w <= 0)
        return;
    // Gives the page that covers more than half of the view. At a width of 320, an offset of 150
    // gives floor(-10 / 320) + 1 = 0, and 170 gives floor(10 / 320) + 1 = 1.
    int32_t page = int32_t(std::floor((scroll.contentOffset().x - w / 2) / w)) + 1;
    m_pageControl->setCurrentPage(page);
    customPageControl();
    loadScrollViewWithPage(page - 1);
    loadScrollViewWithPage(page);
    loadScrollViewWithPage(page + 1);
}

// Casts across from the view to the input bar interface. The result is null for a container that
// does not implement it and for a null container, so callers have to test it.
EmojiInputBar* EmojiKeyboard::inputBar() const { return dynamic_cast<EmojiInputBar*>(m_container); }

void EmojiKeyboard::emojiButtonClick(Button& key)
{
    int64_t tag = key.tag();
    // Blank places stop here. The delete tag is negative and passes on to the next test.
    if (tag >= totalEmojiCount())
        return;
    if (tag == kDeleteTag) {
        // The edit comes before the report, so the delegate sees the input as it is after the
        // deletion. It is told even when there was nothing to delete.
        deleteEmojiAction();
        if (m_delegate)
            m_delegate->EmojiViewDeleteDidClick(*this);
        return;
    }
    if (tag < 0)
        return;
    if (m_set == emoji::Set::Animated) {
        // Both downcasts rely on the set matching the class: EmojiView always passes Still and
        // QQEmojiView always passes Animated. A further subclass that passes one of these sets
        // would break them.
        static_cast<QQEmojiView*>(this)->addEmojiActionWithTag(tag);
    } else {
        auto code = m_emojiIndexDict.find(std::to_string(tag));
        if (code != m_emojiIndexDict.end())
            static_cast<EmojiView*>(this)->addEmojiActionWithEmojiName(code->second);
    }
}

void EmojiKeyboard::insertCode(const std::string& code)
{
    if (auto* bar = inputBar()) {
        std::string text = bar->emojiInputText();
        // The limit holds for animated codes in the chat bar alone. With "[/微笑_GIF][/酷_GIF]"
        // already in the text, another animated key returns here, so the text stays and the
        // delegate hears nothing. Still codes are neither limited nor counted.
        if (m_set == emoji::Set::Animated && bar->isChatInputBar() && !text.empty()) {
            auto found = emoji::codeShapedTexts(text);
            if (!found.empty() && QQEmojiView::QQEmojiStrCountInArray(found) >= emoji::kMaxAnimatedCodesInChat)
                return;
        }
        TextRange sel = bar->emojiInputSelection();
        emoji::Edit after = emoji::insertCode({ text, int64_t(sel.location), int64_t(sel.length) }, code);
        if (text.empty()) {
            // The flag is raised before the first code is written into the empty input. No
            // selection is set in this branch.
            if (bar->isChatInputBar())
                bar->setStartInputAndHaveText();
            bar->setEmojiInputText(after.text);
        } else {
            // The text goes in before the caret, because the new location counts units of the new
            // text. If the input had no caret, the code was appended and the old selection is
            // handed back.
            bar->setEmojiInputText(after.text);
            if (after.selectionLocation < emoji::kNoLocation)
                bar->setEmojiInputSelection({ size_t(after.selectionLocation), 0 });
            else
                bar->setEmojiInputSelection(sel);
        }
    }
    // Reached without an input bar as well, and then this report is the tap's only effect.
    if (m_delegate)
        m_delegate->EmojiView_emojiStr(*this, code);
}

void EmojiKeyboard::deleteEmojiAction()
{
    auto* bar = inputBar();
    if (!bar)
        return;
    std::string text = bar->emojiInputText();
    if (text.empty())
        return;
    TextRange sel = bar->emojiInputSelection();
    emoji::Edit after = emoji::deleteBeforeCaret({ text, int64_t(sel.location), 0 });
    // An unchanged text means there was no caret or it stood at the start. Returning here leaves
    // the input's text and selection untouched.
    if (after.text == text)
        return;
    bar->setEmojiInputText(after.text);
    bar->setEmojiInputSelection({ size_t(after.selectionLocation), 0 });
}

void QQEmojiView::addEmojiActionWithTag(int64_t index)
{
    auto code = emojiIndexDict().find(std::to_string(index));
    if (code != emojiIndexDict().end())
        insertCode(code->second);
}

// ---- the panel

EmojiContentView::EmojiContentView(Rect frame, View* containView)
    : View(frame)
    , m_container(containView)
{
    setBackgroundColor(Color::rgb(243, 244, 246, 0.96));
    double h = frame.height();
    auto* bar = dynamic_cast<EmojiInputBar*>(containView);
    bool chat = bar && bar->isChatInputBar();
    // Under the chat bar the keyboards are 176 points high and the tabs start 40 above the bottom,
    // so a panel height of 216 makes the two meet exactly. Without the chat bar the keyboards take
    // the full height, as the bottom row is hidden.
    double k = chat ? 176 : h;

    m_emojiView = make<EmojiView>(Rect(0, 0, frame.width(), k), containView);
    m_qqEmojiView = make<QQEmojiView>(Rect(0, 0, frame.width(), k), containView);
    addSubview(m_emojiView);
    addSubview(m_qqEmojiView);

    m_normalImage = Image::named("emojiButtonBKG.png");
    m_hightImage = Image::named("emojiButtonBKGHL.png");
    m_qqNormalImage = Image::named("qqEmojiButtonBKG.png");
    m_qqHightImage = Image::named("qqEmojiButtonBKGHL.png");
    m_staticButton = makeTab(Rect(5, h - 40, 118, 37), "默认表情", kStaticLabelTag);
    m_staticButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { staticButtonClick(); });
    m_dynamicButton = makeTab(Rect(123, h - 40, 118, 37), "动态表情", kDynamicLabelTag);
    m_dynamicButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { dynamicButtonClick(); });

    // Runs once both keyboards, both tabs and the tab pictures exist, because either click method
    // touches all of them. It also writes the choice it has just read back to the defaults.
    if (getSelectedQQEmojiView())
        dynamicButtonClick();
    else
        staticButtonClick();

    m_sendButton = make<Button>(Rect(248, h - 40, 64, 37));
    m_sendButton->setBackgroundImage(Image::named("emojiSendBKG.png"), ControlState::Normal);
    m_sendButton->setBackgroundImage(Image::named("emojiSendBKGHL.png"), ControlState::Highlighted);
    auto send = make<Label>(m_sendButton->bounds());
    send->setText("发送");
    send->setFont(Font::boldSystemFont(16));
    send->setTextColor(Color::whiteColor());
    send->setTextAlignment(TextAlignment::Center);
    send->setBackgroundColor(Color::clear());
    send->setUserInteractionEnabled(false);
    m_sendButton->addSubview(send);
    m_sendButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { sendButtonClick(); });
    addSubview(m_sendButton);

    // Under the SMS bar: the chosen keyboard, no tabs, no send key.
    if (!chat) {
        m_staticButton->setHidden(true);
        m_dynamicButton->setHidden(true);
        m_sendButton->setHidden(true);
    }
}

// Adds the tab to the panel and gives its title label the tag by which the click methods find it
// again. They use the found label without a null test, so the tag given here and the one looked up
// there must stay the same.
Ref<Button> EmojiContentView::makeTab(Rect frame, const char* title, int tag)
{
    auto tab = make<Button>(frame);
    auto label = make<Label>(tab->bounds());
    label->setBackgroundColor(Color::clear());
    label->setText(title);
    label->setFont(Font::boldSystemFont(13));
    label->setTextColor(Color::rgb(88, 88, 88));
    label->setHighlightedTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setTag(tag);
    label->setUserInteractionEnabled(false);
    tab->addSubview(label);
    addSubview(tab);
    return tab;
}

// Mirror image of dynamicButtonClick; a change to one usually needs the same in the other. Each
// tab gets one picture for both control states, so pressing it does not alter its look.
void EmojiContentView::staticButtonClick()
{
    m_staticButton->setBackgroundImage(m_hightImage, ControlState::Normal);
    m_staticButton->setBackgroundImage(m_hightImage, ControlState::Highlighted);
    m_dynamicButton->setBackgroundImage(m_qqNormalImage, ControlState::Normal);
    m_dynamicButton->setBackgroundImage(m_qqNormalImage, ControlState::Highlighted);
    m_emojiView->setHidden(false);
    m_qqEmojiView->setHidden(true);
    static_cast<Label*>(m_staticButton->viewWithTag(kStaticLabelTag))->setHighlighted(true);
    static_cast<Label*>(m_dynamicButton->viewWithTag(kDynamicLabelTag))->setHighlighted(false);
    setSelectedQQEmojiView(false);
}

void EmojiContentView::dynamicButtonClick()
{
    m_dynamicButton->setBackgroundImage(m_qqHightImage, ControlState::Normal);
    m_dynamicButton->setBackgroundImage(m_qqHightImage, ControlState::Highlighted);
    m_staticButton->setBackgroundImage(m_normalImage, ControlState::Normal);
    m_staticButton->setBackgroundImage(m_normalImage, ControlState::Highlighted);
    m_qqEmojiView->setHidden(false);
    m_emojiView->setHidden(true);
    static_cast<Label*>(m_dynamicButton->viewWithTag(kDynamicLabelTag))->setHighlighted(true);
    static_cast<Label*>(m_staticButton->viewWithTag(kStaticLabelTag))->setHighlighted(false);
    setSelectedQQEmojiView(true);
}

// Sending is left to the bar. Any container other than a chat input bar makes this do nothing.
void EmojiContentView::sendButtonClick()
{
    auto* bar = dynamic_cast<EmojiInputBar*>(m_container);
    if (bar && bar->isChatInputBar())
        bar->sendButtonClick();
}

// Static and kept under one key, so the choice is shared by all panels: the next one built opens
// with the keyboard chosen last.
void EmojiContentView::setSelectedQQEmojiView(bool animated)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(kChoiceKey, platform::PlistValue(animated));
    defaults.synchronize();
}

bool EmojiContentView::getSelectedQQEmojiView() { return platform::UserDefaults::standard().boolean(kChoiceKey); }

}
