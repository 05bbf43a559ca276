// The free-SMS conversation screen: one phone number, or several joined by
// "," (a group send: one conversation, one stored message and one request
// per send). It pages the stored messages 15 at a time in day sections,
// shows incoming SMS of its number, sends typed text through the service's
// SMS form post on the web queue and follows each message to sent (3) or
// failed (5) with the failure's text, deletes and resends from the bubble
// menu, keeps the SMS signature and offers the call and profile sheet.
// Pictures and voice messages go through the media side: uploaded first,
// then sent as an SMS carrying their location. One instance lives for the
// run (the root's "_SMSDeltailView" slot).
#pragma once

#include "Classes/chat/input/ChatMediaMessages.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/input/ChatPicturePicker.h"
#include "Classes/chat/input/SMSDetailEntryView.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/screens/SMSSending.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "Classes/widgets/MurrexRefreshTableHeaderView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

struct RootHooks;

class SMSDetailView : public platform::ui::ViewController,
                      public platform::ui::TableViewDataSource,
                      public platform::ui::TableViewDelegate,
                      public SMSDetailEntryViewHost,
                      public TalkWebApiDelegate,
                      public KXBubbleChatScreen,
                      public ChatMediaHost,
                      public MurrexRefreshTableHeaderDelegate {
public:
    explicit SMSDetailView(ScreenContext& context);
    ~SMSDetailView() override;

    // The run's screen, when it exists.
    static SMSDetailView* shared();
    // The root's view of this screen and the bubbles' reach to it.
    static void installHooks(RootHooks& root);

    void loadView() override;
    void viewDidLoad() override;

    void InitUI();
    void SetPeerInfo(const std::string& peer);
    bool IsOnFront() const { return _bOnFront; }
    const std::string& GetPeerName() const { return _peerName; }
    const std::string& showName() const { return _showName; }
    bool isGroupMode() const { return _isGroupMode; }
    void onGoBack();

    // Sending.
    void onSendMessage();
    void sendMsg(const std::string& body, int64_t kind);
    void sendSMSSuccessWithMsgID(uint64_t msgId);
    void sendSMSFailedWithMsgID(uint64_t msgId, const std::string& errorMsg) override;
    void showErrorMsg(const std::string& message) override;
    void changeSMSSignWithNewString(const std::string& sign);
    void onClientMsg(const TalkMsg& msg);
    void onNameClick();
    void showMoreSheet();
    // One page of earlier messages ("ThreadMore").
    void ThreadMore();
    bool reloading() const { return _reloading; }

    // What is on screen, for tests and scripts.
    const std::vector<KXBubbleData::Ref>& bubbles() const { return _chatArray; }
    const std::vector<std::vector<KXBubbleData::Ref>>& sections() const { return _bubbleSection; }
    int32_t pagesLeft() const { return _clickSumCount; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    SMSDetailEntryView* entryView() const { return _entryView.get(); }
    platform::ui::Label* titleLabel() const { return _titleMain.get(); }
    platform::ui::Label* subtitleLabel() const { return _titleSub.get(); }
    bool hasMoreButton() const { return _hasMoreButton; }
    // Runs when a send's outcome has been handled (tests wait on it).
    std::function<void(uint64_t msgId, int64_t status)> onOutcome;

    // Table.
    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(_bubbleSection.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override { table.deselectRow(indexPath, true); }
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;

    // Pull-down header.
    void murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&) override;
    bool murrexRefreshTableHeaderDataSourceIsLoading(MurrexRefreshTableHeaderView&) override { return _reloading; }

    // Input bar.
    void emojiButtonAction(platform::ui::Control*) override;
    void multiMediaBtnClick(platform::ui::Control*) override;
    void AddButtonAction() override;
    void removeEmojiViewFromSelfView(bool animated) override;
    void removeMultiMediaViewFromSelfView(bool animated) override;
    // The SMS bar's gift slot never holds a panel: the bar only settles
    // over it, and there is nothing to take away.
    void removePresentViewFromSelfView(bool) override { }
    void addPresentViewToSelfView(bool scrollToEnd);
    void pickPictureAction() override;
    void takePictureAction() override;
    void presentAction() override;
    void addAudioRecoreAnimateView() override;
    void startRecordAudio() override { m_media->startRecordAudio(); }
    void stopRecordAudio() override { m_media->stopRecordAudio(); }
    void removeAudioRecoreAnimateView() override;
    void stopRecorderWithoutSending() override { m_media->stopRecorderWithoutSending(); }
    void sendMyInputStatus(bool) override { }
    std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView&) override;
    void growingTextViewWillChangeHeight(KVGrowingTextView&, float height) override;
    void growingTextViewDidChange(KVGrowingTextView& textView) override;
    void growingTextViewDidEndEditing(KVGrowingTextView&) override;

    // Web-API wrapper reports.
    void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& fileURL) override;
    void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID) override;

    // Bubble rows.
    bool isTalkView() const override { return false; }
    void setTableScrollEnabled(bool enabled) override;
    void endEditing() override;
    void deleteCellBySection(uint64_t section, uint64_t row, uint64_t msgID) override;
    void transferMessageBySection(uint64_t section, uint64_t row, uint64_t msgID, const std::string& message, bool shouldSendMsg) override;
    void transferAudioMessage(const std::string& body) override { m_media->transferAudioMessage(body); }
    void transferPictureMessage(const std::string& body) override { m_media->transferPictureMessage(body); }
    void scanTalkPictures(uint64_t msgID) override;
    void playAudioWithFilePath(const std::string& body, uint64_t msgId) override { m_media->playAudioWithFilePath(body, msgId); }
    uint64_t playerMsgID() const override { return m_media->player().msgID(); }
    bool playerIsPlaying() const override { return m_media->player().mPlaying(); }
    void stopPlayer() override { m_media->stopAudioPlay(); }
    void deleteAudioByMessage(const std::string& body, bool ownMessage) override { ChatPictureFiles::deleteAudioByMessage(body, ownMessage); }
    void deletePictureByMessage(const std::string& body, bool ownMessage) override { ChatPictureFiles::deletePictureByMessage(body, ownMessage); }
    platform::ui::TableViewCell* GetTableViewCellByMsgID(uint64_t msgID) override;

    // Pictures and voice messages.
    ChatMediaMessages& media() { return *m_media; }
    ChatPicturePicker& picturePicker() { return *m_picker; }

    // ChatMediaHost.
    std::string ownAccount() const override { return account(); }
    int32_t chatMode() const override { return 1; }
    std::string peerName() const override { return _peerName; }
    bool getNetStatus() const override;
    uint64_t getMsgID() override;
    void insertTalkMsg(const TalkMsg& msg) override;
    void replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record) override;
    void setMsgFailedStatusByMsgID(uint64_t msgId) override { setStatus(msgId, ChatMessageStatusFailed); }
    void setAnimationAndPercent(uint64_t msgId, int32_t percent) override;
    void stopAnimation(uint64_t msgId) override;
    bool hasVisibleCell(uint64_t msgId) const override;
    // Every message here is the user's own: a download changes nothing,
    // none turns played, and none follows another in playing.
    void markResourceDownloadFailed(uint64_t) override { }
    void reloadTableAfterDownload() override { }
    void setBubbleStatus(uint64_t, int64_t) override { }
    std::vector<TalkMsg>* loadedMessages() override { return nullptr; }
    // The screen's media go out as SMS (sendSMSWithMediaType), never by IM.
    void SendTalkMsg(const std::string&, int64_t, const std::string&, uint64_t, int64_t, int32_t, int32_t, int32_t) override { }
    void startAudioPlayAnimation(uint64_t msgId, bool peer) override;
    void stopAudioPlayAnimation(uint64_t msgId) override;
    void setRecordTimeLength(int32_t seconds) override;
    void updateRecordTimer() override;
    void showMessage(const std::string& text) override;
    void StoreTalkMsgMessage(const TalkMsg& msg) override;
    void sendSMSWithMediaType(int32_t mediaType, const std::string& location, const std::string& number, uint64_t msgId) override;

