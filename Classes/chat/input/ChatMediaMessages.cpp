// Picture and voice messages of the chat screens: store, upload, send,
// fetch, play, resend, delete.
#include "Classes/chat/input/ChatMediaMessages.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/messages/KXBubbleAudioView.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PhotoAlbum.h"

#include <algorithm>
#include <chrono>

namespace murrex {

namespace {

// Carries picture and voice messages from a local file to a sent message, and from a server
// address back to a shown picture or a playing voice. Sending stores a record first, then uploads
// the file, swaps the local path in the stored body for the server address and sends that body.
// The wrapper reports by file id; each report is turned into its job, which leads to the stored
// record and to the bubble in the host. Playback shares m_voiceAsked and m_playingSide between the
// play request, the download report and the player's callbacks. SMS, one-to-one and group chats
// take different branches at almost every step.
std::string extensionOf(std::string_view location)
{
    // Cuts to the last path component first, so a dot in a folder name does not count: "a.b/voice"
    // gives an empty string, "a.b/voice.g729" gives "g729".
    size_t slash = location.rfind('/');
    std::string_view last = slash == std::string_view::npos ? location : location.substr(slash + 1);
    size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot + 1));
}

// A local recording of this device: a location that is no server address
// (a server address whose text ends in ".g729" is still the server's).
bool isLocalLocation(std::string_view location)
{
    return !location.empty() && !ChatBodyFormats::isServerAddress(location);
}

bool fileExists(const std::optional<std::filesystem::path>& file)
{
    // The error_code overload makes a file system error read as "no file" instead of throwing; a
    // missing path gives false too.
    std::error_code ec;
    return file && std::filesystem::is_regular_file(*file, ec);
}

int32_t clampPercent(int32_t percent)
{
    return std::clamp(percent, 0, 100);
}

}

// One object is the delegate of the wrapper, the player and the recorder, so all their callbacks
// arrive here.
ChatMediaMessages::ChatMediaMessages(ChatMediaHost& host, Screen screen)
    : m_host(host)
    , m_screen(screen)
    , m_wrapper(std::make_shared<TalkWebApiWrapper>())
{
    m_wrapper->setDelegate(this);
    m_wrapper->setSmallImagePathRule([](const std::string& path) { return ChatBodyFormats::buildSmallImagePath(path); });
    m_player.setDelegate(this);
    m_recorder.setDelegate(this);
}

// Each delegate is cleared before its jobs are released or its Stop is called, so nothing those
// calls trigger comes back into an object being torn down.
ChatMediaMessages::~ChatMediaMessages()
{
    m_wrapper->setDelegate(nullptr);
    m_wrapper->releaseAllJob();
    m_player.setDelegate(nullptr);
    m_player.Stop();
    m_recorder.setDelegate(nullptr);
    m_recorder.Stop();
}

// --- storing and sending

TalkMsg ChatMediaMessages::StoreTalkMsgPictureMessage(const std::string& body, int32_t seconds)
{
    // Starts from a zeroed record, so fields a branch does not set stay empty: a group message has
    // no recipient name, scene or lifetime.
    TalkMsg msg {};
    setFixedText(msg.from, m_host.ownAccount());
    if (!isTalk()) {
        setFixedText(msg.to, m_host.peerName());
        msg.type = TalkMsgTypeSMS;
    } else if (isGroup()) {
        msg.clusterId = m_host.clusterId();
        msg.type = TalkMsgTypeCluster;
    } else {
        std::string peer = m_host.peerName();
        setFixedText(msg.to, peer);
        msg.type = TalkMsgTypeTalk;
        msg.sceneId = m_host.getSceneIDByUserName(peer);
        // The lifetime is kept just for a traceless peer: 6 seconds gives totalTime 6 and
        // remainingTime 6, while for any other peer both are 0. sendUploaded later reads the
        // traceless flag from this value.
        msg.totalTime = m_host.peerIsTraceless() ? seconds : 0;
        msg.remainingTime = msg.totalTime;
    }
    // Without a network the message starts out as failed; this sets the first status alone, and
    // the callers go on to upload or send either way.
    msg.status = m_host.getNetStatus() ? ChatMessageStatusSending : ChatMessageStatusFailed;
    // Every call takes an id from the host, which is why a resend through this method becomes a
    // message of its own.
    msg.msgId = m_host.getMsgID();
    msg.tick = std::chrono::duration_cast<std::chrono::seconds>(platform::clock().wallNow().time_since_epoch()).count();
    setFixedText(msg.body, body);
    // The record goes to the host's list and to storage before the caller uploads, because the
    // upload reports look it up by its id.
    m_host.insertTalkMsg(msg);
    if (msg.type == TalkMsgTypeCluster)
        m_host.storeClusterTalkMsg(msg);
    else
        m_host.StoreTalkMsgMessage(msg);
    return msg;
}

