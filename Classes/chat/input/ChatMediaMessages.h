// The picture and voice side of the two chat screens (the one-to-one and
// group chat, and the free-SMS chat): an outgoing picture or recording is
// stored and shown with a body naming its local file, uploaded through the
// screen's chat-media wrapper, and only then sent (an IM message, or an
// SMS carrying the location) with the body rewritten to the server's
// address. Received media are fetched into the media cache, voice
// messages played (played status 7, the next unplayed one after 0.5 s),
// failed ones resent, and a conversation's files deleted.
//
// The screen owns one ChatMediaMessages, implements ChatMediaHost for what
// only it knows (who the chat is with, its bubbles and cells, the IM and
// SMS sends, the group store), and forwards its input-bar and bubble
// operations here. Everything runs on the main thread; the wrapper reports
// there.
//
// Safe forms: a body's local path is honoured only for an own message and
// only inside Documents; a peer's body always maps to the media cache. A
// downloaded file that does not decode (or is over the size caps) is
// removed and its bubble marked failed. The traceless flag of an upload
// comes from its own record, not from whatever chat is open when it ends.
#pragma once

#include "Classes/chat/input/TalkMessagePlayer.h"
#include "Classes/chat/input/TalkMessageRecorder.h"

#include "Classes/common/TalkMsg.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class ChatMediaHost {
public:
    virtual ~ChatMediaHost() = default;

    // Who the chat is with.
    virtual std::string ownAccount() const = 0;
    // 1 one-to-one, 2 group (the chat screen); the SMS screen answers 1.
    virtual int32_t chatMode() const = 0;
    // The friend's account, or the SMS peer text (one number or several
    // joined by ","), for the open chat.
    virtual std::string peerName() const = 0;
    virtual uint32_t clusterId() const { return 0; }
    // The open friend record's traceless-mode flag.
    virtual bool peerIsTraceless() const { return false; }
    virtual int32_t getSceneIDByUserName(const std::string&) { return 0; }
    // MurrexViewController::getNetStatus and getMsgID.
    virtual bool getNetStatus() const = 0;
    virtual uint64_t getMsgID() = 0;
    // The platform's reachability check before a download.
    virtual bool isReachable() const { return getNetStatus(); }

    // The bubbles: a new own message at the end; a stored record's bubble
    // rebuilt and put in place of the one with its id (the visible cell
    // too); the failed mark of a send; progress and its end; the
    // failed-download mark; a peer picture arrived (reload the table).
    virtual void insertTalkMsg(const TalkMsg&) = 0;
    virtual void replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record) = 0;
    virtual void setMsgFailedStatusByMsgID(uint64_t msgId) = 0;
    virtual void setAnimationAndPercent(uint64_t msgId, int32_t percent) = 0;
    virtual void stopAnimation(uint64_t msgId) = 0;
    virtual bool hasVisibleCell(uint64_t msgId) const = 0;
    virtual void markResourceDownloadFailed(uint64_t msgId) = 0;
    virtual void reloadTableAfterDownload() = 0;
    // Voice bubbles: status of a bubble, the playing animation and the
    // unread dot.
    virtual void setBubbleStatus(uint64_t msgId, int64_t status) = 0;
    virtual void startAudioPlayAnimation(uint64_t msgId, bool peer) = 0;
    virtual void stopAudioPlayAnimation(uint64_t msgId) = 0;
    // The chat's loaded records, oldest first (the automatic next message).
    virtual std::vector<TalkMsg>* loadedMessages() = 0;
    // The recording overlay's limit and tick.
    virtual void setRecordTimeLength(int32_t seconds) = 0;
    virtual void updateRecordTimer() = 0;
    // MurrexViewController::ShowMessage.
    virtual void showMessage(const std::string& text) = 0;

    // The chat screen's sends: IMProtocol::SendTalkMsg.
    virtual void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form,
        int32_t sceneId, int32_t traceless, int32_t tracelessSeconds) = 0;
    // The group store (ClusterDB): only the chat screen holds groups.
    virtual void storeClusterTalkMsg(const TalkMsg&) { }
    virtual void updateClusterTalkMsgMessage(const std::string& body, uint32_t clusterId, uint64_t msgId) { (void)body, (void)clusterId, (void)msgId; }
    virtual void setClusterTalkMsgStatus(uint32_t clusterId, const std::string& sender, uint64_t msgId, int32_t status) { (void)clusterId, (void)sender, (void)msgId, (void)status; }
    virtual std::optional<TalkMsg> getClusterTalkMsgByMsgid(uint64_t msgId) { (void)msgId; return std::nullopt; }
    virtual std::vector<TalkMsg> getClusterTalkMsg(uint32_t clusterId) { (void)clusterId; return {}; }

    // Stores a new own media message; the SMS screen also keeps its
    // conversation row.
    virtual void StoreTalkMsgMessage(const TalkMsg& msg);
    // The free-SMS screen's sends: the SMS carrying a location to the
    // number the message was stored for (the screen may show another one by
    // the time its upload ends), its failure path, and a bubble redraw after
    // a status.
    virtual void sendSMSWithMediaType(int32_t mediaType, const std::string& location, const std::string& number, uint64_t msgId)
    {
        (void)mediaType, (void)location, (void)number, (void)msgId;
    }
    virtual void sendSMSFailedWithMsgID(uint64_t msgId, const std::string& error) { (void)msgId, (void)error; }
    virtual void showErrorMsg(const std::string& error) { (void)error; }
    // Gift jobs of the chat screen (the gifts' own handlers).
    virtual void onGiftJob(const TalkWebApiJob&, const char* what, const std::string& value) { (void)what, (void)value; }
};

