// What waits for a subsystem still to come: the hook fields it will fill
// ("Struct.field", "Struct.*" for all of them) and the screen names it will
// register. The wiring check (`murrex --check-wiring`) accepts exactly these
// as unwired. A subsystem that lands registers its screens
// (ScreenRegistrations.cpp), installs its hooks, joins app/CMakeLists.txt's
// library list and deletes its block here: the check fails while a block
// names something that is wired by now. Below it, the static setters,
// callbacks (of a class, or of one object) and optional methods (in one
// host) that are left empty on purpose, each with why.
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
// the service; the callbacks of views that no screen makes; and, by
// object ("... of FILE NAME"), those one object of the app needs not.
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
        "TalkViewWarnMessage.setRandomSource()",                         // the process's random numbers
        "ClusterMsgRecvBuffer.setReader()",                              // the group store, the web call,
        "ClusterMsgRecvBuffer.setFetcher()",                             // the main run loop and the member
        "ClusterMsgRecvBuffer.setRunner()",                              // heads the buffer starts with
        "ClusterMsgRecvBuffer.setOnGroupLoaded()",
        "FriendList.setRosterCompleteSource()",                          // the IM client's roster, set at its making
        "RosterDownload.setOnComplete()",                                // the roster marked complete, the lists told
        "RunDeallocExcuter.setRunDeallocBlock()",                        // given at its making
        // The screen table's optional steps: a screen with nothing to do
        // around its push, nothing to take in place, no words of a script.
        "ScreenMaker.beforePush",
        "ScreenMaker.afterPush",
        "ScreenMaker.updateInFront",
        "ScreenMaker.fromScript",
        // A banner whose fetch gave nothing stays empty in the room its
        // screen keeps for it; only a ranking row's banner goes away.
        "AdBannerSpec.hide",
        // No screen of the app makes these views; tests do.
        "PresentViewPanel.showMe",
        "QJPathCover.headClick",
        "QJPathCover.touchBeginEvent",
        "QJPathCover.handleRefreshEvent",
        "ShakeTipView.cancleBlock",
        "ShakeTipView.sureBlock",
        // One object each. A call of no game ends with its own end button.
        "AutoCallViewController.setEndButtonOverride() of Classes/calls/control/AutoCallViewController.cpp screen in newScreen",
        // Only a chat has a traceless peer; the SMS screen, the chat media
        // preview, the album and the background picker send no traceless
        // picture.
        "ChatPicturePicker.setTracelessQuery() of Classes/chat/input/MediaChatPreview.cpp m_picker",
        "ChatPicturePicker.setTracelessQuery() of Classes/chat/screens/SMSDetailView.cpp m_picker",
        "ChatPicturePicker.setTracelessQuery() of Classes/profile/PhotoAlbumViewController.cpp m_picker",
        "ChatPicturePicker.setTracelessQuery() of Classes/settings/MurrexBKGConfigViewController.cpp m_picker",
        // Only the chat keeps a thumbnail beside a picture it sends.
        "TalkWebApiWrapper.setSmallImagePathRule() of Classes/chat/input/ShowPictureViewController.cpp _talkWebApiWrapper",
        "TalkWebApiWrapper.setSmallImagePathRule() of Classes/chat/screens/SMSDetailView.cpp _SMSWebApiWrapper",
        "TalkWebApiWrapper.setSmallImagePathRule() of Classes/profile/FriendShowOneBigPicViewController.cpp _talkWebApiWrapper",
        // The group invitation's list picks friends: a tap marks one, it
        // opens no friend page.
        "FriendsView.onOpenFriend of Classes/cluster/ClusterInviteView.cpp _friendsView",
        // Presented over a call or a video (not pushed), the gift pages
        // close themselves.
        "GiftHostViewPagerController.onHide of Classes/games/gifts/GiftScreens.cpp pages in openGiftPagesOverCall",
        "GiftHostViewPagerController.onHide of Classes/games/gifts/GiftScreens.cpp pages in openGiftPagesInVideo",
        // The sign editor of the profile completion is pushed on its own
        // stack and pops itself; it renames no group and says nothing.
        "ModifyNameCardView.hideEditor of Classes/account/CompleteInfoView2.cpp editor in selectRow",
        "ModifyNameCardView.onClusterRenamed of Classes/account/CompleteInfoView2.cpp editor in selectRow",
        "ModifyNameCardView.renameCluster of Classes/account/CompleteInfoView2.cpp editor in selectRow",
        "ModifyNameCardView.showMessage of Classes/account/CompleteInfoView2.cpp editor in selectRow",
        // The group's rename is presented and dismisses itself.
        "ModifyNameCardView.hideEditor of Classes/cluster/ClusterInfoView.cpp editor in onRename",
        // The name card's editor renames no group.
        "ModifyNameCardView.onClusterRenamed of Classes/profile/ProfileScreens.cpp editor in registerProfileScreens",
        "ModifyNameCardView.renameCluster of Classes/profile/ProfileScreens.cpp editor in registerProfileScreens",
        // The TrueHeart settings' picker refuses an age with its own alert.
        "PickerBind.showMessage of Classes/games/trueheart/TrueHeartController.cpp m_picker",
        // Only the recharge list shows the more and new buttons a product
        // list may name.
        "ProductListRefresh.newButton of Classes/commerce/CustomProductViewController.cpp refresh in viewDidLoad",
        "ProductListRefresh.newButton of Classes/commerce/EnableVIPViewController.cpp refresh in viewDidLoad",
        "ProductListRefresh.newButton of Classes/commerce/VIPGoodsListViewController.cpp refresh in viewDidLoad",
        "ProductListRefresh.showMoreButton of Classes/commerce/CustomProductViewController.cpp refresh in viewDidLoad",
        "ProductListRefresh.showMoreButton of Classes/commerce/EnableVIPViewController.cpp refresh in viewDidLoad",
        "ProductListRefresh.showMoreButton of Classes/commerce/VIPGoodsListViewController.cpp refresh in viewDidLoad",
        // The recharge list over the root shows its next screens; the one
        // over a call makes them to present over the call: each sets one
        // of the two.
        "PurchaseMoreMainViewController::Actions.makeExplain of Classes/commerce/CommerceScreens.cpp actions in makeRechargeMainList",
        "PurchaseMoreMainViewController::Actions.makeFeedback of Classes/commerce/CommerceScreens.cpp actions in makeRechargeMainList",
        "PurchaseMoreMainViewController::Actions.makePaymentWay of Classes/commerce/CommerceScreens.cpp actions in makeRechargeMainList",
        "PurchaseMoreMainViewController::Actions.showExplain of Classes/commerce/CommerceScreens.cpp actions in makeRechargeListOverCall",
        "PurchaseMoreMainViewController::Actions.showPaymentWay of Classes/commerce/CommerceScreens.cpp actions in makeRechargeListOverCall",
        // The scene list's opener is given by setScenesOpener once the
        // pager is made (it needs the pager's own navigation).
        "RankModuleHostPagerController::Actions.showScenes of Classes/discover/DiscoverScreens.cpp actions in pagerActions",
        // The confirmation a driver script opens alone sends nowhere; the
        // picker's own confirmation sends.
        "SendPictureConfirm.setSendCallback() of Classes/chat/input/ChatMediaScreens.cpp screen in registerChatMediaScreens",
    };
    return defaulted;
}