void ChatMediaHost::StoreTalkMsgMessage(const TalkMsg& msg)
{
    // Without a database the message is just not stored. SMS messages are stored but do not enter
    // the recent talks.
    DB* db = DB::shared();
    if (!db)
        return;
    db->AddTalkMsg(&msg);
    if (msg.type == TalkMsgTypeTalk)
        db->AddRecentTalk(msg, 1, false);
}

void ChatMediaMessages::onSMSWebApiUploadGiftFinished(const TalkWebApiJob& job)
{
    // The status is written before the record is read again, so the replaced bubble shows the new
    // state.
    setStatus(job, ChatMessageStatusDelivered);
    if (auto record = recordOfJob(job))
        m_host.replaceBubbleWithMsgID(job.msgId, *record);
}

void ChatMediaMessages::onSMSWebApiUploadGiftFailed(const TalkWebApiJob& job)
{
    m_host.showErrorMsg(job.resultMsg);
    setStatus(job, ChatMessageStatusFailed);
    if (auto record = recordOfJob(job))
        m_host.replaceBubbleWithMsgID(job.msgId, *record);
}

// The record must be stored already: both the failure path below and the later reports find it by
// msgId.
void ChatMediaMessages::upload(const std::string& path, int64_t mediaType, const TalkMsg& record)
{
    m_wrapper->setDelegate(this);
    // A negative result means no upload was started, so the failure is handled at once with a job
    // built by hand from the record's id, type, group and sender. Its resultMsg stays empty.
    if (m_wrapper->UploadFile(path, mediaType, record) < 0) {
        TalkWebApiJob job {};
        job.msgId = record.msgId;
        job.msgType = record.type;
        job.clusterId = record.clusterId;
        setFixedText(job.fromName, fixedText(record.from));
        onUploadFailed(job);
    }
}

bool ChatMediaMessages::sendPictureProcess(const platform::ui::Image& picture, bool saveToAlbum, int32_t seconds)
{
    // Returns false just when the full picture cannot be written, and then no message has been
    // stored. A thumbnail that cannot be written does not stop the send, and a failed upload still
    // returns true because it shows on the message itself.
    std::filesystem::path path = ChatPictureFiles::imageFilePath();
    int64_t length = 0;
    if (!ChatPictureFiles::writeImage(picture, path, length))
        return false;
    (void)ChatPictureFiles::writeSmallImage(picture, path);
    // The body holds the local path for now, with the length writeImage filled in; the finished
    // upload replaces it with the server address.
    std::string body = ChatBodyFormats::cmdStringByMediaType(MessageMediaTypePicture, path.string(), length);
    TalkMsg record = StoreTalkMsgPictureMessage(body, isTalk() ? seconds : 0);
    upload(path.string(), MessageMediaTypePicture, record);
    // The album encodes and writes the full shot on a worker once the
    // upload is on its way.
    if (saveToAlbum)
        platform::ui::PhotoAlbum::saveImage(picture, [](bool ok, const std::string& error) {
            if (!ok)
                platform::logWarning("chat", "camera picture not saved to the album: " + error);
        });
    return true;
}

void ChatMediaMessages::sendUploaded(int64_t mediaType, const std::string& body, const TalkMsg& record)
{
    // SMS sends the bare address with its media type, while the talk chats send the whole body.
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (!isTalk()) {
        m_host.sendSMSWithMediaType(static_cast<int32_t>(mediaType), location, std::string(fixedText(record.to)), record.msgId);
        return;
    }
    if (record.type == TalkMsgTypeCluster) {
        // A group is addressed by its id as text, 42 as "42". The three zeros stand where the
        // one-to-one call below passes scene, traceless flag and lifetime.
        m_host.SendTalkMsg(std::to_string(record.clusterId), TalkMsgTypeCluster, body, record.msgId, mediaType, 0, 0, 0);
        return;
    }
    // The record's own lifetime says whether it is traceless: the chat open
    // now may be another one.
    m_host.SendTalkMsg(std::string(fixedText(record.to)), TalkMsgTypeTalk, body, record.msgId, mediaType, record.sceneId,
        record.totalTime > 0 ? 1 : 0, record.totalTime);
}