class ChatMediaMessages final : private TalkWebApiDelegate, private TalkMessagePlayerDelegate, private TalkMessageRecorderDelegate {
public:
    enum class Screen { Talk, SMS };
    ChatMediaMessages(ChatMediaHost& host, Screen screen);
    ~ChatMediaMessages() override;
    ChatMediaMessages(const ChatMediaMessages&) = delete;
    ChatMediaMessages& operator=(const ChatMediaMessages&) = delete;

    TalkWebApiWrapper& wrapper() { return *m_wrapper; }
    // For a post that starts off the main thread: the task holds the
    // wrapper, taken on the main thread, and never asks a screen for it.
    std::shared_ptr<TalkWebApiWrapper> sharedWrapper() const { return m_wrapper; }
    TalkMessagePlayer& player() { return m_player; }
    TalkMessageRecorder& recorder() { return m_recorder; }

    // Pictures.
    // Writes, stores, shows and uploads a picked picture; false (nothing
    // stored) when it cannot be written. A camera picture (SMS screen) is
    // saved to the album once the upload started.
    bool sendPictureProcess(const platform::ui::Image& picture, bool saveToAlbum, int32_t seconds);
    // Stores and shows an outgoing media message (status 1, or 5 offline).
    TalkMsg StoreTalkMsgPictureMessage(const std::string& body, int32_t seconds);
    void transferPictureMessage(const std::string& body);
    // Restarts the thumbnail download of a picture message.
    void reloadBubbleDataWithMsgID(uint64_t msgId);

    // Voice messages.
    // The recording limit of the open chat: 15 s traceless, else 60 s.
    int32_t recordTimeLength() const;
    void addAudioRecoreAnimateView();
    void startRecordAudio();
    // Ends the recording and sends it.
    void stopRecordAudio();
    // Ends a recording too short to send: nothing is stored.
    void stopRecorderWithoutSending();
    void playAudioWithFilePath(const std::string& body, uint64_t msgId);
    void loadAudioFileWhileReceiveAudio(const std::string& body, uint64_t msgId);
    void onPlayNext(const std::string& msgIdText);
    void stopAudioPlay();
    void transferAudioMessage(const std::string& body);

    // Deleting a conversation's media files (own files inside Documents,
    // cache files of addresses).
    void deleteTalkMsg(const std::string& peerOrGroup, int64_t kind);

    // The job dispatcher's handlers, by media code (public for tests).
    void onTalkWebApiUploadPictureFinished(const TalkWebApiJob& job, const std::string& url);
    void onTalkWebApiUploadAudioFinished(const TalkWebApiJob& job, const std::string& url);
    void onUploadFailed(const TalkWebApiJob& job);
    void onDownloadFinished(const TalkWebApiJob& job, const std::string& path);
    void onDownloadFailed(const TalkWebApiJob& job);
    void onProgress(const TalkWebApiJob& job, int32_t percent);
    // The free-SMS screen's gift jobs: sent (3) or failed (5), the bubble
    // redrawn.
    void onSMSWebApiUploadGiftFinished(const TalkWebApiJob& job);
    void onSMSWebApiUploadGiftFailed(const TalkWebApiJob& job);

private:
    // TalkWebApiDelegate: look the job up and dispatch by media code.
    void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID) override;
    void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t fileID) override;
    void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& fileURL) override;
    void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& filePath) override;
    void onTalkWebApiProgress(TalkWebApiWrapper*, int32_t fileID, int32_t percent) override;
    // TalkMessagePlayerDelegate.
    void onAudioStart(TalkMessagePlayer&) override;
    void onAudioFinished(TalkMessagePlayer&) override;
    // TalkMessageRecorderDelegate.
    void onRecordSecondTimer(TalkMessageRecorder&) override;

    bool isTalk() const { return m_screen == Screen::Talk; }
    bool isGroup() const { return isTalk() && m_host.chatMode() == 2; }
    // The stored message of this chat with that id. Ids are each sender's
    // own counter: the peer's message and an own one may share one, so the
    // side is named (Either: the peer's, else the own one).
    enum class Side { Peer, Own, Either };
    std::optional<TalkMsg> recordByMsgID(uint64_t msgId, int64_t msgType, Side side);
    // The message a transfer job is for, by its sender and receiver.
    std::optional<TalkMsg> recordOfJob(const TalkWebApiJob& job);
    void upload(const std::string& path, int64_t mediaType, const TalkMsg& record);
    // An uploaded media message goes out: IM (chat) or SMS.
    void sendUploaded(int64_t mediaType, const std::string& body, const TalkMsg& record);
    void setStatus(const TalkWebApiJob& job, int32_t status);
    void rebuildBubble(uint64_t msgId, const std::optional<TalkMsg>& record);

    ChatMediaHost& m_host;
    Screen m_screen;
    std::shared_ptr<TalkWebApiWrapper> m_wrapper;
    TalkMessagePlayer m_player;
    // The side of the voice message playing (the player knows its id only).
    Side m_playingSide { Side::Either };
    // The voice message asked to play last (a tap or the automatic next;
    // 0: none, or stopped): only its download, when it ends, plays.
    uint64_t m_voiceAsked { 0 };
    TalkMessageRecorder m_recorder;
    platform::ScopedTimer m_playNextTimer;
};

// The free-SMS screen's gift slot (its input bar holds no gift panel, so
// the slot stays empty): where the bar, the table and the panel go when it
// opens or closes in a view of height V.
struct SmsGiftSlotFrames {
    double panelTop;
    double inputBarTop;
    double tableHeight;
};
SmsGiftSlotFrames smsGiftSlotFrames(double viewHeight, double inputBarHeight, double panelHeight, bool open);

}
