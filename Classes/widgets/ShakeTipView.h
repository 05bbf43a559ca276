// A two-button tip that drops in under its own navigation bar: a text
// (with "##" as line breaks), a left (cancel) and a right (sure) button.
#pragma once

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

#include <functional>
#include <string>

namespace murrex {

class ShakeTipView : public platform::ui::View {
public:
    using Block = std::function<void()>;

    explicit ShakeTipView(platform::ui::Rect frame);
    const char* className() const override { return "ShakeTipView"; }

    // Prepares the drop of the whole tip (1.0 s from 200 points above) and
    // styles the bar (0, 0, screen width x 64 from iOS 7 on).
    void initUI();
    void showText(const std::string& text, const std::string& leftBtnText, const std::string& rightBtnText);
    void cancelBtn(platform::ui::Button* sender);
    void sureBtn(platform::ui::Button* sender);

    Block cancleBlock;
    Block sureBlock;

    platform::ui::NavigationItem* barItem() const { return m_barItem.get(); }
    platform::ui::Label* textView() const { return m_textView.get(); }
    platform::ui::View* viewWithText() const { return m_viewWithText.get(); }
    platform::ui::Button* leftBtn() const { return m_leftBtn.get(); }
    platform::ui::Button* rightBtn() const { return m_rightBtn.get(); }
    platform::ui::NavigationBar* narBar() const { return m_narBar.get(); }
    platform::ui::ImageView* imageViewIphone() const { return m_imageViewIphone.get(); }
    platform::ui::ImageView* imageViewResultView() const { return m_imageViewResultView.get(); }
    platform::ui::Button* buttonForCall() const { return m_buttonForCall.get(); }
    platform::ui::Label* labelResult() const { return m_labelResult.get(); }
    // The prepared animations: the drop, and the text panel's fall into place.
    const platform::ui::KeyPathAnimation& drowDownAnimation() const { return m_drowDownAnimation; }
    const platform::ui::KeyPathAnimation& textAnimation() const { return m_textAnimation; }

private:
    platform::ui::Ref<platform::ui::NavigationItem> m_barItem;
    platform::ui::Ref<platform::ui::Label> m_textView;
    platform::ui::Ref<platform::ui::View> m_viewWithText;
    platform::ui::Ref<platform::ui::Button> m_leftBtn;
    platform::ui::Ref<platform::ui::Button> m_rightBtn;
    platform::ui::Ref<platform::ui::NavigationBar> m_narBar;
    platform::ui::Ref<platform::ui::ImageView> m_imageViewIphone;
    platform::ui::Ref<platform::ui::ImageView> m_imageViewResultView;
    platform::ui::Ref<platform::ui::Button> m_buttonForCall;
    platform::ui::Ref<platform::ui::Label> m_labelResult;
    platform::ui::KeyPathAnimation m_drowDownAnimation;
    platform::ui::KeyPathAnimation m_textAnimation;
};

}
