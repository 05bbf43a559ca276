// The "搜索" screen of the ranking pager: two rows of choice buttons (city:
// all or own; sex: women, men or everybody) and a search box for an
// account or phone number. A choice moves the filter by the transition
// table, tells the delegate at once and closes the screen 0.4 s later; a
// search opens the found user's page, offers an SMS invitation for a
// number without an account, or shows the service's message.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/discover/RankEntities.h"
#include "Classes/widgets/BaseNewViewController.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

class NearByFilterDelegate {
public:
    virtual ~NearByFilterDelegate() = default;
    virtual void nearByFilterByFilterType(RankSearchListType type) = 0;
};

// What the friend search's reply says: retVal of its "<result>" ("0"
// found, "404" nobody has the number), the whole reply's "<msg>", and for a
// hit the person as a roster record (user name deciphered from "<un>",
// shown under the address-book name, else "<name>", else "<userid>"; the
// friend status from "<banned>").
struct FriendSearchReply {
    std::string retVal;
    std::string msg;
    FriendInfo record {};
    std::string userName;
};
FriendSearchReply readFriendSearchReply(std::string_view reply, const std::function<std::string(std::string_view hex)>& decipherNumber,
    const std::function<std::string(const std::string& number)>& addressBookName);

// The filter after a tap on a choice button; any other pair keeps it.
enum class NearByChoice { AllSex, Female, Male, SameCity, AllCity };
RankSearchListType nextSearchListType(RankSearchListType from, NearByChoice tapped);

class NearByFilterViewController : public BaseNewViewController, public platform::ui::TextFieldDelegate {
public:
    // What the screen asks of the rest of the application.
    struct Actions {
        std::function<void()> goBack;
        // Looks the number up on the service (blocking; called on a worker
        // thread): the reply, nullopt when none or an empty one came.
        std::function<std::optional<FriendSearchReply>(const std::string& number)> searchFriend;
        // A hit: keeps the person in the roster and the database, and opens
        // the person's page.
        std::function<void(const FriendSearchReply& found)> showFriendInfo;
        std::function<void(const std::string& text)> showMessage;
        // "确定" of the invitation: the free SMS screen for the number.
        std::function<void(const std::string& number)> inviteBySms;
        std::function<void(const std::string& text)> showWaiting;
        std::function<void()> hideWaiting;
    };

    explicit NearByFilterViewController(Actions actions);
    ~NearByFilterViewController() override;
    const char* className() const { return "NearByFilterViewController"; }

    void setFilterDelegate(NearByFilterDelegate* d) { _filterDelegate = d; }
    NearByFilterDelegate* filterDelegate() const { return _filterDelegate; }
    // The screen is kept for the run: every showing hands it the list type
    // anew, and the filter buttons follow it.
    void setLastListType(RankSearchListType type);
    RankSearchListType lastListType() const { return _lastListType; }

    void loadView() override;
    void viewDidLoad() override;

    void buttonAction(platform::ui::Button& button);
    void beginSearchAction();
    void goBackAction();
    void onGoBack() override { goBackAction(); }
    void tabAction();
    bool shouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange range, const std::string& replacement) override;
    void textFieldDidBeginEditing(platform::ui::TextField&) override;
    void textFieldDidEndEditing(platform::ui::TextField&) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override;

    platform::ui::Button* allCityBtn() const { return m_allCityBtn.get(); }
    platform::ui::Button* sameCityBtn() const { return m_sameCityBtn.get(); }
    platform::ui::Button* femaleButton() const { return m_femaleButton.get(); }
    platform::ui::Button* maleButton() const { return m_maleButton.get(); }
    platform::ui::Button* bothButton() const { return m_bothButton.get(); }
    platform::ui::Button* searchButton() const { return m_searchButton.get(); }
    platform::ui::TextField* textField() const { return m_textField.get(); }

    // A one-colour 4x4 image stretchable from its centre.
    static platform::ui::Image resizableImageByColor(const platform::ui::Color& color);

private:
    void createContentView();
    void markChosen(platform::ui::Button& button, bool chosen);
    void showChosenType();
    void updateSearchButton();

    Actions m_actions;
    NearByFilterDelegate* _filterDelegate { nullptr };
    RankSearchListType _lastListType { 0 };
    platform::ui::Ref<platform::ui::Button> m_allCityBtn, m_sameCityBtn, m_femaleButton, m_maleButton, m_bothButton, m_searchButton;
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ScopedTimer m_closeTimer;
    platform::ScopedTimer m_enableTimer;
    std::shared_ptr<bool> m_alive;
};

}
