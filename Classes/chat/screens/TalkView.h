// The one chat screen of the run: every one-to-one chat (friend, stranger,
// service account) and every group chat is shown by re-initialising this
// instance. It loads all records of the chat at opening, shows the newest
// 15 as bubbles in day sections and 15 earlier ones per pull-down; sends
// texts and follows their status (1 sending or 5 failed, 2 accepted by the
// service, 4 read); shows received messages and the peer's typing; hosts
// the input bar with the keyboard, emoji and "+" panels; sends, shows and
// plays pictures and voice messages through its ChatMediaMessages; and
// offers the more sheet with the moderation requests.
//
// The root stores every received message and every status first; the
// screen only shows them. The screen registers itself as the live chat
// screen that other screens and the bubble cells reach.
#pragma once

#include "Classes/chat/input/ChatMediaMessages.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/input/MurrexContainView.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/TraceLessView.h"
#include "Classes/chat/messages/WuhenModeChangeView.h"
#include "Classes/chat/screens/EntryAnimation.h"
#include "Classes/chat/screens/TalkQuickSwitchPanel.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/chat/screens/TalkViewRules.h"
#include "Classes/common/FriendInfo.h"
#include "Classes/common/FriendPic.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/widgets/MurrexRefreshTableHeaderView.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "Classes/chat/input/ChatPicturePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace murrex {

struct ScreenContext;
class ScreenRouter;
class IMProtocol;
class DB;

// 0 no chat opened yet, 1 one-to-one, 2 group.
enum ChatScreenMode : int32_t { ChatScreenModeNone = 0, ChatScreenModeSingle = 1, ChatScreenModeCluster = 2 };

