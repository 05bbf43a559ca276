// The number search screen.
#include "Classes/friends/SearchPhoneNumViewController.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/shell/ShellEvents.h"

#include "Classes/friends/FriendSearch.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Unicode.h"

#include <map>

namespace murrex {

using namespace platform::ui;

// Both lookups, the one from user id to number and the one from number to person, go through this
// one queue.
SearchPhoneNumViewController::SearchPhoneNumViewController(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , m_queue(std::make_unique<platform::CancellableQueue>("com.murrex.queueForSearch"))
{
}

SearchPhoneNumViewController::~SearchPhoneNumViewController()
{
    // The queue goes first, while the other members still exist. Whatever a job has already handed
    // to the main loop finds its weak pointer empty and returns.
    m_queue.reset();
}

std::weak_ptr<SearchPhoneNumViewController> SearchPhoneNumViewController::weakSelf()
{
    // Jobs and alerts hold only this weak form, so a search under way does not keep a closed
    // screen alive.
    return std::static_pointer_cast<SearchPhoneNumViewController>(ref());
}

void SearchPhoneNumViewController::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void SearchPhoneNumViewController::viewDidLoad()
{
    setTitle("搜索号码");
    // The waiting hint is taken down before leaving because a search may still be running: its
    // answer returns without hiding anything once the controller has gone.
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        m_field->resignFirstResponder();
        if (onHudHide)
            onHudHide();
        if (onGoBack)
            onGoBack();
    });
    placeScreenBar(*this);
    constexpr double top = kScreenBarHeight;
    auto frame = make<ImageView>(Rect { 15, top + 20, 290, 44 });
    frame->setImage(Image::named("login_input.png"));
    frame->setBackgroundColor(Color::whiteColor());
    frame->setCornerRadius(5);
    frame->setBorderWidth(0.5);
    frame->setBorderColor(Color::separator());
    view()->addSubview(frame);
    // The field lies 10 points inside the framed picture on both sides, so the text keeps clear of
    // the border.
    m_field = make<TextField>(Rect { 25, top + 20, 270, 44 });
    m_field->setPlaceholder("请输入手机号码或Murrex号");
    m_field->setKeyboardType(KeyboardType::NumberPad);
    m_field->setReturnKeyType(ReturnKeyType::Search);
    m_field->setDelegate(this);
    view()->addSubview(m_field);
    m_button = make<Button>(Rect { 15, top + 80, 290, 44 });
    m_button->setTitle("搜索");
    m_button->setTitleColor(Color::whiteColor());
    m_button->setBackgroundImage(Image::named("ttttt_n.png"));
    m_button->setBackgroundImage(Image::named("ttttt_h.png"), ControlState::Highlighted);
    m_button->setBackgroundColor(Color::rgb(0, 122, 191));
    m_button->setCornerRadius(5);
    m_button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { textFieldShouldReturn(); });
    view()->addSubview(m_button);
}

void SearchPhoneNumViewController::viewDidAppear(bool)
{
    // The field exists only once viewDidLoad has run.
    if (m_field)
        m_field->becomeFirstResponder();
}

bool SearchPhoneNumViewController::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement)
{
    if (replacement == "\n")
        return true;
    // The range counts UTF-16 units while the string holds bytes, so the edit is worked out by the
    // helper and not by byte offsets.
    std::string changed = replaceUtf16Range(field.text(), range.location, range.length, replacement);
    std::string limited = limitSearchText(changed);
    if (limited == changed)
        return true;
    // The shortened text is set here, and false keeps the field from applying the full edit on top
    // of it. Ten digits and a paste of three more would make 13, which the limit cuts.
    field.setText(limited);
    return false;
}