// An own and a peer's message may carry the same id, so the side picks the direction to search.
// Either tries peer to own first, and own to peer when that finds nothing. Group lookups ignore
// the side.
std::optional<TalkMsg> ChatMediaMessages::recordByMsgID(uint64_t msgId, int64_t msgType, Side side)
{
    if (msgType == TalkMsgTypeCluster)
        return m_host.getClusterTalkMsgByMsgid(msgId);
    DB* db = DB::shared();
    if (!db)
        return std::nullopt;
    std::string own = m_host.ownAccount();
    std::string peer = m_host.peerName();
    std::optional<TalkMsg> record;
    if (side != Side::Own)
        record = db->GetTalkMsgByMsgid(peer, own, msgId);
    if (!record && side != Side::Peer)
        record = db->GetTalkMsgByMsgid(own, peer, msgId);
    // The type is checked after the search, so a hit of another type gives nothing even if the
    // other direction was not tried.
    if (record && record->type != msgType)
        return std::nullopt;
    return record;
}

std::optional<TalkMsg> ChatMediaMessages::recordOfJob(const TalkWebApiJob& job)
{
    // Searches by the names on the job rather than the host's current peer, so a report still
    // finds its message after the open chat has changed.
    if (job.msgType == TalkMsgTypeCluster)
        return m_host.getClusterTalkMsgByMsgid(job.msgId);
    DB* db = DB::shared();
    return db ? db->GetTalkMsgByMsgid(fixedText(job.fromName), fixedText(job.toName), job.msgId) : std::nullopt;
}

void ChatMediaMessages::rebuildBubble(uint64_t msgId, const std::optional<TalkMsg>& record)
{
    // Without a visible cell there is nothing to redraw. The animation is stopped before the
    // bubble is replaced and again afterwards, so the new bubble does not keep it; with no record,
    // stopping it is all that happens.
    if (!m_host.hasVisibleCell(msgId))
        return;
    m_host.stopAnimation(msgId);
    if (record)
        m_host.replaceBubbleWithMsgID(msgId, *record);
    m_host.stopAnimation(msgId);
}

void ChatMediaMessages::onTalkWebApiUploadPictureFinished(const TalkWebApiJob& job, const std::string& url)
{
    // The new body is stored before the send, so the record read back holds the server address. If
    // the send then fails, transferPictureMessage sees a server address and sends it again without
    // another upload.
    std::string body = ChatBodyFormats::cmdStringByMediaType(MessageMediaTypePicture, url, job.doneBytes);
    std::optional<TalkMsg> record;
    if (job.msgType == TalkMsgTypeCluster) {
        m_host.updateClusterTalkMsgMessage(body, job.clusterId, job.msgId);
        record = m_host.getClusterTalkMsgByMsgid(job.msgId);
    } else if (DB* db = DB::shared()) {
        db->UpDateTalkMsgMessage(body, fixedText(job.fromName), fixedText(job.toName), job.msgId);
        record = db->GetTalkMsgByMsgid(fixedText(job.fromName), fixedText(job.toName), job.msgId);
    }
    // Sending from the stored record gives the message its own recipient, scene and lifetime. A
    // group message that cannot be read back is sent with the group id of the job.
    if (record) {
        sendUploaded(MessageMediaTypePicture, body, *record);
    } else if (job.msgType == TalkMsgTypeCluster && isTalk()) {
        m_host.SendTalkMsg(std::to_string(job.clusterId), TalkMsgTypeCluster, body, job.msgId, MessageMediaTypePicture, 0, 0, 0);
    } else {
        // Deleted while it uploaded: nothing is sent for a message the user
        // took back.
        platform::logInfo("chat", "picture uploaded for a message no longer stored");
    }
    rebuildBubble(job.msgId, record);
}