class TalkView final : public platform::ui::ViewController,
                       public KXBubbleChatScreen,
                       public MurrexContainViewHost,
                       public ChatMediaHost,
                       public platform::ui::TableViewDataSource,
                       public platform::ui::TableViewDelegate,
                       public MurrexRefreshTableHeaderDelegate,
                       public platform::ui::ActionSheetDelegate,
                       public WuhenModeChangeViewDelegate,
                       public TraceLessViewDelegate {
public:
    explicit TalkView(ScreenContext& context);
    ~TalkView() override;

    // The live chat screen, or null.
    static TalkView* shared();

    void loadView() override;
    void viewDidLoad() override;

    // ---- queries
    int32_t GetTalkMode() const { return _talkMode; }
    const FriendInfo* GetBuddyInfo() const { return _talkMode == ChatScreenModeSingle ? &_buddyInfo : nullptr; }
    const TalkGroup* GetClusterInfo() const { return _talkMode == ChatScreenModeCluster ? &_clusterInfo : nullptr; }
    bool IsOnFront() const;
    bool onFrontFlag() const { return _bOnFront; }
    void setOnFront(bool on) { _bOnFront = on; }
    bool isShowing(const std::string& peer) const { return _talkMode == ChatScreenModeSingle && fixedText(_buddyInfo.username) == peer; }

    // ---- opening
    void InitUIByFriendInfo(const FriendInfo& info);
    void SetBuddyInfo(const FriendInfo& info);
    void InitUIByClusterInfo(const TalkGroup& group);
    void SetClusterInfo(const TalkGroup& group);
    // The background again: the peer's scene and own picture, or the
    // group's own picture, else the default.
    void refreshTalkViewBKGImageView();
    void refreshTalkMsg();
    void InitView();
    void onGoBack();

    // ---- bubbles and pages
    void insertTalkMsg(const TalkMsg& msg, bool append);
    // A received record that belongs before record `at` of the list.
    void insertEarlierTalkMsg(const TalkMsg& msg, size_t at);
    KXBubbleData::Ref bubbleDataWithTalkMsg(const TalkMsg& msg) const;
    void reloadData();
    void reloadMoreData();
    void ThreadMore();
    // Whether a record is shown: this device's own gift copy whose gift no
    // longer reads is not, and leaves the store as its page is read.
    bool isValidMessage(const TalkMsg& m) const;
    void removeAllInviladeMessages(const std::vector<TalkMsg>& invalid);
    TalkPager::Shows pageFilter() const;
    const std::vector<KXBubbleData::Ref>& chatArray() const { return _chatArray; }
    const std::vector<std::vector<KXBubbleData::Ref>>& bubbleSection() const { return _bubbleSection; }
    const std::vector<TalkMsg>& msgList() const { return _msgList; }
    const TalkPager& pager() const { return m_pager; }
    bool reloading() const { return _reloading; }

    // ---- sending and status
    void sendButtobAction(platform::ui::Control* sender) override;
    void sendMsg(const std::string& text, bool notice);
    static void sendMessageFromOtherController(const std::string& text);
    void onReceiveAckOffline(const std::string& msgId, const std::string& serverTime);
    void setMsgRead(uint64_t msgId);
    void setMsgFailedStatusByMsgID(uint64_t msgId) override;
    void onSendTimer();
    uint64_t lastMsgId() const { return _lastMsgId; }
    KXBubbleData* bubbleById(uint64_t msgId) const;

    // ---- incoming and typing
    void onClientMsg(const TalkMsg& msg);
    void onPeerInput(const std::string& peer, const std::string& input, const std::string& media);
    void sendMyInputStatus(int64_t kind, bool start);
    void startMonitorTimer();
    void stopMonitorTimer();
    void onMonitorTimer();
    void onMyInput(const std::string& what);
    void onClusterUpdate(uint32_t clusterId);
    void refreshTalkTitleName(const std::string& userName);
    // The roster or a profile brought a name for USERNAME.
    void titleNameCame(const std::string& userName);

    // ---- received-message checks
    void checkAcceptTalkMsgMessage(const std::string& text, const std::string& sender, int32_t sceneId);
    void showSystemWarnMessageByMessage(const std::string& text);
    void showSystemTipMessageWithType(int32_t type);
    static std::optional<Gift> generateGiftFromMessage(const std::string& text);
    // The viewer's list and start index for a picture message.
    std::pair<std::vector<FriendPic>, size_t> talkPictures(uint64_t msgId) const;
    void refreshTalkViewBubbleHaedImage();

    // ---- traceless mode
    // Asks whether the peer's client supports traceless messages; then(true
    // or false) once the answer is in the support table.
    void threadToRequestSupportWuhen(const std::string& userName, std::function<void(bool)> then = {});
    void murrexContainViewLeftSliding();
    void murrexContainViewRightSliding();
    void checkBuddyIsSouportWuhen(int direction);
    void showNormalModeAimation(int direction);
    void showWuhenModeAimation(int direction);
    void showWuhenTipsMessage(const std::string& text);
    void showModeSelectView();
    void WuhenSelectViewNormalModeClick(WuhenModeChangeView&) override;
    void WuhenSelectViewWuhenModeClick(WuhenModeChangeView&) override;
    void WuhenSelectViewTouched(WuhenModeChangeView&) override;
    void wuhenMessageHasRead(uint64_t msgId);
    // A long press on a received traceless bubble opens the viewer (once
    // its picture or voice file is here); letting go closes it.
    void clickWuHenBubble(KXBubbleData& bubble) override;
    void closeTracelessViewer() override;
    void flipsideViewDidFinish(TraceLessView& viewer, KXBubbleData& bubble) override;
    TraceLessView* tracelessViewer() const { return m_tracelessView.get(); }
    // A traceless message was destroyed (read to its end, here or after a
    // restart): its bubble shows it read.
    void tracelessMessageDestroyed(const std::string& sender, uint64_t msgId);
    void showPendingGift(const std::string& peer);
    void onClusterMemberHead(const std::string& userName);
    void replaceBubbleWithBubble(const KXBubbleData::Ref& bubble, uint64_t msgId);
    void growingTextViewLeftSliding(KVGrowingTextView&) override { murrexContainViewLeftSliding(); }
    void growingTextViewRightSliding(KVGrowingTextView&) override { murrexContainViewRightSliding(); }
    WuhenModeChangeView* _wuhenModeChangeView() const { return m_modeChangeView.get(); }

    // ---- the conversation switcher
    void updateTalkQuickSwitchPanel();
    TalkQuickSwitchPanel* _quickSwitchPanel() const { return m_quickSwitchPanel.get(); }

    // ---- scenes and backgrounds
    static void setSceneID(int32_t id);
    static int32_t getSceneID();
    static void setInNewFriendView(bool on);
    static bool isInNewFriendView();
    // The scene to put into a message for a peer (none: the browsed scene
    // while the new-friends list is open).
    static int32_t getSceneIDByUserName(const std::optional<std::string>& userName, DB* store);
    static void setSceneID_forUserName(int32_t id, const std::string& userName);
    static std::optional<std::string> getSceneIDByPerFriendUserName(const std::string& userName);
    int32_t initSceneIDWithUserName(const std::string& userName);
    static platform::ui::Image getImageByNormalScene();
    platform::ui::Image getSceneImageSceneID(int32_t sceneId, bool serviceAccount);
    void setBKGImageView(int32_t sceneId);
    void threadSceneXmAndTipslAndTalkBg(const std::string& sceneIdText);
    void showSceneStartTipMessageWithFriendInfo(const FriendInfo& info, int32_t sceneId);
    void showSceneStartTip(int32_t sceneId);
    int32_t sceneId() const { return m_sceneId; }

    // ---- layout and panels
    void keyboardWasShown(double keyboardHeight, double duration);
    void keyboardWasHidden(double duration);
    void emojiButtonAction(platform::ui::Control* sender) override;
    void multiMediaBtnClick(platform::ui::Control* sender) override;
    void addEmojiViewToSelfView(bool flag);
    void addMultiMediaViewToSelfView(bool flag);
    void removeEmojiViewFromSelfView(bool scroll) override;
    void removeMultiMediaViewFromSelfView(bool scroll) override;
    void removePresentViewFromSelfView(bool) override { }
    bool emojiButtonClickFlag() const { return _emojiButtonClick; }
    // What lies under the input bar: "", "keyboard", "emoji", "media".
    std::string panelUnderBar() const;

    // ---- action sheet and moderation
    void showSceneOptions();
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    void chooseSheetItem(const std::string& title);
    platform::ui::ActionSheet* visibleSheet() const { return m_sheet.get(); }

    // ---- parts
    MurrexContainView* _containView() const { return m_containView.get(); }
    platform::ui::TableView* _tableView() const { return m_tableView.get(); }
    EntryAnimation* _entryAnimation() const { return m_entryAnimation.get(); }
    NavigationBar2* _navBar() const { return m_navBar.get(); }
    platform::ui::ImageView* _talkViewBKGImageView() const { return m_background.get(); }

    // ---- KXBubbleChatScreen
    bool isTalkView() const override { return true; }
    void setTableScrollEnabled(bool enabled) override;
    void endEditing() override;
    void deleteCellBySection(uint64_t section, uint64_t row, uint64_t msgID) override;
    void transferMessageBySection(uint64_t section, uint64_t row, uint64_t msgID, const std::string& message, bool shouldSendMsg) override;
    void transferAudioMessage(const std::string& body) override { m_media->transferAudioMessage(body); }
    void transferPictureMessage(const std::string& body) override { m_media->transferPictureMessage(body); }
    void scanTalkPictures(uint64_t msgId) override;
    void playAudioWithFilePath(const std::string& body, uint64_t msgId) override { m_media->playAudioWithFilePath(body, msgId); }
    uint64_t playerMsgID() const override { return m_media->player().msgID(); }
    bool playerIsPlaying() const override { return m_media->player().mPlaying(); }
    void stopPlayer() override { m_media->stopAudioPlay(); }
    void deleteAudioByMessage(const std::string& body, bool ownMessage) override { ChatPictureFiles::deleteAudioByMessage(body, ownMessage); }
    void deletePictureByMessage(const std::string& body, bool ownMessage) override { ChatPictureFiles::deletePictureByMessage(body, ownMessage); }
    platform::ui::TableViewCell* GetTableViewCellByMsgID(uint64_t msgID) override;
    void onShowFriendInfo(const std::string& userName) override;
    void onAvatarLongPress(const std::string& nickName) override;
    void HideKeypad() override { endEditing(); }
    void phoneAction() override;
    void LetSpeak() override { phoneAction(); }
    void videoAction() override;
    void inReturnPresent() override { presentAction(); }
    // An HTML bubble's page has its height: that bubble's content takes the
    // size and every row is measured again.
    void reloadTalkViewHtmlBubbleWithMsgID(uint64_t msgID, platform::ui::Size newSize) override;
    void transferPresentWithGift(const Gift& gift) override;
    bool giftAnimationIsDoing() const override;
    void showGiftAnimation(const Gift& gift, int direction) override;

    // ---- MurrexContainViewHost
    void quickReplyButtonAction(platform::ui::Control*) override;
    void pickPictureAction() override;
    void takePictureAction() override;
    // The gift pages for the chat peer.
    void presentAction() override;
    void setStartInputAndHaveText(bool on) override { m_typing.setStartPending(on); }
    void addAudioRecoreAnimateView() override;
    void startRecordAudio() override { m_media->startRecordAudio(); }
    void stopRecordAudio() override { m_media->stopRecordAudio(); }
    void removeAudioRecoreAnimateView() override;
    void stopRecorderWithoutSending() override { m_media->stopRecorderWithoutSending(); }
    void sendMyInputStatus(bool recording) override { sendMyInputStatus(3, recording); }
    std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView&) override;
    void growingTextViewWillChangeHeight(KVGrowingTextView& textView, float height) override;
    void growingTextViewDidChange(KVGrowingTextView& textView) override;
    void growingTextViewDidBeginEditing(KVGrowingTextView&) override;
    void growingTextViewDidEndEditing(KVGrowingTextView&) override;

    // ---- pictures and voice messages
    ChatMediaMessages& media() { return *m_media; }
    // Restarts the download of every visible bubble whose download failed
    // (on scrolling, and when the app comes back to the foreground).
    void reloadDownloadFailedResource();
    void talkViewEnterForeGround() { reloadDownloadFailedResource(); }
    ChatPicturePicker& picturePicker() { return *m_picker; }

    // ---- ChatMediaHost
    std::string ownAccount() const override;
    int32_t chatMode() const override { return _talkMode; }
    std::string peerName() const override { return fixedString(_buddyInfo.username); }
    uint32_t clusterId() const override { return _clusterInfo.clusterId; }
    bool peerIsTraceless() const override { return _talkMode == ChatScreenModeSingle && _buddyInfo.destroy; }
    int32_t getSceneIDByUserName(const std::string& userName) override;
    bool getNetStatus() const override { return netUp(); }
    uint64_t getMsgID() override { return nextMsgId(); }
    void insertTalkMsg(const TalkMsg& msg) override;
    void replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record) override;
    void setAnimationAndPercent(uint64_t msgId, int32_t percent) override;
    void stopAnimation(uint64_t msgId) override;
    bool hasVisibleCell(uint64_t msgId) const override;
    void markResourceDownloadFailed(uint64_t msgId) override;
    void reloadTableAfterDownload() override;
    void setBubbleStatus(uint64_t msgId, int64_t status) override;
    void startAudioPlayAnimation(uint64_t msgId, bool peer) override;
    void stopAudioPlayAnimation(uint64_t msgId) override;
    std::vector<TalkMsg>* loadedMessages() override { return &_msgList; }
    void setRecordTimeLength(int32_t seconds) override;
    void updateRecordTimer() override;
    void showMessage(const std::string& text) override;
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds) override;
    void StoreTalkMsgMessage(const TalkMsg& msg) override;
    void storeClusterTalkMsg(const TalkMsg& msg) override;
    void updateClusterTalkMsgMessage(const std::string& body, uint32_t clusterId, uint64_t msgId) override;
    void setClusterTalkMsgStatus(uint32_t clusterId, const std::string& sender, uint64_t msgId, int32_t status) override;
    std::optional<TalkMsg> getClusterTalkMsgByMsgid(uint64_t msgId) override;
    void onGiftJob(const TalkWebApiJob& job, const char* what, const std::string& value) override;
    std::vector<TalkMsg> getClusterTalkMsg(uint32_t clusterId) override;

    // ---- table
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;
    void murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&) override;
    bool murrexRefreshTableHeaderDataSourceIsLoading(MurrexRefreshTableHeaderView&) override { return _reloading; }

    // What goes to the IM client; the constructor points them at the
    // context's client (tests record instead).
    std::function<void(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds)>
        imSendTalkMsg;
    std::function<void(const std::string& to, const std::string& command)> imSendClientTransfer;

    // One entry of the message time log ("messageTime.txt" in Documents).
    static std::string printServerTimeEntry(const KXBubbleData& bubble, int64_t tick, int64_t now);