void SearchPhoneNumViewController::textFieldShouldReturn()
{
    m_field->resignFirstResponder();
    std::string text = m_field->text();
    // Checked before anything is queued, so a refused text costs no request and shows no waiting
    // hint.
    if (auto refusal = searchRefusal(text, m_roster)) {
        if (showMessage)
            showMessage(*refusal);
        return;
    }
    // A text that fills the field is taken as a mobile number and searched at once; a shorter one,
    // say six digits, is a user id and is first turned into its number below.
    if (text.size() >= kSearchFieldLimit) {
        startGetUserInfoByNum(text);
        return;
    }
    if (onHudWaiting)
        onHudWaiting("正在查找");
    auto weak = weakSelf();
    // Account and credentials are captured now, on the calling thread, so the job works for
    // whoever started the search even if the sign-in changes before it runs.
    m_queue->async([weak, text, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        // An empty text asks the service nothing: it becomes a lookup without a number, whose
        // message takes the failure path below.
        UserIdLookup lookup = text.empty() ? UserIdLookup { std::nullopt, "用户名错误" } : lookUpUserId(text);
        platform::runOnMain([weak, lookup, account] {
            auto self = weak.lock();
            if (!self)
                return;
            // An id looked up for an account that has signed out is
            // searched for nobody.
            if (!account.inUse()) {
                if (self->onHudHide)
                    self->onHudHide();
                return;
            }
            if (!lookup.number) {
                if (self->onHudFailure)
                    self->onHudFailure(lookup.message);
                return;
            }
            // The resolved number passes the same checks as a typed one.
            if (auto refusal = searchRefusal(*lookup.number, self->m_roster)) {
                if (self->onHudHide)
                    self->onHudHide();
                if (self->showMessage)
                    self->showMessage(*refusal);
                return;
            }
            // The waiting hint stays up here, since the second step shows the same one again.
            self->startGetUserInfoByNum(*lookup.number);
        });
    });
}

// The second step of a search, reached directly for a full number or after an id was resolved. It
// ends in the friend page, an invitation or a message.
void SearchPhoneNumViewController::startGetUserInfoByNum(const std::string& number)
{
    if (onHudWaiting)
        onHudWaiting("正在查找");
    auto weak = weakSelf();
    // The job gets the roster and the store as plain pointers because it does not lock the
    // controller, so both must outlive it.
    FriendList* roster = &m_roster;
    DB* store = m_store;
    m_queue->async([weak, number, roster, store, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        FriendSearchResult result = searchFriendByNumber(number, *roster, store, account);
        platform::runOnMain([weak, number, result, account] {
            auto self = weak.lock();
            if (!self)
                return;
            // Hidden before the account is checked, or the hint would stay on screen after a
            // change of account.
            if (self->onHudHide)
                self->onHudHide();
            // The answer of an account that has signed out is nobody's.
            if (!account.inUse())
                return;
            switch (result.kind) {
            case FriendSearchResult::Found:
                // Found has to come with a record, as it is read here without a null check.
                self->m_record = result.record;
                if (self->onShowFriend)
                    self->onShowFriend(fixedString(result.record->username));
                break;
            case FriendSearchResult::NotAUser:
                self->offerInvitation(number);
                break;
            case FriendSearchResult::Failed:
                if (self->showMessage)
                    self->showMessage(result.message);
            }
        });
    });
}

void SearchPhoneNumViewController::offerInvitation(const std::string& number)
{
    auto alert = make<AlertView>("Murrex提示您", "该号码还不是Murrex用户，系统将发短信邀请TA加入", nullptr, "取消", std::vector<std::string> { "确定" });
    auto weak = weakSelf();
    // The alert is captured as a plain pointer because an owning reference inside its own callback
    // would keep it alive for good. The button is told by its title, so the order of the buttons
    // does not matter.
    alert->onClick = [weak, number, alert = alert.get()](int index) {
        auto self = weak.lock();
        if (!self || alert->buttonTitleAtIndex(index) != "确定")
            return;
        ShellEvents::postInviteBySms(number);
    };
    alert->show();
}

}