void ChatMediaMessages::onTalkWebApiUploadAudioFinished(const TalkWebApiJob& job, const std::string& url)
{
    // The recording is still in place: the wrapper moves it into its cache
    // after this returns.
    int64_t length = documentFileSizeIfExists(job.localPath);
    // The length is that of the recording on disk, where the picture path uses the job's byte
    // count. transferAudioMessage reads the length from the body again to work out the seconds.
    std::string body = ChatBodyFormats::cmdStringByMediaType(MessageMediaTypeVoice, url, length);
    std::optional<TalkMsg> record;
    if (job.msgType == TalkMsgTypeCluster) {
        m_host.updateClusterTalkMsgMessage(body, job.clusterId, job.msgId);
        record = m_host.getClusterTalkMsgByMsgid(job.msgId);
    } else if (DB* db = DB::shared()) {
        db->UpDateTalkMsgMessage(body, fixedText(job.fromName), fixedText(job.toName), job.msgId);
        record = db->GetTalkMsgByMsgid(fixedText(job.fromName), fixedText(job.toName), job.msgId);
    }
    if (record)
        sendUploaded(MessageMediaTypeVoice, body, *record);
    else if (job.msgType == TalkMsgTypeCluster && isTalk())
        m_host.SendTalkMsg(std::to_string(job.clusterId), TalkMsgTypeCluster, body, job.msgId, MessageMediaTypeVoice, 0, 0, 0);
    else
        platform::logInfo("chat", "voice message uploaded for a message no longer stored");
    rebuildBubble(job.msgId, record);
}

void ChatMediaMessages::setStatus(const TalkWebApiJob& job, int32_t status)
{
    // Keyed by the own account, so this fits outgoing messages; onAudioStart sets the status of
    // received ones with the sender's name.
    if (job.msgType == TalkMsgTypeCluster)
        m_host.setClusterTalkMsgStatus(job.clusterId, m_host.ownAccount(), job.msgId, status);
    else if (DB* db = DB::shared())
        db->SetTalkMsgStatus(m_host.ownAccount(), job.msgId, status);
}

void ChatMediaMessages::onUploadFailed(const TalkWebApiJob& job)
{
    // SMS leaves the failure to the host with the job's error text, except for gifts, which have
    // their own path. The talk chats update the stored status, then the bubble, then the
    // animation.
    if (!isTalk()) {
        if (job.mediaType == MessageMediaTypeGift) {
            onSMSWebApiUploadGiftFailed(job);
            return;
        }
        m_host.sendSMSFailedWithMsgID(job.msgId, job.resultMsg);
        return;
    }
    setStatus(job, ChatMessageStatusFailed);
    m_host.setMsgFailedStatusByMsgID(job.msgId);
    m_host.stopAnimation(job.msgId);
}

void ChatMediaMessages::onProgress(const TalkWebApiJob& job, int32_t percent)
{
    // The background re-fetch of an own picture's server thumbnail shows
    // nothing.
    if (job.jobKind == 1 && job.mediaType == MessageMediaTypePicture && fixedText(job.fromName) == m_host.ownAccount())
        return;
    m_host.setAnimationAndPercent(job.msgId, clampPercent(percent));
}

void ChatMediaMessages::onDownloadFinished(const TalkWebApiJob& job, const std::string& path)
{
    if (!isTalk())
        return;
    std::error_code ec;
    if (job.mediaType == MessageMediaTypePicture) {
        // A download that is no picture of ours is not kept.
        if (ChatPictureFiles::loadPicture(path).isNull()) {
            // The file is removed before the failure is reported, since one left at this path
            // could pass for a finished download at the next check for existence.
            std::filesystem::remove(path, ec);
            onDownloadFailed(job);
            return;
        }
        // Visibility decides just about the animation; the bubble is replaced whether or not its
        // cell is on screen.
        bool visible = m_host.hasVisibleCell(job.msgId);
        if (visible)
            m_host.stopAnimation(job.msgId);
        if (auto record = recordOfJob(job)) {
            m_host.replaceBubbleWithMsgID(job.msgId, *record);
            // The extra table reload is for pictures from the peer; an own picture needs no more
            // than its new bubble.
            if (fixedText(record->from) != m_host.ownAccount())
                m_host.reloadTableAfterDownload();
        }
        return;
    }
    if (job.mediaType == MessageMediaTypeVoice) {
        auto size = std::filesystem::file_size(path, ec);
        // If the size cannot be read, ec is set and the size is not a usable number, so ec is
        // tested first. A file of exactly kMaxVoiceMessageBytes is kept, one byte more is removed.
        if (ec || size > uint64_t(kMaxVoiceMessageBytes)) {
            std::filesystem::remove(path, ec);
            onDownloadFailed(job);
            return;
        }
        // A voice whose cell has scrolled away stays on disk and does not start by itself.
        if (!m_host.hasVisibleCell(job.msgId))
            return;
        m_host.stopAnimation(job.msgId);
        // A message asked for before another one (which plays now, or is
        // on its way) is not started: the newest ask wins. It stays
        // unplayed for the automatic next.
        if (job.showWhenDone && job.msgId == m_voiceAsked && !m_player.mPlaying()) {
            m_player.setDelegate(this);
            m_player.Play(path, job.msgId);
        }
    }
}