private:
    static constexpr double kTop = 64; // the table's top: below the 64-point bar
    // The table's cell kinds: day headers, bubbles, and tips and gifts.
    static constexpr const char* kHeaderCell = "tblBubbleHeaderCell";
    static constexpr const char* kBubbleCell = "tblBubbleCell";
    static constexpr const char* kGiftCell = "tblGiftCell";

    void observe();
    void slideBanners(bool toTraceless, int direction, std::function<void()> done);
    void setTracelessFlag(bool on);
    void hideModeSelectView();
    void placeTitle();
    void showMore(bool on);
    bool markReadOnOpen(TalkMsg& record);
    bool giftStillToFetch(const TalkMsg& record) const;
    void sendReceipts(const std::vector<size_t>& due);
    void scrollToBottom();
    void keepFirstBubbleClearOf(double bottom);
    void clearAll();
    void loadFirstPage(bool receipts);
    void printServerTime(const KXBubbleData& bubble, int64_t tick);
    uint64_t nextMsgId();
    bool netUp() const;
    void requestInBackground(const std::string& title);
    // The roster's word on the peer now (friend or stranger, and the block
    // status) into the chat's copy of the peer's record.
    void followRosterOnPeer();
    void sceneOptionSheet(std::vector<std::string> items);
    std::optional<platform::ui::IndexPath> indexPathOfBubble(uint64_t msgId) const;
    std::optional<platform::ui::IndexPath> indexPathOfBubble(const KXBubbleData* bubble) const;
    void redrawStatus(uint64_t msgId, int64_t status, int64_t tick);
    // The server's reports (accepted, read, failed) concern own messages
    // only: a peer's message may carry the same id, its numbering being
    // its own.
    KXBubbleData* ownBubbleById(uint64_t msgId) const;
    bool isOwnRecord(const TalkMsg& record, uint64_t msgId) const;
    // The record a bubble shows: its id and its sender.
    static bool isRecordOf(const TalkMsg& record, const KXBubbleData& bubble);
    void redrawOwnStatus(uint64_t msgId, int64_t status, int64_t tick);
    void checkBubbleIsLastBubbleBySection(int32_t section, int32_t row, const KXBubbleData& bubble);
    double viewHeight();
    double barHeight() const;

    ScreenContext& m_context;
    int32_t _talkMode { ChatScreenModeNone };
    FriendInfo _buddyInfo {};
    TalkGroup _clusterInfo;
    bool _bOnFront { false };
    std::vector<KXBubbleData::Ref> _chatArray;
    std::vector<std::vector<KXBubbleData::Ref>> _bubbleSection;
    // The records of the pages shown so far and of what came since, oldest
    // first; the pager reads earlier pages from m_source as the user pulls.
    std::vector<TalkMsg> _msgList;
    TalkPager m_pager;
    std::unique_ptr<TalkPager::Source> m_source;
    uint64_t _lastMsgId { 0 };
    bool _bIsMiShu { false };
    int32_t m_sceneId { 0 };
    bool _reloading { false };
    bool _emojiButtonClick { false };
    bool m_keyboardUp { false };
    TypingAnnouncer m_typing;
    platform::ScopedTimer _monitorTimer;
    platform::ScopedTimer m_sendTimer; // the newest message's; ends with the screen
    platform::ObserverScope m_observers;

    platform::ui::Ref<platform::ui::TableView> m_tableView;
    platform::ui::Ref<NavigationBar2> m_navBar;
    platform::ui::Ref<MurrexContainView> m_containView;
    platform::ui::Ref<MurrexRefreshTableHeaderView> m_refreshHeaderView;
    platform::ui::Ref<EntryAnimation> m_entryAnimation;
    platform::ui::Ref<platform::ui::ImageView> m_background;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ui::Ref<TalkQuickSwitchPanel> m_quickSwitchPanel;
    platform::ui::Ref<WuhenModeChangeView> m_modeChangeView;
    platform::ui::Ref<TraceLessView> m_tracelessView;
    std::unique_ptr<ChatPicturePicker> m_picker;
    std::unique_ptr<ChatMediaMessages> m_media;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
