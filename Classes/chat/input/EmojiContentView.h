// The emoji panel shown in place of the keyboard: two paged keyboards (the
// still set and the animated set, 17 keys and a delete key per page), the
// two tabs that switch between them and a send key. A key inserts its code
// at the input's caret; the delete key removes one character or a whole
// code (see EmojiCodes.h). The chosen keyboard is kept in the user default
// "isSelectedQQEmojiView".
#pragma once

#include "Classes/chat/input/EmojiCodes.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

#include <map>
#include <string>
#include <vector>

namespace murrex {

// What the keyboards edit: the text and caret of an input bar's text view.
// A container that is not an input bar gets no edits, only the delegate's
// reports.
class EmojiInputBar {
public:
    virtual ~EmojiInputBar() = default;
    virtual std::string emojiInputText() const = 0;
    virtual void setEmojiInputText(const std::string& text) = 0;
    // (kTextNotFound, 0) when the input has no caret.
    virtual platform::ui::TextRange emojiInputSelection() const = 0;
    virtual void setEmojiInputSelection(platform::ui::TextRange range) = 0;
    // The chat input bar: at most two animated codes, the chat screen's
    // input flag raised when an empty text gets its first code, and a send
    // key that sends.
    virtual bool isChatInputBar() const = 0;
    virtual void setStartInputAndHaveText() { }
    virtual void sendButtonClick() { }
};

class EmojiKeyboard;

class EmojiViewDelegate {
public:
    virtual ~EmojiViewDelegate() = default;
    // After a code was inserted (or, without an input bar, tapped).
    virtual void EmojiView_emojiStr(EmojiKeyboard&, const std::string& code) { (void)code; }
    virtual void EmojiViewDeleteDidClick(EmojiKeyboard&) { }
};

// One page of keys.
class EmojiPanel : public platform::ui::View {
public:
    EmojiPanel(platform::ui::Rect frame, int32_t currentPage, int32_t pageCount);
    const char* className() const override { return "EmojiPanel"; }
    int32_t currentPage() const { return m_currentPage; }
    int32_t emojiCount() const { return m_emojiCount; }
    // Lays out the keys; their taps go to the keyboard's emojiButtonClick.
    void addEmoji(EmojiKeyboard& target);

private:
    int32_t m_currentPage;
    int32_t m_emojiCount;
};

class QQEmojiViewPanel : public EmojiPanel {
public:
    using EmojiPanel::EmojiPanel;
    const char* className() const override { return "QQEmojiViewPanel"; }
};

// The shared body of the two keyboards.
class EmojiKeyboard : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    EmojiKeyboard(platform::ui::Rect frame, platform::ui::View* containView, emoji::Set set);
    ~EmojiKeyboard() override;

    emoji::Set set() const { return m_set; }
    platform::ui::View* containView() const { return m_container; }
    EmojiViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(EmojiViewDelegate* d) { m_delegate = d; }
    const std::map<std::string, std::string>& emojiDict() const { return m_emojiDict; }
    const std::map<std::string, std::string>& emojiIndexDict() const { return m_emojiIndexDict; }
    int64_t totalEmojiCount() const { return int64_t(m_emojiIndexDict.size()); }
    int64_t pageCount() const { return emoji::kKeysPerPage; }
    int64_t totalPage() const { return m_totalPage; }
    platform::ui::ScrollView* scrollView() const { return m_scrollView.get(); }
    platform::ui::PageControl* pageControl() const { return m_pageControl.get(); }
    // The page views built so far (null where a page is not built yet).
    const std::vector<platform::ui::Ref<EmojiPanel>>& emojiPanels() const { return m_emojiPanels; }

    void loadScrollViewWithPage(int32_t page);
    void customPageControl();
    void emojiButtonClick(platform::ui::Button& key);
    void deleteEmojiAction();
    // Units the delete key removes before the location.
    int32_t isDelegateEmojiWithText(const std::string& text, int32_t location) const { return emoji::deleteCount(text, location); }
    bool isEmojiStrByString(const std::string& text) const { return emoji::isEmojiCode(text); }

    void scrollViewDidScroll(platform::ui::ScrollView&) override;

protected:
    // Inserts a code at the caret of the container (the rules of
    // EmojiCodes.h) and tells the delegate.
    void insertCode(const std::string& code);
    EmojiInputBar* inputBar() const;

private:
    emoji::Set m_set;
    platform::ui::View* m_container;
    EmojiViewDelegate* m_delegate { nullptr };
    std::map<std::string, std::string> m_emojiDict;
    std::map<std::string, std::string> m_emojiIndexDict;
    std::map<std::string, std::string> m_otherIndexDict;
    int64_t m_totalPage { 0 };
    std::vector<platform::ui::Ref<EmojiPanel>> m_emojiPanels;
    platform::ui::Ref<platform::ui::ScrollView> m_scrollView;
    platform::ui::Ref<platform::ui::PageControl> m_pageControl;
};

// The still keyboard ("默认表情").
class EmojiView : public EmojiKeyboard {
public:
    EmojiView(platform::ui::Rect frame, platform::ui::View* containView) : EmojiKeyboard(frame, containView, emoji::Set::Still) { }
    const char* className() const override { return "EmojiView"; }
    void addEmojiActionWithEmojiName(const std::string& code) { insertCode(code); }
};

// The animated keyboard ("动态表情").
class QQEmojiView : public EmojiKeyboard {
public:
    QQEmojiView(platform::ui::Rect frame, platform::ui::View* containView) : EmojiKeyboard(frame, containView, emoji::Set::Animated) { }
    const char* className() const override { return "QQEmojiView"; }
    void addEmojiActionWithTag(int64_t index);
    static int QQEmojiStrCountInArray(const std::vector<std::string>& texts) { return emoji::animatedCodeCount(texts); }
};

class EmojiContentView : public platform::ui::View {
public:
    EmojiContentView(platform::ui::Rect frame, platform::ui::View* containView);
    const char* className() const override { return "EmojiContentView"; }

    EmojiView* emojiView() const { return m_emojiView.get(); }
    QQEmojiView* qqEmojiView() const { return m_qqEmojiView.get(); }
    platform::ui::Button* staticEmojiButton() const { return m_staticButton.get(); }
    platform::ui::Button* dynamicButton() const { return m_dynamicButton.get(); }
    platform::ui::Button* sendButton() const { return m_sendButton.get(); }

    void staticButtonClick();
    void dynamicButtonClick();
    void sendButtonClick();
    static void setSelectedQQEmojiView(bool animated);
    static bool getSelectedQQEmojiView();

    static constexpr const char* kChoiceKey = "isSelectedQQEmojiView";
    static constexpr int kStaticLabelTag = 101;
    static constexpr int kDynamicLabelTag = 102;

private:
    platform::ui::Ref<platform::ui::Button> makeTab(platform::ui::Rect frame, const char* title, int tag);

    platform::ui::View* m_container;
    platform::ui::Ref<EmojiView> m_emojiView;
    platform::ui::Ref<QQEmojiView> m_qqEmojiView;
    platform::ui::Ref<platform::ui::Button> m_staticButton, m_dynamicButton, m_sendButton;
    platform::ui::Image m_normalImage, m_hightImage, m_qqNormalImage, m_qqHightImage;
};

}