void ChatMediaMessages::onDownloadFailed(const TalkWebApiJob& job)
{
    if (!isTalk())
        return;
    // The animation stops for each kind of media, but the failed mark is set for pictures and
    // voices alone.
    m_host.stopAnimation(job.msgId);
    if (job.mediaType == MessageMediaTypePicture || job.mediaType == MessageMediaTypeVoice)
        m_host.markResourceDownloadFailed(job.msgId);
}

// --- the wrapper's reports

void ChatMediaMessages::onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID)
{
    // A report whose file id no longer matches a job is dropped. Talk gifts go to the host from
    // here, while SMS gifts follow onUploadFailed like pictures and voices.
    TalkWebApiJob* job = m_wrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    if (job->mediaType == MessageMediaTypeGift && isTalk())
        m_host.onGiftJob(*job, "upload failed", {});
    else if (job->mediaType == MessageMediaTypePicture || job->mediaType == MessageMediaTypeVoice || job->mediaType == MessageMediaTypeGift)
        onUploadFailed(*job);
}

void ChatMediaMessages::onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t fileID)
{
    TalkWebApiJob* job = m_wrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    // An SMS job falls through to onDownloadFailed, which returns at once outside the talk chats.
    if (job->mediaType == MessageMediaTypeGift && isTalk())
        m_host.onGiftJob(*job, "download failed", {});
    else
        onDownloadFailed(*job);
}

void ChatMediaMessages::onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& fileURL)
{
    TalkWebApiJob* job = m_wrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    switch (job->mediaType) {
    case MessageMediaTypePicture:
        onTalkWebApiUploadPictureFinished(*job, fileURL);
        break;
    case MessageMediaTypeVoice:
        onTalkWebApiUploadAudioFinished(*job, fileURL);
        break;
    case MessageMediaTypeGift:
        // The same split as for a failed upload: the host finishes a talk gift, and an SMS gift
        // just gets its status and bubble updated here.
        if (isTalk()) {
            m_host.onGiftJob(*job, "upload finished", fileURL);
        } else {
            onSMSWebApiUploadGiftFinished(*job);
        }
        break;
    default:
        break;
    }
}

void ChatMediaMessages::onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& filePath)
{
    TalkWebApiJob* job = m_wrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    if (job->mediaType == MessageMediaTypeGift && isTalk())
        m_host.onGiftJob(*job, "download finished", filePath);
    else
        onDownloadFinished(*job, filePath);
}

void ChatMediaMessages::onTalkWebApiProgress(TalkWebApiWrapper*, int32_t fileID, int32_t percent)
{
    TalkWebApiJob* job = m_wrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    // The host gets a talk gift's percentage as text after clamping, so 120 arrives as "100".
    // Progress of an SMS gift matches neither branch and is ignored.
    if (job->mediaType == MessageMediaTypeGift && isTalk())
        m_host.onGiftJob(*job, "progress", std::to_string(clampPercent(percent)));
    else if (job->mediaType == MessageMediaTypePicture || job->mediaType == MessageMediaTypeVoice)
        onProgress(*job, percent);
}

// --- pictures: resend and retry

void ChatMediaMessages::transferPictureMessage(const std::string& body)
{
    // Runs before any record is stored, so a body without an address leaves no new message behind.
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (location.empty())
        return;
    if (isLocalLocation(location)) {
        // Never uploaded: only an own file that still exists goes again.
        auto file = ChatBodyFormats::mediaFileForLocation(location, true);
        // The comparison is case-sensitive: a location ending in "PNG" is not sent again. This too
        // returns before a record is made.
        if (extensionOf(location) != "png" || !fileExists(file))
            return;
        // The 6 is the lifetime for a traceless peer; StoreTalkMsgPictureMessage turns it into 0
        // for everyone else.
        TalkMsg record = StoreTalkMsgPictureMessage(body, 6);
        upload(file->string(), MessageMediaTypePicture, record);
        return;
    }
    // Uploaded already, the send failed: send the address again under a new
    // id instead of losing the message.
    TalkMsg record = StoreTalkMsgPictureMessage(body, 6);
    sendUploaded(MessageMediaTypePicture, body, record);
}

