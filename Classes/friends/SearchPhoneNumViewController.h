// The number search: a field of at most 11 characters and a search button.
// Eleven characters are a mobile number, fewer a user id that is first
// turned into the number; a found user opens on the friend page, a number
// without an account is offered an SMS invitation.
#pragma once

#include "Classes/common/FriendInfo.h"

#include "platform/net/CancellableQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class DB;
class FriendList;

class SearchPhoneNumViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    SearchPhoneNumViewController(FriendList& roster, DB* store);
    ~SearchPhoneNumViewController() override;

    // Starts a search from the field's text (the search button).
    void textFieldShouldReturn();
    platform::ui::TextField* textField() const { return m_field.get(); }
    FriendInfo* searched() const { return m_record; }

    // Outward calls.
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& userName)> onShowFriend;
    std::function<void()> onGoBack;
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void()> onHudHide;
    std::function<void(const std::string& text)> onHudFailure;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override
    {
        textFieldShouldReturn();
        return false;
    }

private:
    void startGetUserInfoByNum(const std::string& number);
    void offerInvitation(const std::string& number);
    std::weak_ptr<SearchPhoneNumViewController> weakSelf();

    FriendList& m_roster;
    DB* m_store;
    FriendInfo* m_record { nullptr };
    platform::ui::Ref<platform::ui::TextField> m_field;
    platform::ui::Ref<platform::ui::Button> m_button;
    std::unique_ptr<platform::CancellableQueue> m_queue;
};

}
