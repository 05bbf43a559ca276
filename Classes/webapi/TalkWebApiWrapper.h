// Chat-media transfers of one screen: picture and voice uploads as raw
// multipart posts, SMS-type messages and gifts as form posts, media
// downloads into the media folder. Each transfer is a job under a growing
// file id; the delegate gets progress, success and failure on the main
// thread while the job is still listed, so it can look the job up.
//
// Start operations may run on worker threads; reports, FindJobByFileId
// inside them and destruction happen on the main thread. Destroying the
// wrapper ends every transfer without further reports.
#pragma once

#include "Classes/common/TalkMsg.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AsyncHttpRequest.h"
#include "Classes/webapi/NSHttpRawPost.h"

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class TalkWebApiWrapper;

struct TalkWebApiJob {
    std::shared_ptr<NSHttpRawPost> rawPost;       // raw uploads
    std::shared_ptr<AsyncHttpRequest> download;   // downloads
    int32_t fileId { 0 };
    int32_t jobKind { 0 };                        // 0 upload, 1 download
    char localPath[1024] {};
    int64_t expectedBytes { 0 };
    int64_t doneBytes { 0 };
    int64_t mediaType { 0 };                      // 1 text, 2 picture, 3 voice, 4 video, 5 gift
    char fromName[1024] {};
    char toName[1024] {};
    uint64_t msgId { 0 };
    int64_t msgType { 0 };
    uint32_t clusterId { 0 };
    bool showWhenDone { false };
    int32_t resultCode { 0 };
    char resultMsg[1024] {};
    int32_t giftId { 0 };
    char className[1024] {};
    // The account that started the transfer: its answer is delivered for
    // that account alone.
    platform::UserHandle account { platform::UserHandle::current() };
};

class TalkWebApiDelegate {
public:
    virtual ~TalkWebApiDelegate() = default;
    virtual void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t /*fileID*/) { }
    virtual void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t /*fileID*/) { }
    // Picture / voice: the file's address on the service; gift / text: the
    // reply's "<msg>".
    virtual void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t /*fileID*/, const std::string& /*fileURL*/) { }
    virtual void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t /*fileID*/, const std::string& /*filePath*/) { }
    virtual void onTalkWebApiProgress(TalkWebApiWrapper*, int32_t /*fileID*/, int32_t /*percent*/) { }
};

// Who sends a message form post: the credentials and the account's handle
// as they were when the user acted, taken on the main thread then and
// carried to the worker that posts, so that a post that starts after
// another account signed in still goes out, and is answered, as the
// account that sent it.
struct MessageSender {
    AccountCredentials credentials;
    platform::UserHandle account;
    // The signed-in account now (the main thread, at the user's act).
    static MessageSender now() { return { currentCredentials(), platform::UserHandle::current() }; }
};

class TalkWebApiWrapper : private NSHttpRawPostDelegate {
public:
    using Fields = std::map<std::string, std::string>;
    static constexpr const char* kThumbnailMark = "&h=150&w=150&ratio=0";

    TalkWebApiWrapper();
    ~TalkWebApiWrapper() override;
    TalkWebApiWrapper(const TalkWebApiWrapper&) = delete;
    TalkWebApiWrapper& operator=(const TalkWebApiWrapper&) = delete;

    void setDelegate(TalkWebApiDelegate* delegate) { m_delegate = delegate; }
    // Where the chat screen keeps the thumbnail of a local picture (moved
    // along with the picture after an upload). Unset: no thumbnail moves.
    void setSmallImagePathRule(std::function<std::string(const std::string& localPath)> rule);

