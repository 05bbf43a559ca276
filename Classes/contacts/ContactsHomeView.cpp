// The root of the contacts tab.
#include "Classes/contacts/ContactsHomeView.h"

#include "Classes/contacts/WebContactsView.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {

// A non-owning pointer to the home view created last; null while there is none.
ContactsHomeView* g_contactsHome = nullptr;

}

ContactsHomeView::ContactsHomeView()
{
    g_contactsHome = this;
}

ContactsHomeView::~ContactsHomeView()
{
    // Cleared only if it still points here, so a newer home view stays reachable through shared().
    if (g_contactsHome == this)
        g_contactsHome = nullptr;
    m_observers.stopObserving();
}

ContactsHomeView* ContactsHomeView::shared()
{
    return g_contactsHome;
}

void ContactsHomeView::loadView()
{
    setView(make<View>(Rect { 0, 0, 320, 568.0 - 64 - 49 }));
}

void ContactsHomeView::viewDidLoad()
{
    TWAppUtils::setViewBackgroundColor(*view());
    _segmentUI = 0;
    _segmentUI_custom = make<CustomSegmentControl>(Rect { 0, 0, 140, 29 }, std::vector<std::string> { "全部", "好友" }, CustomSegmentContact);
    _segmentUI_custom->setDelegate(this);
    navigationItem().setTitleView(_segmentUI_custom);
    m_observers.observe(kContactSelected, [this](const platform::Notification& n) {
        // A notification whose payload isn't a ContactRow is ignored.
        if (const ContactRow* row = n.objectAs<ContactRow>())
            onContactInfoShow(*row);
    });
    m_observers.observe("friendRecommendpulldown", [this](const platform::Notification&) {
        if (onInviteFriend)
            onInviteFriend();
    });
    m_observers.observe("webcontactspulldown", [this](const platform::Notification&) { onShowWebcontact(); });
    // Comes last because it ends in ShowViewIndex, which posts the segment to show; the segment
    // control must exist by then.
    InitUI();
}

void ContactsHomeView::viewWillAppear(bool animated)
{
    CommVC::viewWillAppear(animated);
    // The friends view is embedded by hand, so its appearance call has to be passed on, and only
    // while its segment is the one shown.
    if (_segmentUI == 1 && _friendsView)
        _friendsView->viewWillAppear(animated);
}

void ContactsHomeView::InitUI()
{
    Image icon = Image::named("zk_nav_new_contact_icon.png");
    // A narrow icon, or a missing one of zero width, still leaves a button 30 points wide to tap.
    double width = std::max(30.0, icon.size().width);
    auto button = make<Button>(Rect { 0, 0, width, 44 });
    button->setImage(icon);
    button->setImage(icon, ControlState::Highlighted);
    button->setBackgroundColor(Color::clear());
    button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onPullDown(); });
    navigationItem().setRightBarButtonItems({ BarButtonItem::fixedSpace(-5), make<BarButtonItem>(button) });
    ShowViewIndex(0);
}

void ContactsHomeView::InitBar()
{
    if (auto* nav = navigationController(); nav && nav->navigationBar()) {
        if (View* decoration = nav->navigationBar()->viewWithTag(6183746))
            nav->navigationBar()->sendSubviewToBack(decoration);
    }
}

// Swaps the two lists inside this view. Each is created by its factory when first needed and then
// kept, so switching only detaches it and its state survives. _segmentUI isn't touched here; the
// caller sets it.
void ContactsHomeView::ShowViewIndex(int index)
{
    // The control of the contacts look shows that segment.
    platform::NotificationCenter::defaultCenter().post("CustomSegment_contact", index);
    Rect frame { 0, 0, view()->bounds().width(), view()->bounds().height() };
    if (index == 0) {
        if (_friendsView)
            _friendsView->view()->removeFromSuperview();
        if (!_contactsView && makeContactsView) {
            _contactsView = makeContactsView();
            _contactsView->setDelegate(this);
            _contactsView->view()->setFrame(frame);
            _contactsView->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
        }
        if (_contactsView)
            view()->addSubview(_contactsView->view()->ref());
    } else if (index == 1) {
        if (_contactsView) {
            _contactsView->removeKeyboardNoitification();
            _contactsView->view()->removeFromSuperview();
        }
        if (!_friendsView && makeFriendsView) {
            _friendsView = makeFriendsView();
            if (_friendsView) {
                _friendsView->view()->setFrame(frame);
                _friendsView->view()->setAutoresizingMask(Autoresizing::FlexibleSize);
            }
        }
        if (_friendsView) {
            view()->addSubview(_friendsView->view()->ref());
            // Adding the view as a subview doesn't run its controller's appearance step, so it is
            // called here on each switch.
            _friendsView->viewWillAppear(false);
        }
        // The hint about the own head image, once per installation.
        bool hasHead = false;
        bool shown = false;
        {
            // The settings are read and marked in one locked step. The block ends before
            // saveGlobalSettings, which is therefore called without the mutex held.
            std::lock_guard lock(globalSettingsMutex());
            std::string head = fixedString(g_settings.headImageName);
            hasHead = !head.empty() && documentFileExists(head);
            shown = g_settings.contactsTipShown != 0;
            // Used up only when the tip can really be shown.
            if (!hasHead && !shown && onTipTimer2)
                g_settings.contactsTipShown = 1;
        }
        if (!hasHead && !shown && onTipTimer2) {
            saveGlobalSettings();
            // The delay lets the friends list show first. The callback is tested again when the
            // timer fires, as it may have been cleared in the meantime.
            m_tipTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(500), [this] {
                if (onTipTimer2)
                    onTipTimer2();
            });
        }
    }
}

void ContactsHomeView::CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag)
{
    // Recorded before the switch, because onPullDown and viewWillAppear decide by it which list is
    // in front.
    _segmentUI = tag;
    ShowViewIndex(tag);
}

// One bar button serves both segments: on friends it adds a friend, on all contacts it posts a
// notification that this view's own observer answers with onShowWebcontact.
void ContactsHomeView::onPullDown()
{
    if (_segmentUI != 0) {
        if (onAddFriend)
            onAddFriend();
        return;
    }
    platform::NotificationCenter::defaultCenter().post("webcontactspulldown", std::string());
}

// The web contacts page is made once and pushed again on later visits. When it returns, its back
// callback runs InitBar to put the bar's decoration behind the other views.
void ContactsHomeView::onShowWebcontact()
{
    if (!_webContactsView && makeWebContactsView) {
        _webContactsView = makeWebContactsView();
        if (_webContactsView)
            _webContactsView->onBackToHome = [this] { InitBar(); };
    }
    if (!_webContactsView)
        return;
    if (auto* nav = navigationController())
        nav->pushViewController(_webContactsView, true);
    // Set before InitUI so that the flag already holds while the page builds itself.
    webContactsOpenedFromHome = true;
    _webContactsView->InitUI();
}

// A row that belongs to a friend opens the friend's page instead of the address-book one.
void ContactsHomeView::onContactInfoShow(const ContactRow& row)
{
    if (row.isFriend()) {
        if (onShowFriend)
            onShowFriend(row.friendUser);
        return;
    }
    if (onShowContact)
        onShowContact(row);
}

}
