// What waits for a subsystem still to come: the hook fields it will fill
// ("Struct.field", "Struct.*" for all of them) and the screen names it will
// register. The wiring check (`murrex --check-wiring`) accepts exactly these
// as unwired. A subsystem that lands registers its screens
// (ScreenRegistrations.cpp), installs its hooks, joins app/CMakeLists.txt's
// library list and deletes its block here: the check fails while a block
// names something that is wired by now. Below it, the few static setters,
// callbacks and optional methods that are left empty on purpose, each with
// why.
#include "app/WiringCheck.h"

namespace murrex::app {

const std::vector<WaitingEntry>& waitingList()
{
    static const std::vector<WaitingEntry> waiting {
    };
    return waiting;
}

// Static setters whose empty state is the real behaviour: start-up leaves
// them empty; tests put their own transport there.
const std::vector<std::string>& defaultedStaticHooks()
{
    static const std::vector<std::string> defaulted {
        "setClusterPost",       // the groups' requests: the web-API client's form POST
        "setImageDownloader",   // head and cached images: the HTTP client
        "setDeviceFactsSource", // the device's own facts
    };
    return defaulted;
}

// Callbacks whose empty state is the real behaviour: the class does its
// own work unless a test sets them to watch it or to answer in place of
// the service; and the callbacks of views that no screen makes.
const std::vector<std::string>& defaultedCallbacks()
{
    static const std::vector<std::string> defaulted {
        "ModifyAndAddQuickReplyMessageViewController.onRemarkAnswered", // tests wait on a remark's answer
        "SMSDetailView.onOutcome",                                       // tests wait on a send's outcome
        "WalletDAO.fetch",                                               // the signed GET of the balance
        "ExchangeCenterView::Actions.startUrl",                          // the service's page of each
        "PayHomeView1::Actions.startUrl",
        "SignAndShareViewController::Actions.startUrl",
        "ShowZorbitView.requestUrl",                                     // the balance query of the account
        "ScenePersonalsFriendListViewController2.sendOverride",          // the list's own request
        "ShakeCallView.completeContact",                                 // the address book's numbers and photo
        "ShakePage::Actions.pick",                                       // a person picked at random
        "RootCalls::Env.onWifi",                                         // the platform's network answer
        "RootDownloads::Env.runOnMain",                                  // the main run loop
        "RootDownloads::Env.fetchImage",                                 // the HTTP GET of a head picture
        "RootFriendEvents::Env.friendRequestSent",                       // the kept friend requests
        "RootServices::Env.console",                                     // the program's diagnostics
        // No screen of the app makes these views; tests do.
        "PresentViewPanel.showMe",
        "QJPathCover.headClick",
        "QJPathCover.touchBeginEvent",
        "QJPathCover.handleRefreshEvent",
        "ShakeTipView.cancleBlock",
        "ShakeTipView.sureBlock",
    };
    return defaulted;
}

// Optional methods of interfaces that no class of the app overrides: the
// status reports that only tests watch, a delegate's "answers" questions
// (every delegate of the app answers them with the default), and methods
// of delegate protocols that no screen of the app takes the role of.
const std::vector<std::string>& unoverriddenMethods()
{
    static const std::vector<std::string> unoverridden {
        "P2PCallDelegate::onP2PCallStatus",
        "VoipCallDelegate::onVoipCallStatus",
        "ContactsViewDelegate::ContactsViewIsShowSupeViewNavigationBar",
        "FriendsViewDelegate::friendViewIsShowSupeViewNavigationBar",
        "PresentViewDelegate::presentView", // the gift panel never calls it
        "CustomAlertViewdelegate::CustomAlertViewCancelButtonClick",
        "TureHeatTipViewDelegate::answersClick",
        "TureHeatTipViewDelegate::answersHandsFree",
        "TureHeatTipViewDelegate::answersMic",
        "CustomBannerDelegate::CustomBannerLoadWebViewFailWithError", // a failed banner changes nothing
        "WebRequestConnectionDelegate::connectionDidFailWithError",
        "CustomSegmentControlDelegate::answersClickButtonTag",
        "TouchTableViewDelegate::answersTouchesBegan",
        "TouchTableViewDelegate::answersTouchesMoved",
        "TouchTableViewDelegate::answersTouchesEnded",
        "TouchTableViewDelegate::answersTouchesCancelled",
        "TouchTableViewDelegate::tableViewTouchesBegan",
        "TouchTableViewDelegate::tableViewTouchesMoved",
        "TouchTableViewDelegate::tableViewTouchesEnded",
        "TouchTableViewDelegate::tableViewTouchesCancelled",
    };
    return unoverridden;
}

}
