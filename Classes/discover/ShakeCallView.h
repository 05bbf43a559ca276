// The result card of a shake: the person from the own address book that
// the shake picked (head, name, number), a call button, and a suggestion
// line that cycles through the conversation suggestions, then a share
// button. Step one is the empty card, step two shows the person with the
// head shaking and "(不知道和他说些什么)", step three a suggestion (every
// tap on the line shows the next one, round the list).
//
// The creator builds the card's views, sets the suggestions and both
// actions (the card only calls them), then calls initUI.
#pragma once

#include "Classes/common/ContactInfo.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class ShakeCallView : public platform::ui::View {
public:
    static constexpr const char* kShakeKey = "shakeCall";
    static constexpr const char* kNoIdea = "(不知道和他说些什么)";

    explicit ShakeCallView(platform::ui::Rect frame);
    const char* className() const override { return "ShakeCallView"; }

    platform::ui::Ref<platform::ui::NavigationItem> barItem;
    platform::ui::Ref<platform::ui::NavigationBar> narBar;
    std::function<void(const std::string& number)> callBlock;
    std::function<void()> sendWeiChatBlock;
    platform::ui::Ref<platform::ui::Label> labelContactName;
    platform::ui::Ref<platform::ui::ImageView> imageHead;
    platform::ui::Ref<platform::ui::Label> label;
    platform::ui::Ref<platform::ui::Label> textLabel;
    platform::ui::Ref<platform::ui::Button> shareBtn;
    platform::ui::Ref<platform::ui::Button> clickBtn;
    platform::ui::Ref<platform::ui::Label> clickLabel;
    platform::ui::Ref<platform::ui::Button> callButton;

    void setResultArray(std::vector<std::string> suggestions) { m_resultArray = std::move(suggestions); }
    const std::vector<std::string>& resultArray() const { return m_resultArray; }
    const std::string& iphoneNum() const { return m_iphoneNum; }
    int index() const { return m_index; }
    int step() const { return m_step; }
    const std::optional<platform::ui::KeyPathAnimation>& animation() const { return m_animation; }

    void initUI();
    void initData() { m_index = 0; }
    // Shows a person of the address book, completed from it (none: nothing).
    // `completeContact` fills the record's numbers and photo; the address
    // book's by default.
    void showContactsFriendView(ContactInfo* contact);
    std::function<void(ContactInfo&)> completeContact;
    void showStepOne();
    void showStepTwo();
    void showStepThree();
    void btnClick();
    void callBtn();
    void sendWeichatBtnClick();
    void setClickLabelText(const std::string& text);

private:
    std::vector<std::string> m_resultArray;
    std::string m_iphoneNum;
    int m_index { 0 };
    int m_step { 0 };
    std::optional<platform::ui::KeyPathAnimation> m_animation;
};

}
