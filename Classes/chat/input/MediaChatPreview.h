// A chat with one peer that hosts the picture and voice messages the way
// the chat screen does, so tests and driver scripts walk their roads before
// a chat screen exists: the stored messages as bubbles, the chat input bar
// with hold-to-talk, the "+" panel's picture button opening the album and
// the send-picture confirmation, a tap on a voice bubble playing it and a
// tap on a picture opening the viewer. It stands in for the chat screen's
// hosting; the chat screen implements ChatMediaHost the same way.
#pragma once

#include "Classes/chat/input/ChatMediaMessages.h"
#include "Classes/chat/input/MurrexContainView.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/KXBubbleData.h"

#include "Classes/shell/ScreenContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "Classes/chat/input/ChatPicturePicker.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex {

// Joins the parts of a media chat in one object, each base class being the door for one of them.
// The input bar reports taps and hold-to-talk through MurrexContainViewHost, and bubbles ask for
// resend, playback and deletion through KXBubbleChatScreen. Recording, playback and media sending
// are handed on to m_media, which reports back through ChatMediaHost to change records and cells.
// The table roles are private because only the table made in loadView() uses them. The empty
// overrides are actions this screen does not offer.
class MediaChatPreview : public platform::ui::ViewController,
                         public ChatMediaHost,
                         public KXBubbleChatScreen,
                         public MurrexContainViewHost,
                         private platform::ui::TableViewDataSource,
                         private platform::ui::TableViewDelegate {
public:
    // The context is kept by reference and has to outlive the screen. Its router may be null.
    MediaChatPreview(ScreenContext& context, std::string peer);
    ~MediaChatPreview() override;

    void loadView() override;
    ChatMediaMessages& media() { return *m_media; }
    // Refers to the live list, so its contents change with each reload, insert or delete; copy it
    // to compare before and after.
    const std::vector<TalkMsg>& records() const { return m_records; }
    void reloadRecords();

    // ChatMediaHost.
    std::string ownAccount() const override;
    int32_t chatMode() const override { return 1; }
    std::string peerName() const override { return m_peer; }
    bool getNetStatus() const override;
    uint64_t getMsgID() override;
    void insertTalkMsg(const TalkMsg&) override;
    void replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record) override;
    void setMsgFailedStatusByMsgID(uint64_t msgId) override;
    void setAnimationAndPercent(uint64_t msgId, int32_t percent) override;
    void stopAnimation(uint64_t msgId) override;
    // Every record of the preview has its row.
    bool hasVisibleCell(uint64_t) const override { return true; }
    void markResourceDownloadFailed(uint64_t msgId) override;
    // Reads the store again instead of only redrawing, so bubbleFor() runs anew and can load the
    // file that has just arrived.
    void reloadTableAfterDownload() override { reloadRecords(); }
    void setBubbleStatus(uint64_t msgId, int64_t status) override;
    void startAudioPlayAnimation(uint64_t msgId, bool peer) override;
    void stopAudioPlayAnimation(uint64_t msgId) override;
    // Gives direct write access to the list. Changes made through the pointer leave the bubbles as
    // they were until rebuild() runs, and adding or removing entries would break the match between
    // rows and records. A reload replaces the entries, so don't keep pointers to them.
    std::vector<TalkMsg>* loadedMessages() override { return &m_records; }
    void setRecordTimeLength(int32_t seconds) override;
    void updateRecordTimer() override;
    void showMessage(const std::string& text) override;
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds) override;

    // KXBubbleChatScreen.
    bool isTalkView() const override { return true; }
    void setTableScrollEnabled(bool enabled) override;
    void deleteCellBySection(uint64_t, uint64_t, uint64_t msgID) override;
    void transferMessageBySection(uint64_t, uint64_t, uint64_t msgID, const std::string& message, bool shouldSendMsg) override;
    void transferAudioMessage(const std::string& body) override { m_media->transferAudioMessage(body); }
    void transferPictureMessage(const std::string& body) override { m_media->transferPictureMessage(body); }
    void scanTalkPictures(uint64_t msgID) override;
    void playAudioWithFilePath(const std::string& body, uint64_t msgID) override { m_media->playAudioWithFilePath(body, msgID); }
    uint64_t playerMsgID() const override { return m_media->player().msgID(); }
    bool playerIsPlaying() const override { return m_media->player().mPlaying(); }
    // Stops through m_media rather than on the player itself, so the sender takes part in the
    // stop.
    void stopPlayer() override { m_media->stopAudioPlay(); }
    // Its deleteCellBySection deletes the record's files itself.
    void deleteAudioByMessage(const std::string&, bool) override { }
    void deletePictureByMessage(const std::string&, bool) override { }
    platform::ui::TableViewCell* GetTableViewCellByMsgID(uint64_t msgID) override;

    // MurrexContainViewHost.
    void emojiButtonAction(platform::ui::Control*) override { }
    void multiMediaBtnClick(platform::ui::Control*) override;
    void removeEmojiViewFromSelfView(bool) override { }
    void removeMultiMediaViewFromSelfView(bool) override;
    void removePresentViewFromSelfView(bool) override { }
    void quickReplyButtonAction(platform::ui::Control*) override { }
    // Text typed into the bar is not sent from this screen; only picture and voice messages leave
    // it.
    void sendButtobAction(platform::ui::Control*) override { }
    void pickPictureAction() override;
    void takePictureAction() override;
    // The panel still shows the gift and call icons; their taps travel through the bar and end
    // here.
    void presentAction() override { }
    void videoAction() override { }
    void phoneAction() override { }
    void setStartInputAndHaveText(bool) override { }
    void addAudioRecoreAnimateView() override;
    // The bar only reports the gesture. The recorder and the decision about what is sent belong to
    // m_media.
    void startRecordAudio() override { m_media->startRecordAudio(); }
    void stopRecordAudio() override { m_media->stopRecordAudio(); }
    void removeAudioRecoreAnimateView() override;
    void stopRecorderWithoutSending() override { m_media->stopRecorderWithoutSending(); }
    void sendMyInputStatus(bool) override { }


private:
    int numberOfRows(platform::ui::TableView&, int) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    KXBubbleData::Ref bubbleFor(const TalkMsg& record);
    void rebuild();
    void placeBar(double bottom);

    ScreenContext& m_context;
    // Serves as the title, as the key for reading the store and as the sender name that incoming
    // messages are compared with.
    std::string m_peer;
    std::unique_ptr<ChatMediaMessages> m_media;
    // Oldest state of truth for the table: edit this list, then call rebuild().
    std::vector<TalkMsg> m_records;
    // One entry per record, in the same order as m_records; derived data that rebuild() throws
    // away and makes again.
    std::vector<KXBubbleData::Ref> m_bubbles;
    platform::ui::Ref<platform::ui::TableView> m_table;
    // Null until loadView() has run, like the table and the navigation bar.
    platform::ui::Ref<MurrexContainView> m_bar;
    platform::ui::Ref<platform::ui::NavigationBar> m_navBar;
    // The navigation bar is given this item's address, so it has to be a member and not a local of
    // loadView().
    platform::ui::NavigationItem m_navItem;
    std::unique_ptr<ChatPicturePicker> m_picker;
    // Declared after the records and views that its callbacks use, so it is destroyed before them.
    platform::ObserverScope m_observers;
    // The value is never read; only the lifetime counts. Queued blocks hold weak pointers to it
    // and do nothing once the screen is gone, so no strong copy may be kept elsewhere.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