private:
    // Posted when a conversation's last message changed, for the list.
    static constexpr const char* kConversationsChanged = "fjkek5746nnmmm";

    void insertTalkMsg(const TalkMsg& msg, bool append, int32_t side);
    KXBubbleData::Ref bubbleDataWithTalkMsg(const TalkMsg& msg, int32_t side);
    void reloadData();
    void reloadMoreData(size_t added);
    void scrollToBottom();
    void setStatus(uint64_t msgId, int64_t status);
    void checkBubbleIsLastBubble(size_t section, size_t index);
    void refreshSignText();
    void showPanel(platform::ui::View* panel);
    void hidePanel(platform::ui::View* panel, bool animated);
    void placeBar(double bottom);
    void layoutTable();
    void routeOutcome(int32_t fileID, bool finished);
    // Posts one SMS request (text, or a media kind with its location).
    void postSMS(int64_t kind, const std::string& body, const std::string& number, uint64_t msgId);
    KXBubbleTableViewCell* bubbleCell(uint64_t msgId) const;
    std::string account() const;

    ScreenContext& m_context;
    std::string _peerName;
    std::string _showName;
    bool _isGroupMode { false };
    bool _bOnFront { false };
    std::vector<TalkMsg> _msgList;
    int64_t _msgCount { 0 };
    int32_t _clickMoreCount { 0 };
    int32_t _clickSumCount { 0 };
    std::vector<KXBubbleData::Ref> _chatArray;
    std::vector<std::vector<KXBubbleData::Ref>> _bubbleSection;
    bool _reloading { false };
    bool _emojiButtonClick { false };
    bool _hasMoreButton { false };
    double m_barBottom { 0 };

    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::Label> _titleMain;
    platform::ui::Ref<platform::ui::Label> _titleSub;
    platform::ui::Ref<platform::ui::Button> _nameClick;
    platform::ui::Ref<SMSDetailEntryView> _entryView;
    platform::ui::Ref<MurrexRefreshTableHeaderView> _refreshHeaderView;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    std::shared_ptr<TalkWebApiWrapper> _SMSWebApiWrapper;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_scrollTimer;
    platform::ScopedTimer m_pageTimer;
    std::unique_ptr<ChatMediaMessages> m_media;
    std::unique_ptr<ChatPicturePicker> m_picker;
};

}
