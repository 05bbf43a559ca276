// The root of the contacts tab: a segmented control "全部" / "好友" in the
// bar switches between the address-book list and the friend list; the right
// button opens the backup screen ("全部") or the add-friend screen ("好友").
// A contact tapped in the address-book list opens the friend page when it
// matched a user of the service, else the contact page.
#pragma once

#include "Classes/contacts/ContactsView.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/CustomSegmentControl.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"

#include <functional>

namespace murrex {

class WebContactsView;

class ContactsHomeView : public CommVC, public CustomSegmentControlDelegate, public ContactsViewDelegate {
public:
    ContactsHomeView();
    ~ContactsHomeView() override;

    // The home of the run, or null.
    static ContactsHomeView* shared();

    // How the home makes its pages (set by the registration).
    std::function<platform::ui::Ref<ContactsView>()> makeContactsView;
    std::function<platform::ui::Ref<platform::ui::ViewController>()> makeFriendsView;
    std::function<platform::ui::Ref<WebContactsView>()> makeWebContactsView;
    // Outward calls.
    std::function<void(const ContactRow&)> onShowContact;
    std::function<void(const std::string& userName)> onShowFriend;
    std::function<void()> onAddFriend;
    std::function<void()> onInviteFriend;
    // The friend list's hint about the own head image.
    std::function<void()> onTipTimer2;

    void InitBar();
    void ShowViewIndex(int index);
    void onPullDown();
    void onShowWebcontact();
    void onContactInfoShow(const ContactRow& row);

    int segment() const { return _segmentUI; }
    ContactsView* contactsView() const { return _contactsView.get(); }
    platform::ui::ViewController* friendsView() const { return _friendsView.get(); }
    WebContactsView* webContactsView() const { return _webContactsView.get(); }
    CustomSegmentControl* segmentControl() const { return _segmentUI_custom.get(); }

    void loadView() override;
    void viewDidLoad() override;
    // The friends side's controller hears each showing of its side.
    void viewWillAppear(bool animated) override;
    void CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag) override;

private:
    void InitUI();

    int _segmentUI { 0 };
    platform::ui::Ref<CustomSegmentControl> _segmentUI_custom;
    platform::ui::Ref<ContactsView> _contactsView;
    platform::ui::Ref<platform::ui::ViewController> _friendsView;
    platform::ui::Ref<WebContactsView> _webContactsView;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_tipTimer;
};

}