void ChatMediaMessages::reloadBubbleDataWithMsgID(uint64_t msgId)
{
    // A picture of either side whose thumbnail is missing (the peer's first).
    auto record = recordByMsgID(msgId, isGroup() ? TalkMsgTypeCluster : TalkMsgTypeTalk, Side::Either);
    if (!record || ChatBodyFormats::mediaTypeByMessage(record->body) != MessageMediaTypePicture)
        return;
    ThumbnailLookup lookup = lookUpThumbnail(record->body, kBubbleSidePeer);
    // A fetch starts just when the lookup names an address to download; otherwise the bubble is
    // left as it is.
    if (lookup.download) {
        m_wrapper->setDelegate(this);
        m_wrapper->DownloadFile_MediaType_talkMsg_downloadFinishedShow(*lookup.download, MessageMediaTypePicture, &*record, false);
    }
}

// --- voice messages

int32_t ChatMediaMessages::recordTimeLength() const
{
    // 15 applies when all three conditions hold, a talk chat in mode 1 with a traceless peer;
    // every other case gives 60.
    return isTalk() && m_host.chatMode() == 1 && m_host.peerIsTraceless() ? 15 : 60;
}

void ChatMediaMessages::addAudioRecoreAnimateView()
{
    m_host.setRecordTimeLength(recordTimeLength());
}

void ChatMediaMessages::startRecordAudio()
{
    // A playing voice is stopped before the recorder starts, so the two do not run together.
    m_player.setDelegate(this);
    if (m_player.mPlaying())
        m_player.onStop();
    m_recorder.Start();
}

void ChatMediaMessages::stopRecorderWithoutSending()
{
    // The recorded file is not asked for, so no message is stored and nothing is uploaded.
    m_recorder.Stop();
}

void ChatMediaMessages::stopRecordAudio()
{
    // The recorder is stopped before its file is asked for and measured. An empty path means there
    // is no recording to send.
    m_recorder.Stop();
    std::string path = m_recorder.GetRecordFile();
    if (path.empty())
        return;
    int64_t length = documentFileSizeIfExists(getAudioFileNameByAudioFileName(path));
    std::string body = ChatBodyFormats::cmdStringByMediaType(MessageMediaTypeVoice, path, length);
    // The length of the recording decides its seconds, which become the lifetime of a voice sent
    // to a traceless peer.
    int32_t seconds = KXBubbleAudioView::audioSecondsByFileLength(length);
    TalkMsg record = StoreTalkMsgPictureMessage(body, isTalk() ? seconds : 0);
    upload(path, MessageMediaTypeVoice, record);
}

void ChatMediaMessages::onRecordSecondTimer(TalkMessageRecorder&)
{
    m_host.updateRecordTimer();
}

void ChatMediaMessages::playAudioWithFilePath(const std::string& body, uint64_t msgId)
{
    // Noted before any early return, so this request replaces an earlier one whose download is
    // still running; onDownloadFinished compares against it.
    m_voiceAsked = msgId;
    m_player.setDelegate(this);
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (location.empty())
        return;
    if (isLocalLocation(location)) {
        // Only an own recording inside Documents; the player ends at once
        // when the file is gone.
        auto record = recordByMsgID(msgId, isGroup() ? TalkMsgTypeCluster : isTalk() ? TalkMsgTypeTalk : TalkMsgTypeSMS, Side::Own);
        // A group lookup ignores the side, so the sender is checked again here. A message without
        // a record counts as own, and for someone else's the player gets an empty path instead of
        // a local file named by the peer.
        bool own = !record || fixedText(record->from) == m_host.ownAccount();
        m_playingSide = Side::Own;
        m_player.Play(own ? getAudioFileNameByAudioFileName(location) : std::string(), msgId);
        return;
    }
    auto cached = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(location);
    // A server address: the peer's message, or an own one sent earlier;
    // the stored body says which.
    m_playingSide = Side::Either;
    // Both directions may hold this id, so the one whose stored body equals the played body wins,
    // the peer's first. onAudioStart uses the result to decide whose message to mark as played. In
    // a group the side has no effect and stays Either.
    if (!isGroup()) {
        auto peers = recordByMsgID(msgId, isTalk() ? TalkMsgTypeTalk : TalkMsgTypeSMS, Side::Peer);
        auto owns = recordByMsgID(msgId, isTalk() ? TalkMsgTypeTalk : TalkMsgTypeSMS, Side::Own);
        if (peers && fixedText(peers->body) == body)
            m_playingSide = Side::Peer;
        else if (owns && fixedText(owns->body) == body)
            m_playingSide = Side::Own;
    }
    // A cached file plays without the network. Past this point a download is needed, which SMS
    // does not start.
    if (fileExists(cached)) {
        m_player.Play(cached.string(), msgId);
        return;
    }
    if (!isTalk())
        return;
    if (!m_host.isReachable()) {
        m_host.showMessage("网络连接失败");
        return;
    }
    auto record = recordByMsgID(msgId, isGroup() ? TalkMsgTypeCluster : TalkMsgTypeTalk, m_playingSide);
    m_wrapper->setDelegate(this);
    // With no stored record, a stub with just the id is passed, so the download can still be tied
    // to its bubble.
    TalkMsg stub {};
    stub.msgId = msgId;
    m_wrapper->DownloadFile_MediaType_talkMsg(location, MessageMediaTypeVoice, record ? &*record : &stub);
}

