// The one-field editor with a character counter, used by three openers
// told apart by their class name: a quick reply ("QuickReplyViewController",
// "自定义常用语", 50), a friend's remark name ("FriendInfoView" or
// "CallRecView", "备注名", 12, saved through the service) and the SMS
// signature ("SMSDetailView", "设置短信签名", 50). Any other opener saves
// nothing.
#pragma once

#include "Classes/shell/ScreenContext.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex {

class ModifyAndAddQuickReplyMessageViewController : public platform::ui::ViewController, public platform::ui::TextViewDelegate {
public:
    // The quick-reply form: mode 0 adds, 1 changes the text with that id.
    ModifyAndAddQuickReplyMessageViewController(ScreenContext& context, int32_t mode, std::string id, std::string text, std::string opener);
    // The remark and signature form: the current text and, for a remark,
    // the friend's user name.
    ModifyAndAddQuickReplyMessageViewController(ScreenContext& context, std::string content, std::string userName, std::string opener);

    void loadView() override;
    void viewDidLoad() override;

    void onModifyButton();
    void deleteAction();
    void onGoBack();

    int32_t maxCount() const { return m_maxCount; }
    platform::ui::TextView* textView() const { return _uiTextView.get(); }
    platform::ui::Label* counter() const { return _uiLabel.get(); }
    // Runs when a remark request has been answered (tests wait on it).
    std::function<void(bool saved)> onRemarkAnswered;

    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(platform::ui::TextView&) override;

private:
    void refreshCounter();
    void saveRemark(const std::string& text);

    ScreenContext& m_context;
    int32_t modifyOrAdd { 0 };
    std::string _quickReplayMessageId;
    std::string _quickReplayMessageStr;
    std::string _contentStr;
    std::string _userName;
    std::string _fromWhere;
    int32_t m_maxCount { 50 };
    platform::ui::Ref<platform::ui::TextView> _uiTextView;
    platform::ui::Ref<platform::ui::Label> _uiLabel;
    platform::ui::Ref<platform::ui::Button> _uiDeletebutton;
    platform::ui::Ref<platform::ui::ImageView> _textFiledImageView;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
