// The switch of the address-book matching: explains what the upload does
// and offers "启用", or what switching off means and offers "停用". The
// flag changes only after the service stored the new value.
#pragma once

#include "Classes/webapi/ChangeLog.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/UserHandle.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <optional>
#include <string>

namespace murrex {

inline constexpr const char* kUploadFlagChanged = "UefreshUploadAdressBookFlag";
// The kind and subject of the logged switch in the account's log of
// changes (argument "upload": "1" or "0").
inline constexpr const char* kUploadContactsChange = "contacts-upload";

class UploadAdressBookViewViewController : public platform::ui::ViewController {
public:
    UploadAdressBookViewViewController();

    // How the new value reaches the service: true when it stored it, false
    // when it refused it, nothing when no answer came. Runs on a worker
    // thread; defaults to user/setting.php.
    std::function<std::optional<bool>(const std::string& value)> sendSetting;
    // Upload the whole address book (the flag was switched on).
    std::function<void()> onUploadAll;
    std::function<void()> onHide;

    void goAhead();
    void setCustomElement();
    void onGoBack();
    // Waits for a running change (tests).
    bool isModifying() const { return modifing; }

    platform::ui::Label* label() const { return _label.get(); }
    platform::ui::Button* button() const { return _button.get(); }

    void loadView() override;
    void viewDidLoad() override;

private:
    void modifyUploadFlagSecceed();
    void modifyUploadFlagFail();
    void modifyUploadFlagWaiting();

public:
    // The flag the account signed in now has: the switch still waiting
    // for its answer, else the stored one.
    static int32_t flag();
    // Sends again a switch left in ACCOUNT's log (its sign-in).
    static void resendFlag(const platform::UserHandle& account, const LoggedChange& entry);

private:

    bool modifing { false };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::Label> _label;
    platform::ui::Ref<platform::ui::Button> _button;
};

}
