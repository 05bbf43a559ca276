// The dial tab's top bar: the typed number, the show-own-number switch,
// the balance and directory buttons, and the low-balance alert.
#include "Classes/calls/dial/DialController.h"

#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/NumberDisplayAnswer.h"
#include "Classes/calls/dial/NumberDisplayChange.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/root/RootAccess.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// True only with a signed-in session that says so: when currentAccount() gives null the answer is
// false, so no new-user event is logged.
bool isNewUser()
{
    AccountSession* account = currentAccount();
    return account && account->isNewUser();
}

}

// Builds the bar in back-to-front order, since later subviews lie over earlier ones. The other
// top-bar methods use these views without null checks, so this must run before them. m_alive must
// be set by then too, because the balance button's callback copies it.
void DialController::buildTopBar()
{
    const double width = Screen::main().bounds().size.width;
    _topBar = make<View>(Rect(0, 0, width, 64));
    auto background = make<ImageView>(Rect(0, 0, width, 64));
    background->setImage(Image::named(TWAppUtils::navigationBarBackgroundName()));
    _topBar->addSubview(background);
    view()->addSubview(_topBar);

    _showPhoneNum = make<Button>(Rect(8, 27, 64, 30));
    _showPhoneNum->setImage(Image::named("show_phone_Numer_2.png"), ControlState::Normal);
    _showPhoneNum->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { showPhoneNumber(); });
    _topBar->addSubview(_showPhoneNum);

    _indicator = make<ActivityIndicatorView>();
    _indicator->setFrame(Rect(76, 32, 20, 20));
    _topBar->addSubview(_indicator);

    _labelTel = make<Label>(Rect(76, 20, 168, 44));
    _labelTel->setFont(Font::systemFont(26));
    _labelTel->setTextColor(Color::whiteColor());
    _labelTel->setTextAlignment(TextAlignment::Center);
    _labelTel->setAdjustsFontSizeToFitWidth(true);
    // Works with the fit-to-width setting: a long number shrinks from 26 points to no less than 26
    // × 0.5 = 13.
    _labelTel->setMinimumScaleFactor(0.5);
    _labelTel->setBackgroundColor(Color::clear());
    _topBar->addSubview(_labelTel);

    // Has the label's exact frame and is added after it, so it lies over the number. The directory
    // button, at x 198 to 228, overlaps this area and is therefore added later still.
    _btnShowNum = make<Button>(Rect(76, 20, 168, 44));
    _btnShowNum->setBackgroundColor(Color::clear());
    _topBar->addSubview(_btnShowNum);

    _numBoxing = make<Button>(Rect(198, 27, 30, 30));
    _numBoxing->setImage(Image::named("dial_numbers_directory.png"), ControlState::Normal);
    _numBoxing->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { numBoxingClick(); });
    _topBar->addSubview(_numBoxing);

    // The balance button keeps its text a few points off the screen's edge.
    // It arms its tap only once a query has ended, so a tap
    // while the balance is being asked for does nothing.
    if (dialHooks().makeBalanceButton)
        _balanceButton = dialHooks().makeBalanceButton(Rect(229, 27, 83, 30));
    // _showZorbitView then points to this same button, so armZorbitTap and showZorbitView handle
    // both kinds through one field. onQueryEnded is set before the first request starts, so even a
    // query that ends at once arms the tap.
    if (_balanceButton) {
        _showZorbitView = _balanceButton;
        std::weak_ptr<bool> alive = m_alive;
        _balanceButton->onQueryEnded = [this, alive] {
            if (alive.lock())
                armZorbitTap();
        };
        // The tab's "queryNewPoints" of this first showing went out before
        // the bar existed: ask now.
        _balanceButton->startRequestCurrrntZorbit();
    } else {
        // The plain button ends at the same x as the balance button, 258 + 54 = 229 + 83 = 312. It
        // has no query to wait for, so its tap is armed at once.
        _showZorbitView = make<Button>(Rect(258, 27, 54, 30));
        _showZorbitView->setImage(Image::named("dial_zorbit_balance.png"), ControlState::Normal);
        armZorbitTap();
    }
    _topBar->addSubview(_showZorbitView);

    _btnAddNum = make<Button>(Rect(272, 24, 40, 36));
    _btnAddNum->setImage(Image::named("dial_add_contact.png"), ControlState::Normal);
    _btnAddNum->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onAddButtonClick(); });
    // Shares the right end of the bar with the balance button (x 272 to 312), so it starts hidden.
    _btnAddNum->setHidden(true);
    _topBar->addSubview(_btnAddNum);
}

void DialController::setShowPhoneImage(const char* name)
{
    _showPhoneNum->setImage(Image::named(name), ControlState::Normal);
}

void DialController::NF_RefreshShowMeFlag()
{
    int32_t showMe;
    {
        // Held just long enough to copy the flag; the view work below runs without the lock.
        std::lock_guard lock(globalSettingsMutex());
        showMe = g_settings.showMe;
    }
    // Zero fails the test for 1 below, so such an account doesn't see the switch whatever the
    // configuration says.
    if (signedInIsReviewAccount())
        showMe = 0;
    // Both ways: the flag comes with the server configuration, which a
    // start may get after the tab was made.
    _showPhoneNum->setHidden(showMe != 1);
}