// Optional methods that a host leaves to its default on purpose, by host
// ("Interface::method in Host"), each group with why; a method of an
// interface that no class of the app derives from goes by its name.
const std::vector<std::string>& unoverriddenMethods()
{
    static const std::vector<std::string> unoverridden {
        // The Adventure game leaves the call screen its own buttons, mode line,
        // offers and call events: its panel follows the call by notifications.
        "CallScreenGame::updateModeUI in AdventureCallStage",
        "CallScreenGame::onTrueHeartReply in AdventureCallStage",
        "CallScreenGame::onNatAnswer in AdventureCallStage",
        "CallScreenGame::onCallRefused in AdventureCallStage",
        "CallScreenGame::onVideoAccept in AdventureCallStage",
        "CallScreenGame::showVideoButtonTitle in AdventureCallStage",
        "CallScreenGame::flashVideoButton in AdventureCallStage",
        "CallScreenGame::onAnswerButton in AdventureCallStage",
        "CallScreenGame::onStatus in AdventureCallStage",
        "CallScreenGame::showAddFriendOffer in AdventureCallStage",
        "CallScreenGame::showStartVideoOffer in AdventureCallStage",
        // A tap on the head in a TrueHeart call does what the call screen does.
        "CallScreenGame::onHeadTapped in TrueHeartCallStage",
        // The SMS screen has no group, scene, traceless peer or gift.
        "ChatMediaHost::clusterId in SMSDetailView",
        "ChatMediaHost::peerIsTraceless in SMSDetailView",
        "ChatMediaHost::getSceneIDByUserName in SMSDetailView",
        "ChatMediaHost::storeClusterTalkMsg in SMSDetailView",
        "ChatMediaHost::updateClusterTalkMsgMessage in SMSDetailView",
        "ChatMediaHost::setClusterTalkMsgStatus in SMSDetailView",
        "ChatMediaHost::getClusterTalkMsgByMsgid in SMSDetailView",
        "ChatMediaHost::getClusterTalkMsg in SMSDetailView",
        "ChatMediaHost::onGiftJob in SMSDetailView",
        // The chat media preview talks with one demo peer: no group, scene,
        // traceless peer, gift or SMS; its log shows what failed.
        "ChatMediaHost::clusterId in MediaChatPreview",
        "ChatMediaHost::peerIsTraceless in MediaChatPreview",
        "ChatMediaHost::getSceneIDByUserName in MediaChatPreview",
        "ChatMediaHost::storeClusterTalkMsg in MediaChatPreview",
        "ChatMediaHost::updateClusterTalkMsgMessage in MediaChatPreview",
        "ChatMediaHost::setClusterTalkMsgStatus in MediaChatPreview",
        "ChatMediaHost::getClusterTalkMsgByMsgid in MediaChatPreview",
        "ChatMediaHost::getClusterTalkMsg in MediaChatPreview",
        "ChatMediaHost::sendSMSWithMediaType in MediaChatPreview",
        "ChatMediaHost::sendSMSFailedWithMsgID in MediaChatPreview",
        "ChatMediaHost::showErrorMsg in MediaChatPreview",
        "ChatMediaHost::onGiftJob in MediaChatPreview",
        // The chat sends no SMS; a failed media job shows in its bubble.
        "ChatMediaHost::sendSMSWithMediaType in TalkView",
        "ChatMediaHost::sendSMSFailedWithMsgID in TalkView",
        "ChatMediaHost::showErrorMsg in TalkView",
        // The home screen answers with the default: the list keeps its bar.
        "ContactsViewDelegate::ContactsViewIsShowSupeViewNavigationBar in ContactsHomeView",
        // The invitation answers with the default: the list keeps its bar.
        "FriendsViewDelegate::friendViewIsShowSupeViewNavigationBar in ClusterInviteView",
        // Segments answer with the default: every one may be clicked.
        "CustomSegmentControlDelegate::answersClickButtonTag in ContactsHomeView",
        "CustomSegmentControlDelegate::answersClickButtonTag in MurrexCreateMessageViewController",
        "CustomSegmentControlDelegate::answersCanClick in ContactsHomeView",
        "CustomSegmentControlDelegate::cliclButtonCanClick in ContactsHomeView",
        // Only the chat's input bar has a send key and raises the input flag.
        "EmojiInputBar::setStartInputAndHaveText in SMSDetailEntryView",
        "EmojiInputBar::sendButtonClick in SMSDetailEntryView",
        // The container's talk button needs no highlight of its own.
        "InputBarBase::talkButtonHighlight in MurrexContainView",
        // Text view reports a screen needs not; the default answers let it edit.
        "KVGrowingTextViewDelegate::growingTextViewShouldBeginEditing in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldBeginEditing in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldBeginEditing in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewShouldBeginEditing in TalkView",
        "KVGrowingTextViewDelegate::growingTextViewShouldEndEditing in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldEndEditing in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldEndEditing in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewShouldEndEditing in TalkView",
        "KVGrowingTextViewDelegate::growingTextViewDidBeginEditing in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidBeginEditing in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidBeginEditing in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewDidEndEditing in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidEndEditing in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldChangeTextInRange in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldChangeTextInRange in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewShouldChangeTextInRange in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewShouldChangeTextInRange in TalkView",
        "KVGrowingTextViewDelegate::growingTextViewDidChange in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewWillChangeHeight in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeHeight in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeHeight in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeHeight in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeHeight in TalkView",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeSelection in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeSelection in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeSelection in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewDidChangeSelection in TalkView",
        "KVGrowingTextViewDelegate::growingTextViewShouldReturn in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewLeftSliding in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewLeftSliding in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewLeftSliding in SMSDetailView",
        "KVGrowingTextViewDelegate::growingTextViewRightSliding in InputBarPreview",
        "KVGrowingTextViewDelegate::growingTextViewRightSliding in MediaChatPreview",
        "KVGrowingTextViewDelegate::growingTextViewRightSliding in SMSDetailView",
        // Bubble actions of a friend chat (traceless, gifts, the friend page,
        // a call from a bubble) that the SMS screen and the preview do not have.
        "KXBubbleChatScreen::endEditing in MediaChatPreview",
        "KXBubbleChatScreen::clickWuHenBubble in MediaChatPreview",
        "KXBubbleChatScreen::clickWuHenBubble in SMSDetailView",
        "KXBubbleChatScreen::closeTracelessViewer in MediaChatPreview",
        "KXBubbleChatScreen::closeTracelessViewer in SMSDetailView",
        "KXBubbleChatScreen::onShowFriendInfo in MediaChatPreview",
        "KXBubbleChatScreen::onShowFriendInfo in SMSDetailView",
        "KXBubbleChatScreen::onAvatarLongPress in MediaChatPreview",
        "KXBubbleChatScreen::onAvatarLongPress in SMSDetailView",
        "KXBubbleChatScreen::transferPresentWithGift in MediaChatPreview",
        "KXBubbleChatScreen::transferPresentWithGift in SMSDetailView",
        "KXBubbleChatScreen::giftAnimationIsDoing in MediaChatPreview",
        "KXBubbleChatScreen::giftAnimationIsDoing in SMSDetailView",
        "KXBubbleChatScreen::showGiftAnimation in MediaChatPreview",
        "KXBubbleChatScreen::showGiftAnimation in SMSDetailView",
        "KXBubbleChatScreen::HideKeypad in MediaChatPreview",
        "KXBubbleChatScreen::HideKeypad in SMSDetailView",
        "KXBubbleChatScreen::phoneAction in SMSDetailView",
        "KXBubbleChatScreen::videoAction in SMSDetailView",
        "KXBubbleChatScreen::LetSpeak in MediaChatPreview",
        "KXBubbleChatScreen::LetSpeak in SMSDetailView",
        "KXBubbleChatScreen::inReturnPresent in MediaChatPreview",
        "KXBubbleChatScreen::inReturnPresent in SMSDetailView",
        "KXBubbleChatScreen::reloadTalkViewHtmlBubbleWithMsgID in MediaChatPreview",
        "KXBubbleChatScreen::reloadTalkViewHtmlBubbleWithMsgID in SMSDetailView",
        // The SMS panel has no phone or video button.
        "MultiMediaPanelOwner::phoneButtonClick in SMSDetailEntryView",
        "MultiMediaPanelOwner::videoButtonClick in SMSDetailEntryView",
        // Status reports only tests watch.
        "P2PCallDelegate::onP2PCallStatus in AutoCallViewController",
        // Status reports only tests watch.
        "VoipCallDelegate::onVoipCallStatus in AutoCallViewController",
        // Each picker host takes only the kinds it asks for (a city, a text, a
        // head picture or the profile's upload).
        "PickerBindDelegate::pickerBindUpLoadHeadImgFinish in CompleteInfoView2",
        "PickerBindDelegate::pickerBindUpLoadHeadImgFinish in TrueHeartController",
        "PickerBindDelegate::pickerBindUploadInfoFinish in CompleteInfoView1",
        "PickerBindDelegate::pickerBindUploadInfoFinish in CompleteInfoView2",
        "PickerBindDelegate::pickerBindUploadInfoFinish in TrueHeartController",
        "PickerBindDelegate::pickerBindReturnModifyString in CompleteInfoView1",
        "PickerBindDelegate::pickerBindReturnModifyString in NameCardView",
        "PickerBindDelegate::pickerBindReturnModifyString in TrueHeartController",
        "PickerBindDelegate::pickerBindGetSelectCity in CompleteInfoView1",
        "PickerBindDelegate::pickerBindGetSelectCity in CompleteInfoView2",
        "PickerBindDelegate::pickerBindGetSelectCity in NameCardView",
        "PickerBindDelegate::pickerBindGetSelectCityCancel in CompleteInfoView1",
        "PickerBindDelegate::pickerBindGetSelectCityCancel in CompleteInfoView2",
        "PickerBindDelegate::pickerBindGetSelectCityCancel in NameCardView",
        // The SMS screen downloads nothing through its wrapper.
        "TalkWebApiDelegate::onTalkWebApiDownloadFailed in SMSDetailView",
        "TalkWebApiDelegate::onTalkWebApiDownloadFinished in SMSDetailView",
        "TalkWebApiDelegate::onTalkWebApiProgress in SMSDetailView",
        // The picture viewers upload nothing through their wrappers.
        "TalkWebApiDelegate::onTalkWebApiUploadFailed in FriendShowOneBigPicViewController",
        "TalkWebApiDelegate::onTalkWebApiUploadFailed in ShowPictureViewController",
        "TalkWebApiDelegate::onTalkWebApiUploadFinished in FriendShowOneBigPicViewController",
        "TalkWebApiDelegate::onTalkWebApiUploadFinished in ShowPictureViewController",
        // Touch reports of a picture that these hosts need not.
        "TouchedImageViewDelegate::onTouchedImageViewBegin in CallButtonsView",
        "TouchedImageViewDelegate::onTouchedImageViewBegin in ClusterListView",
        "TouchedImageViewDelegate::onTouchedImageViewBegin in ModifyNameCardView",
        "TouchedImageViewDelegate::onTouchedImageViewBegin in VideoView",
        "TouchedImageViewDelegate::onTouchedImageViewLongPressed in CallButtonsView",
        "TouchedImageViewDelegate::onTouchedImageViewLongPressed in ModifyNameCardView",
        "TouchedImageViewDelegate::onTouchedImageViewLongPressed in VideoBottomBar",
        "TouchedImageViewDelegate::onTouchedImageViewLongPressed in VideoView",
        // The countdown list keeps no shown time of its own.
        "TraceLessObjectDelegate::TraceLessObjectUpdateShowTime in TracelessMessages",
        // A delegate's "answers" questions, answered with the default.
        "TureHeatTipViewDelegate::answersClick in TrueHeartCallStage",
        "TureHeatTipViewDelegate::answersHandsFree in TrueHeartCallStage",
        "TureHeatTipViewDelegate::answersMic in TrueHeartCallStage",
        // A failed banner changes nothing.
        "CustomBannerDelegate::CustomBannerLoadWebViewFailWithError in BannerEvents",
        // No class of the app takes the role of these delegates.
        "PresentViewDelegate::presentView",
        "CustomAlertViewdelegate::CustomAlertViewCancelButtonClick",
        "WebRequestConnectionDelegate::connectionDidFailWithError",
        "WebRequestConnectionDelegate::connectionFinishReceiveData",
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