    // Picture or voice file; -1 when the media type has no upload address.
    int32_t UploadFile(const std::string& localPath, int64_t mediaType, const TalkMsg& message);
    // Form post of an SMS message (kind 1) or a one-to-one gift (kind 2) of
    // SENDER, sent on the calling thread; -1, nothing sent, for other kinds.
    int32_t ASIFormDataRequestUploadMessageWithMediaType(int64_t mediaType, const Fields& info, const MessageSender& sender);
    // The same, sent by the signed-in account (on the main thread).
    int32_t ASIFormDataRequestUploadMessageWithMediaType(int64_t mediaType, const Fields& info)
    {
        return ASIFormDataRequestUploadMessageWithMediaType(mediaType, info, MessageSender::now());
    }
    // The same fields as a raw multipart post of the signed-in account.
    int32_t UploadMessageWithMediaType(int64_t mediaType, const Fields& info);
    // -1 when a download for that message is running already (asked to
    // show its file when done, that one then shows it).
    int32_t DownloadFile_MediaType_talkMsg_downloadFinishedShow(const std::string& url, int64_t mediaType,
        const TalkMsg* message, bool showWhenDone);
    int32_t DownloadFile_MediaType_talkMsg(const std::string& url, int64_t mediaType, const TalkMsg* message);

    // The job, valid on the main thread until its report has returned.
    TalkWebApiJob* FindJobByFileId(int32_t fileId);
    TalkWebApiJob* CanFindMsgID(uint64_t msgId);
    size_t jobCount() const;
    // Ends every transfer without reports.
    void releaseAllJob();

    // direction 0 (upload) only; the addresses that name their sender name
    // ACCOUNT (the signed-in one when not given).
    static std::optional<std::string> getUrlByMediaType(int64_t mediaType, int direction, int64_t messageKind, const std::string& account);
    static std::optional<std::string> getUrlByMediaType(int64_t mediaType, int direction, int64_t messageKind)
    {
        return getUrlByMediaType(mediaType, direction, messageKind, currentCredentials().account);
    }
    static std::string getMediaStringByType(int64_t mediaType);
    static bool isDownloadBigImageByURLString(const std::string& url);

private:
    std::unique_ptr<TalkWebApiJob> newJob(int32_t kind, int64_t mediaType);
    // The address and fields of a message form post, the job filled; nullopt
    // for a kind without one.
    std::optional<std::string> prepareMessage(int64_t mediaType, const Fields& info, bool withCa, const MessageSender& sender,
        std::vector<std::pair<std::string, std::string>>& fields, TalkWebApiJob& job);
    int32_t addJob(std::unique_ptr<TalkWebApiJob> job);
    void removeJob(int32_t fileId);
    TalkWebApiJob* findRaw(NSHttpRawPost* post);
    // Lookups that check the job's kind under the lock, so a start on a
    // worker thread never races the check.
    TalkWebApiJob* findJobOfKind(int32_t fileId, int32_t kind);
    TalkWebApiJob* findRawOfKind(NSHttpRawPost* post, int32_t kind);
    // Whether a download for the message runs; asked to show it when done,
    // the running one then does.
    bool joinRunningDownload(uint64_t msgId, bool showWhenDone);

    void onHttpRawSendData(NSHttpRawPost* post, int32_t bytes) override;
    void onHttpRawFinished(NSHttpRawPost* post) override;
    void onHttpRawFailed(NSHttpRawPost* post) override;
    void uploadReply(int32_t fileId, const std::string& reply);
    void deliverUploadReply(TalkWebApiJob& job, const std::string& ret, const std::string& reply);
    void uploadFailed(int32_t fileId, const std::string& reply);
    void downloadProgress(int32_t fileId, const platform::HttpProgress& progress, uint64_t newBytes);
    void downloadDone(int32_t fileId, const platform::HttpReply& reply);
    void moveFile(const std::string& from, const std::filesystem::path& to, const char* label);

    mutable std::mutex m_mutex;
    int32_t m_fileId { 0 };
    std::vector<std::unique_ptr<TalkWebApiJob>> m_jobs;
    TalkWebApiDelegate* m_delegate { nullptr };
    std::function<std::string(const std::string&)> m_smallImagePath;
    // Main-thread tasks queued by form posts check it before touching this.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// A message form post of the account signed in now (made on the main
// thread as the user sends) to run on a worker: it goes out and is answered
// as that account however late the worker runs, through WRAPPER, which it
// hands back to the main thread to be let go of there.
std::function<void()> messagePostOffMain(std::shared_ptr<TalkWebApiWrapper> wrapper, int64_t mediaType, TalkWebApiWrapper::Fields fields);

}