// Asks the service on the web queue whether the number is shown, then updates the button on the
// main thread. The credentials are read when the task is queued, not when it runs, so an account
// change in between doesn't alter whose status is requested.
void DialController::initShowRealNumber()
{
    m_showPhoneNumIsExcuting = true;
    std::weak_ptr<bool> alive = m_alive;
    m_context.webQueue().async([this, alive, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::optional<std::string> reply = fetchUserStatus();
        std::optional<std::string> status;
        // A missing or empty reply leaves status unset, which counts as a failure below unless a
        // waiting switch supplies the value.
        if (reply && !reply->empty())
            status = xmlTagValue(*reply, "<touchuan_status>", "</touchuan_status>");
        platform::runOnMain([this, alive, status] {
            if (!alive.lock())
                return;
            // A switch still waiting for its answer shows as asked.
            const std::optional<bool> shown = shownNumberDisplay(status);
            // The waiting switch wins over the service: with status "0" and shown true, "1" is
            // passed on and the flag becomes 2. *status is read only when shown is unset, and the
            // condition then guarantees it has a value.
            if (status || shown)
                getShowRealPhoneNumberStatusSucceed(shown ? (*shown ? "1" : "0") : *status);
            else
                getShowRealPhoneNumberStatusFail();
        });
    });
}

// Flag values: 2 means the number is shown, 1 that it is hidden, 3 that the account lacks the
// privilege. Any text other than "1" or "0" gives 3 and leaves the image as it was.
void DialController::getShowRealPhoneNumberStatusSucceed(const std::string& status)
{
    m_showPhoneNumIsExcuting = false;
    if (status == "1") {
        m_showPhoneNumFlag = 2;
        setShowPhoneImage("show_phone_Numer_1.png");
    } else if (status == "0") {
        m_showPhoneNumFlag = 1;
        setShowPhoneImage("show_phone_Numer_2.png");
    } else {
        m_showPhoneNumFlag = 3;
    }
}

// Flag and image keep their last values, so the switch can be tapped again.
void DialController::getShowRealPhoneNumberStatusFail()
{
    m_showPhoneNumIsExcuting = false;
}

void DialController::showPhoneNumber()
{
    if (isNewUser())
        platform::Analytics::shared().event("newUserClickShowPhoneNumButton");
    // Until the status query ends the flag may not match the account, so the tap is dropped.
    if (m_showPhoneNumIsExcuting)
        return;
    if (m_showPhoneNumFlag == 3) {
        setShowPhoneNumberFailNonRight();
        return;
    }
    // The tap asks for the opposite of the present state: flag 1 sends true, success makes the
    // flag 2, and the next tap sends false.
    const bool show = m_showPhoneNumFlag == 1;
    _indicator->setHidden(false);
    _indicator->startAnimating();
    std::weak_ptr<bool> alive = m_alive;
    // The switch is the account's: it waits in the account's log until the
    // service answers, carried to its end on the account's queue of
    // changes, not on this page's queue.
    switchNumberDisplay(show, [this, alive, show](const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
        if (!alive.lock())
            return;
        // Another account's dial page since: this one only stops.
        if (!account.inUse()) {
            // Stops the spinner but leaves flag and image alone, as the answer belongs to an
            // account no longer in use.
            setShowPhoneNumberFail({});
        } else if (outcome == ChangeOutcome::Unknown) {
            // Not refused: the button shows the switch as asked while it
            // waits.
            setShowPhoneNumberSucceed(show);
            QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
        } else {
            showNumberDisplayAnswer(*this, reply, show);
        }
    });
}

// Image and flag change together; a flag left behind would make the next tap ask for the same
// state again.
void DialController::setShowPhoneNumberSucceed(bool show)
{
    _indicator->stopAnimating();
    _indicator->setHidden(true);
    setShowPhoneImage(show ? "show_phone_Numer_1.png" : "show_phone_Numer_2.png");
    m_showPhoneNumFlag = show ? 2 : 1;
}

// The message is ignored here. The flag stays, so another tap repeats the same request.
void DialController::setShowPhoneNumberFail(const std::string&)
{
    _indicator->stopAnimating();
    _indicator->setHidden(true);
}

// Also reached straight from showPhoneNumber when the flag is 3, before any request is sent.
void DialController::setShowPhoneNumberFailNonRight()
{
    _indicator->stopAnimating();
    _indicator->setHidden(true);
    showAlert(kTagPrivilegeAlert, "Murrex提示", "您还未开通此项特权", "取消", { "去开通" });
}

// Changes only the button's look and flag; it sends no request and leaves the spinner alone.
void DialController::changeShowNumStatus(bool shown)
{
    setShowPhoneImage(shown ? "show_phone_Numer_1.png" : "show_phone_Numer_2.png");
    m_showPhoneNumFlag = shown ? 2 : 1;
}

// Removes the old target first: two queries ending with no tap between them would otherwise leave
// two handlers, and one tap would open the page twice.
void DialController::armZorbitTap()
{
    _showZorbitView->removeTarget(this, ControlEvent::TouchUpInside);
    _showZorbitView->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { showZorbitView(true); });
}

// With fromTap false this only refreshes the balance, without opening the page or logging.
void DialController::showZorbitView(bool fromTap)
{
    // The tap waits for the query started here to end.
    if (_balanceButton) {
        // Disarmed before the request starts, so a query that ends at once can arm it again
        // through onQueryEnded. The plain button skips this, as nothing would re-arm it.
        _showZorbitView->removeTarget(this, ControlEvent::TouchUpInside);
        _balanceButton->startRequestCurrrntZorbit();
    }
    if (fromTap) {
        if (m_context.router)
            m_context.router->show("ShowQueryPointsView", {});
        if (isNewUser())
            platform::Analytics::shared().event("newUserClickQueryZorbitButton");
    }
}

void DialController::numBoxingClick()
{
    if (m_context.router)
        m_context.router->show("ShowCategoryListViewController", {});
    if (isNewUser())
        platform::Analytics::shared().event("newUserClickPhoneBookButton");
}

void DialController::directCallShortZorbit()
{
    showAlert(kTagShortZorbitAlert, "温馨提示", "您的Zorbit不足，不能继续通话，请充值", "知道了", { "去充值" });
}

}