void ChatMediaMessages::loadAudioFileWhileReceiveAudio(const std::string& body, uint64_t msgId)
{
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    // Skips local recordings, empty locations and files already in the cache.
    if (!ChatBodyFormats::isServerAddress(location) || fileExists(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(location)))
        return;
    // Fetches ahead without touching m_voiceAsked, so the arriving file does not by itself become
    // the voice to play.
    auto record = recordByMsgID(msgId, isGroup() ? TalkMsgTypeCluster : TalkMsgTypeTalk, Side::Peer);
    m_wrapper->setDelegate(this);
    TalkMsg stub {};
    stub.msgId = msgId;
    m_wrapper->DownloadFile_MediaType_talkMsg_downloadFinishedShow(location, MessageMediaTypeVoice, record ? &*record : &stub, false);
}

void ChatMediaMessages::onAudioStart(TalkMessagePlayer& player)
{
    uint64_t id = player.msgID();
    bool peer = false;
    if (isTalk()) {
        auto record = recordByMsgID(id, isGroup() ? TalkMsgTypeCluster : TalkMsgTypeTalk, m_playingSide);
        // Just a peer's message is marked as played, and once: the status check avoids writing it
        // again on a replay. In SMS no record is looked up, so peer stays false.
        if (record && fixedText(record->from) != m_host.ownAccount()) {
            peer = true;
            if (record->status != ChatMessageStatusVoicePlayed) {
                m_host.setBubbleStatus(id, ChatMessageStatusVoicePlayed);
                if (isGroup())
                    m_host.setClusterTalkMsgStatus(m_host.clusterId(), fixedString(record->from), id, ChatMessageStatusVoicePlayed);
                else if (DB* db = DB::shared())
                    db->SetTalkMsgStatus(fixedText(record->from), id, ChatMessageStatusVoicePlayed);
            }
        }
    }
    m_host.startAudioPlayAnimation(id, peer);
}

void ChatMediaMessages::onAudioFinished(TalkMessagePlayer& player)
{
    // The short end sound, the same for every chat screen.
    if (chatMediaHooks().playAudioFinishSound)
        chatMediaHooks().playAudioFinishSound();
    uint64_t id = player.msgID();
    m_host.stopAudioPlayAnimation(id);
    if (!isTalk())
        return;
    // The next voice waits half a second. The id is copied into the callback because the player
    // may hold another message by then, and the timer is kept in a member so that stopAudioPlay
    // can cancel it.
    m_playNextTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(500), [this, id] { onPlayNext(std::to_string(id)); });
}

void ChatMediaMessages::onPlayNext(const std::string& msgIdText)
{
    // Walks on from the finished message to the next unplayed voice of the peer. With 7 just
    // finished, 8 a peer's text, 9 an own voice and 10 an unplayed peer's voice, 10 is played.
    std::vector<TalkMsg>* messages = m_host.loadedMessages();
    if (!messages)
        return;
    uint64_t id = static_cast<uint64_t>(ChatBodyFormats::integerValue(msgIdText));
    std::string own = m_host.ownAccount();
    // Only after the peer's voice message: an own one may carry the same id.
    auto it = std::find_if(messages->begin(), messages->end(), [&](const TalkMsg& m) { return m.msgId == id && fixedText(m.from) != own; });
    if (it == messages->end())
        return;
    // Marks the loaded copy as well, so a later walk over this list does not pick the same message
    // again.
    it->status = ChatMessageStatusVoicePlayed;
    for (++it; it != messages->end(); ++it) {
        // Messages with a lifetime are passed over, so a traceless voice does not start without
        // being asked for.
        if (it->totalTime > 0)
            continue;
        if (fixedText(it->from) != own && ChatBodyFormats::mediaTypeByMessage(it->body) == MessageMediaTypeVoice
            && it->status != ChatMessageStatusVoicePlayed) {
            // A copy, because playing calls back into the host that owns this list, and the
            // element need not stay in place.
            TalkMsg next = *it;
            playAudioWithFilePath(std::string(fixedText(next.body)), next.msgId);
            return;
        }
    }
}

void ChatMediaMessages::stopAudioPlay()
{
    // Nothing more plays or is fetched once the user stopped it.
    m_playNextTimer.invalidate();
    m_voiceAsked = 0;
    // The timer and the request are cleared before this test, since a pending download or the
    // half-second gap has to be cancelled even while nothing plays. With m_voiceAsked at 0, a late
    // download no longer matches its message id.
    if (!m_player.mPlaying())
        return;
    m_player.Stop();
    m_host.stopAudioPlayAnimation(m_player.msgID());
}

void ChatMediaMessages::transferAudioMessage(const std::string& body)
{
    std::string location = ChatBodyFormats::getFilePathByMessage(body);
    if (location.empty())
        return;
    if (isLocalLocation(location)) {
        auto file = ChatBodyFormats::mediaFileForLocation(location, true);
        // Just an existing "g729" file of this device is uploaded again; otherwise nothing is
        // stored.
        if (extensionOf(location) != "g729" || !fileExists(file))
            return;
        // The length comes from the body, not from the file, and gives the lifetime in seconds for
        // a traceless peer.
        int64_t length = ChatBodyFormats::getAudioFileLenght(body);
        TalkMsg record = StoreTalkMsgPictureMessage(body, isTalk() ? KXBubbleAudioView::audioSecondsByFileLength(length) : 0);
        upload(file->string(), MessageMediaTypeVoice, record);
        return;
    }
    // Uploaded already: the address goes out again under a new id.
    int64_t length = ChatBodyFormats::getAudioFileLenght(body);
    TalkMsg record = StoreTalkMsgPictureMessage(body, isTalk() ? KXBubbleAudioView::audioSecondsByFileLength(length) : 0);
    sendUploaded(MessageMediaTypeVoice, body, record);
}

// Deletes the picture and voice files of a chat and leaves the message records alone. The list is
// read from those records, so this has to run while they are still stored.
void ChatMediaMessages::deleteTalkMsg(const std::string& peerOrGroup, int64_t kind)
{
    std::vector<TalkMsg> messages;
    if (kind == TalkMsgTypeCluster)
        messages = m_host.getClusterTalkMsg(static_cast<uint32_t>(ChatBodyFormats::integerValue(peerOrGroup)));
    else if (DB* db = DB::shared())
        messages = db->GetTalkMsg(peerOrGroup, kind);
    std::string own = m_host.ownAccount();
    for (const auto& m : messages) {
        // Tells the delete functions whether the message is an own one; it is worked out per
        // message because a chat holds both sides.
        bool mine = fixedText(m.from) == own;
        switch (ChatBodyFormats::mediaTypeByMessage(m.body)) {
        case MessageMediaTypePicture:
            ChatPictureFiles::deletePictureByMessage(m.body, mine);
            break;
        case MessageMediaTypeVoice:
            ChatPictureFiles::deleteAudioByMessage(m.body, mine);
            break;
        default:
            break;
        }
    }
}

// Stacks three offsets upwards from v. With v 480, bar 50 and panel 216, open gives 264, 214 and
// 170, while closed gives 480, 430 and 386. Opening thus moves all three up by the height of the
// panel, and the gaps of bar and 44 stay the same.
SmsGiftSlotFrames smsGiftSlotFrames(double v, double bar, double panel, bool open)
{
    if (open)
        return { v - panel, v - panel - bar, v - 44 - bar - panel };
    return { v, v - bar, v - bar - 44 };
}

}
