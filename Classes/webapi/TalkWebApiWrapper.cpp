// Chat-media transfers.
#include "Classes/webapi/TalkWebApiWrapper.h"

#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/RequestFields.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"

#include "Classes/common/FixedText.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace murrex {

TalkWebApiWrapper::TalkWebApiWrapper() = default;

// The token is cleared before the jobs go, so a task already queued for the main loop finds it
// false and touches no member. Destroy the wrapper on the main thread, where those tasks check the
// token.
TalkWebApiWrapper::~TalkWebApiWrapper()
{
    *m_alive = false;
    releaseAllJob();
}

// The rule turns the local path of a full picture into that of its small copy. Unset,
// deliverUploadReply leaves the small copy where it is.
void TalkWebApiWrapper::setSmallImagePathRule(std::function<std::string(const std::string&)> rule)
{
    m_smallImagePath = std::move(rule);
}

// No value means that this combination cannot be sent, which the callers turn into -1. Kind 1 goes
// to the SMS page for media types 1, 2, 3 and 5. Kind 2 sends types 2 and 3 to the media upload
// and type 5 to the gift page, while type 1 has no address there. Type 4 has none at all, though
// getMediaStringByType names it.
std::optional<std::string> TalkWebApiWrapper::getUrlByMediaType(int64_t mediaType, int direction, int64_t messageKind,
    const std::string& sender)
{
    if (direction != 0)
        return std::nullopt;
    // The account is a settings text; it goes into the query escaped.
    std::string account = escapeUrlComponent(sender);
    // hostBaseAddress strips trailing slashes, so the path can be appended with its own.
    std::string sms = hostBaseAddress(HostKind::Application) + "/sms/index.php?username=" + account;
    switch (mediaType) {
    case 1:
        if (messageKind == 1)
            return sms;
        return std::nullopt;
    case 2:
    case 3:
        if (messageKind == 1)
            return sms;
        if (messageKind == 2 || messageKind == 4)
            return hostBaseAddress(HostKind::SecondApplication) + "/media/upload.php";
        return std::nullopt;
    case 5:
        if (messageKind == 1)
            return sms;
        if (messageKind == 2)
            return hostBaseAddress(HostKind::Application) + "/sns/send_gift_v3.php?username=" + account;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The value of the form field "media". Type 1, a plain message, has no name and gives "".
std::string TalkWebApiWrapper::getMediaStringByType(int64_t mediaType)
{
    switch (mediaType) {
    case 2:
        return "image";
    case 3:
        return "audio";
    case 4:
        return "video";
    case 5:
        return "gift";
    default:
        return {};
    }
}

// An address without the thumbnail mark counts as the full file, so voice files without it are
// also stored under the plain name.
bool TalkWebApiWrapper::isDownloadBigImageByURLString(const std::string& url)
{
    return url.find(kThumbnailMark) == std::string::npos;
}

// The job is not listed yet, so the caller can fill it without the lock; no other thread can reach
// it before addJob.
std::unique_ptr<TalkWebApiJob> TalkWebApiWrapper::newJob(int32_t kind, int64_t mediaType)
{
    auto job = std::make_unique<TalkWebApiJob>();
    job->jobKind = kind;
    job->mediaType = mediaType;
    return job;
}

// The number is given and the job listed under one lock, so ids in the list follow its order. The
// id is copied first because the move leaves `job` null.
int32_t TalkWebApiWrapper::addJob(std::unique_ptr<TalkWebApiJob> job)
{
    std::lock_guard lock(m_mutex);
    job->fileId = ++m_fileId;
    int32_t id = job->fileId;
    m_jobs.push_back(std::move(job));
    return id;
}

// Destroys the job, so pointers from the find methods dangle afterwards. The methods that end a
// transfer therefore call this last. An unknown id is ignored.
void TalkWebApiWrapper::removeJob(int32_t fileId)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_jobs, [&](const auto& job) { return job->fileId == fileId; });
}

// The pointer outlives the lock. It stays good while the list grows, since the list holds
// unique_ptrs, but only until removeJob or releaseAllJob drops the job.
TalkWebApiJob* TalkWebApiWrapper::FindJobByFileId(int32_t fileId)
{
    std::lock_guard lock(m_mutex);
    for (auto& job : m_jobs) {
        if (job->fileId == fileId)
            return job.get();
    }
    return nullptr;
}

// An id belongs to one job, so the search stops at the first match. A job of the other kind gives
// null, which keeps an upload from being counted as a download (0 is an upload, 1 a download).
TalkWebApiJob* TalkWebApiWrapper::findJobOfKind(int32_t fileId, int32_t kind)
{
    std::lock_guard lock(m_mutex);
    for (auto& job : m_jobs) {
        if (job->fileId == fileId)
            return job->jobKind == kind ? job.get() : nullptr;
    }
    return nullptr;
}

// `post` must not be null: downloads and form posts have no raw post, and a null would match the
// first of them.
TalkWebApiJob* TalkWebApiWrapper::findRawOfKind(NSHttpRawPost* post, int32_t kind)
{
    std::lock_guard lock(m_mutex);
    for (auto& job : m_jobs) {
        if (job->rawPost.get() == post)
            return job->jobKind == kind ? job.get() : nullptr;
    }
    return nullptr;
}

// Finds an upload or a download, whichever was listed first; joinRunningDownload looks at
// downloads alone.
TalkWebApiJob* TalkWebApiWrapper::CanFindMsgID(uint64_t msgId)
{
    std::lock_guard lock(m_mutex);
    for (auto& job : m_jobs) {
        if (job->msgId == msgId)
            return job.get();
    }
    return nullptr;
}

// Search and change share one lock, so the download cannot be removed in between. The flag is only
// ever raised: a later request that wants nothing shown does not undo an earlier tap.
bool TalkWebApiWrapper::joinRunningDownload(uint64_t msgId, bool showWhenDone)
{
    std::lock_guard lock(m_mutex);
    auto running = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto& job) { return job->msgId == msgId && job->jobKind == 1; });
    if (running == m_jobs.end())
        return false;
    // A tap on a voice message whose download started on its arrival: the
    // running download plays it when it ends, rather than dropping the tap.
    if (showWhenDone)
        (*running)->showWhenDone = true;
    return true;
}

TalkWebApiJob* TalkWebApiWrapper::findRaw(NSHttpRawPost* post)
{
    std::lock_guard lock(m_mutex);
    for (auto& job : m_jobs) {
        if (job->rawPost.get() == post)
            return job.get();
    }
    return nullptr;
}

size_t TalkWebApiWrapper::jobCount() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

// The list is emptied under the lock, but the transfers are stopped outside it, since their
// reports take the same mutex in the find methods. A report that still comes in finds no job and
// is dropped.
void TalkWebApiWrapper::releaseAllJob()
{
    std::vector<std::unique_ptr<TalkWebApiJob>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs) {
        if (job->download)
            job->download->cancel();
        if (job->rawPost)
            job->rawPost->Close();
    }
}

// Returns the new job's id, or -1 with nothing listed when the message has no upload address. The
// outcome comes later through the raw post's callbacks.
int32_t TalkWebApiWrapper::UploadFile(const std::string& localPath, int64_t mediaType, const TalkMsg& message)
{
    // Only the address is chosen this way: media of an SMS message go where those of a talk
    // message go, while the job keeps the message's own type.
    int64_t kind = message.type == TalkMsgTypeSMS ? TalkMsgTypeTalk : message.type;
    AccountCredentials credentials = currentCredentials();
    auto url = getUrlByMediaType(mediaType, 0, kind, credentials.account);
    if (!url)
        return -1;
    auto post = NSHttpRawPost::create();
    post->SetUrl(*url);
    // The digest takes the account as it is; the escaped form is for the query alone.
    post->AddParam("pwd", md5HexString(credentials.account + signingSecret(SigningSecret::UploadSalt)));
    post->AddParam("username", credentials.account);
    post->AddParam("media", getMediaStringByType(mediaType));
    post->AddFile("attachment", localPath);

    auto job = newJob(0, mediaType);
    job->rawPost = post;
    setFixedText(job->localPath, localPath);
    setFixedText(job->fromName, fixedText(message.from));
    setFixedText(job->toName, fixedText(message.to));
    job->msgId = message.msgId;
    job->msgType = message.type;
    job->clusterId = message.clusterId;
    // The delegate is in place before the job is listed, so a releaseAllJob
    // on another thread that closes the post also silences it for good.
    post->setDelegate(this);
    int32_t id = addJob(std::move(job));
    // Posted only once the job is listed, because the callbacks find their job by its post. A
    // report that came earlier would be dropped.
    post->Post();
    return id;
}

// The common part of both message routes: it fills `fields` and `job` and returns the address.
// Without one the job was never listed, so the caller simply lets it go.
std::optional<std::string> TalkWebApiWrapper::prepareMessage(int64_t mediaType, const Fields& info, bool withCa,
    const MessageSender& sender, std::vector<std::pair<std::string, std::string>>& fields, TalkWebApiJob& job)
{
    int64_t kind = requestIntField(info, "type");
    auto url = getUrlByMediaType(mediaType, 0, kind, sender.credentials.account);
    // Only SMS messages and one-to-one gifts travel this way; anything else
    // gets no job and no id of an earlier one.
    if (!url || (kind != 1 && kind != 2))
        return std::nullopt;
    bool gift = mediaType == 5;
    // Encrypted with the sender's account key. The form and the job's toName both carry this text,
    // unlike UploadFile, which stores the receiver as the message names it.
    std::string receiver = encryptWithAccountKey(requestField(info, "toName"), sender.credentials);
    if (kind == 1) {
        fields = { { "msg", gift ? requestField(info, "giftID") : requestField(info, "body") }, { "pwd", requestField(info, "pwd") },
            { "cmd", requestField(info, "cmd") }, { "receive", receiver }, { "type", requestField(info, "mediaType") },
            { "sign", requestField(info, "sign") } };
        // Anything but a gift becomes type 1, whatever type was asked for. deliverUploadReply
        // picks its branch by this: a type 2 sent as SMS must end in the branch that hands over
        // the reply's "msg", not in the one that reads an address and moves files.
        job.mediaType = gift ? 5 : 1;
        job.msgType = 1;
    } else {
        fields = { { "pwd", requestField(info, "pwd") }, { "username", requestField(info, "fromName") }, { "buddy", receiver },
            { "media", getMediaStringByType(mediaType) } };
        if (gift) {
            // "ca" goes out only by the form route, which passes withCa, and only when it has a
            // value.
            fields.emplace_back("giftid", requestField(info, "giftID"));
            if (withCa && !requestField(info, "ca").empty())
                fields.emplace_back("ca", requestField(info, "ca"));
        }
        // A scene id of 0 or below means no scene, and the field is left out.
        if (requestIntField(info, "sceneID") > 0)
            fields.emplace_back("sceneid", requestField(info, "sceneID"));
        setFixedText(job.localPath, " ");
        job.msgType = 2;
    }
    setFixedText(job.fromName, requestField(info, "fromName"));
    setFixedText(job.toName, receiver);
    setFixedText(job.className, requestField(info, "className"));
    // Text without digits gives message id 0.
    job.msgId = static_cast<uint64_t>(std::strtoull(requestField(info, "msgID").c_str(), nullptr, 10));
    job.giftId = gift ? static_cast<int32_t>(requestIntField(info, "giftID")) : 0;
    // Its answer is delivered for the account that sent it alone.
    job.account = sender.account;
    return url;
}

// Blocks the calling thread until the server has answered, so it belongs off the main thread;
// messagePostOffMain wraps it for that. The answer is handled on the main loop, which may have
// removed the job before the caller sees the returned id.
int32_t TalkWebApiWrapper::ASIFormDataRequestUploadMessageWithMediaType(int64_t mediaType, const Fields& info, const MessageSender& sender)
{
    platform::FormFields fields;
    auto job = newJob(0, mediaType);
    auto url = prepareMessage(mediaType, info, true, sender, fields, *job);
    if (!url)
        return -1;
    int32_t id = addJob(std::move(job));
    // The wrapper may go while the post blocks: after it, only the token
    // taken here may be touched, never a member.
    std::weak_ptr<bool> alive = m_alive;

    platform::HttpClient client;
    platform::HttpReply reply = client.postForm(*url, fields);
    // The task carries the id and not a job pointer, as releaseAllJob may have run meanwhile. Only
    // the transport is judged here; whether the service accepted the message is read from "retVal"
    // in uploadReply.
    platform::runOnMain([this, alive, id, reply] {
        auto token = alive.lock();
        if (!token || !*token)
            return;
        if (reply.transportOk())
            uploadReply(id, reply.body);
        else
            uploadFailed(id, reply.body);
    });
    return id;
}

std::function<void()> messagePostOffMain(std::shared_ptr<TalkWebApiWrapper> wrapper, int64_t mediaType, TalkWebApiWrapper::Fields fields)
{
    // The sender is taken now, while the closure is made, so a change of account before it runs
    // does not alter whose message it is. Run it once only: the first run moves the wrapper out.
    return [wrapper = std::move(wrapper), mediaType, fields = std::move(fields), sender = MessageSender::now()]() mutable {
        wrapper->ASIFormDataRequestUploadMessageWithMediaType(mediaType, fields, sender);
        // Hands the reference to the main loop, so that if it is the last one the destructor runs
        // there and not on the worker.
        platform::runOnMain([held = std::move(wrapper)] { });
    };
}

// Sends the same form as the blocking route, except for "ca", but through a raw post whose
// callbacks deliver the answer. Returns -1 with nothing listed when there is no address.
int32_t TalkWebApiWrapper::UploadMessageWithMediaType(int64_t mediaType, const Fields& info)
{
    platform::FormFields fields;
    auto job = newJob(0, mediaType);
    auto url = prepareMessage(mediaType, info, false, MessageSender::now(), fields, *job);
    if (!url)
        return -1;
    auto post = NSHttpRawPost::create();
    post->SetUrl(*url);
    for (auto& [name, value] : fields)
        post->AddParam(name, value);
    job->rawPost = post;
    post->setDelegate(this);
    int32_t id = addJob(std::move(job));
    post->Post();
    return id;
}

int32_t TalkWebApiWrapper::DownloadFile_MediaType_talkMsg(const std::string& url, int64_t mediaType, const TalkMsg* message)
{
    return DownloadFile_MediaType_talkMsg_downloadFinishedShow(url, mediaType, message, true);
}

// Here -1 is no failure: the message's download is already running and reports under its own id.
// Without a message there is nothing to match, so a new download is made each time.
int32_t TalkWebApiWrapper::DownloadFile_MediaType_talkMsg_downloadFinishedShow(const std::string& url, int64_t mediaType,
    const TalkMsg* message, bool showWhenDone)
{
    if (message && joinRunningDownload(message->msgId, showWhenDone))
        return -1;
    auto& files = TalkWebApiFileManager::shareInstance();
    // The small picture gets a name of its own with "_small", so it cannot overwrite the full one.
    std::filesystem::path destination = isDownloadBigImageByURLString(url) ? files.MakeLocalFilePath(url)
                                                                           : files.MakeLocalFilePath_small(url);
    platform::HttpRequest request = serviceMediaRequest(url);
    request.downloadPath = destination;
    auto job = newJob(1, mediaType);
    // The file is placed through the handle of the account that asked for
    // it: one that ends after that account signed out is thrown away.
    auto download = AsyncHttpRequest::createDownload(std::move(request), job->account, "a chat media file");
    job->download = download;
    setFixedText(job->localPath, destination.string());
    job->showWhenDone = showWhenDone;
    if (message) {
        setFixedText(job->fromName, fixedText(message->from));
        setFixedText(job->toName, fixedText(message->to));
        job->msgId = message->msgId;
        job->msgType = message->type;
        job->clusterId = message->clusterId;
    }
    // Listed before either way on from here, since downloadDone and downloadProgress look the job
    // up by id and ignore an unknown one.
    int32_t id = addJob(std::move(job));
    // Reports arrive on the main thread, where destruction cancels them.
    // Only the service's own hosts are asked: an address a peer made up
    // fails as a download that could not be made.
    if (!isServiceMediaAddress(url)) {
        platform::logInfo("webapi", "refused to fetch chat media from a host that is not the service's");
        std::weak_ptr<bool> alive = m_alive;
        // The refusal ends like any other download, in downloadDone, so the caller still gets an
        // id, the delegate hears of the failure and the job is removed.
        platform::runOnMain([this, alive, id] {
            auto token = alive.lock();
            if (!token || !*token)
                return;
            platform::HttpReply refused;
            refused.error = platform::HttpError::BadRequest;
            refused.errorText = "not an address of the service";
            downloadDone(id, refused);
        });
        return id;
    }
    // The handlers hold the bare wrapper with no token, so they rely on releaseAllJob cancelling
    // the download before the wrapper is gone.
    download->start([this, id](const platform::HttpReply& reply) { downloadDone(id, reply); },
        [this, id](const platform::HttpProgress& progress, uint64_t newBytes) { downloadProgress(id, progress, newBytes); });
    return id;
}

void TalkWebApiWrapper::downloadProgress(int32_t fileId, const platform::HttpProgress& progress, uint64_t newBytes)
{
    TalkWebApiJob* job = findJobOfKind(fileId, 1);
    if (!job) {
        platform::logDebug("webapi", "### Unkonw TalkWebAPI didReceiveBytes Progress");
        return;
    }
    job->expectedBytes = static_cast<int64_t>(progress.downloadTotal);
    // newBytes is what arrived since the last report, so it is added up here. 512 bytes of 2048
    // show as 25; fractions are cut off.
    job->doneBytes += static_cast<int64_t>(newBytes);
    // Without an announced length there is no percentage to show.
    if (job->expectedBytes > 0 && m_delegate)
        m_delegate->onTalkWebApiProgress(this, fileId, static_cast<int32_t>(job->doneBytes * 100.0 / job->expectedBytes));
}

// The single end of a download, whether finished, failed or refused. The job leaves the list here,
// so a second report for the same id would only be logged.
void TalkWebApiWrapper::downloadDone(int32_t fileId, const platform::HttpReply& reply)
{
    TalkWebApiJob* job = FindJobByFileId(fileId);
    if (!job) {
        platform::logDebug("webapi", "### Unkonw TalkWebAPI Request Finished");
        return;
    }
    bool complete = reply.ok();
    if (complete) {
        // A successful reply is not enough, as the file may be cut short: 900 bytes on disk
        // against an announced 1000 count as a failure. Without a Content-Length it is enough that
        // the file's size can be read.
        std::error_code error;
        auto size = std::filesystem::file_size(job->localPath, error);
        auto announced = reply.header("Content-Length");
        if (error || (announced && std::strtoull(announced->c_str(), nullptr, 10) != size))
            complete = false;
    }
    // What the screens keep of it (the message's status and file) is the
    // account's that started the transfer.
    job->account.write("a chat download's answer", [&] {
        if (m_delegate) {
            if (complete)
                m_delegate->onTalkWebApiDownloadFinished(this, fileId, job->localPath);
            else
                m_delegate->onTalkWebApiDownloadFailed(this, fileId);
        }
        return true;
    });
    // Removed only after the delegate has been called, so it can still look the job up by id. This
    // happens even if the account's handle did not run the block.
    removeJob(fileId);
}

void TalkWebApiWrapper::onHttpRawSendData(NSHttpRawPost* post, int32_t bytes)
{
    TalkWebApiJob* job = findRawOfKind(post, 0);
    if (!job) {
        platform::logDebug("webapi", "### Unkonw TalkWebAPI didSendBytes Progress");
        return;
    }
    // `bytes` is the newly sent part, as with downloads. A stream length of 0 or less gives no
    // percentage and must not be divided by.
    job->doneBytes += bytes;
    int32_t total = post->GetStreamLength();
    if (total > 0 && m_delegate)
        m_delegate->onTalkWebApiProgress(this, job->fileId, static_cast<int32_t>(job->doneBytes * 100 / total));
}

// Passes on the id, because uploadReply looks the job up itself and so serves both the raw post
// and the form route.
void TalkWebApiWrapper::onHttpRawFinished(NSHttpRawPost* post)
{
    if (TalkWebApiJob* job = findRaw(post))
        uploadReply(job->fileId, post->GetResponse());
}

void TalkWebApiWrapper::onHttpRawFailed(NSHttpRawPost* post)
{
    if (TalkWebApiJob* job = findRaw(post))
        uploadFailed(job->fileId, post->GetResponse());
    else
        platform::logDebug("webapi", "### Unkonw TalkWebAPI Request Failed");
}

// A failed post may still carry a reply, so its code and message are read for the delegate.
// Without digits in "retVal" resultCode is 0, so here 0 does not mean success.
void TalkWebApiWrapper::uploadFailed(int32_t fileId, const std::string& reply)
{
    TalkWebApiJob* job = FindJobByFileId(fileId);
    if (!job)
        return;
    job->resultCode = static_cast<int32_t>(std::strtol(xmlTag(reply, "retVal").c_str(), nullptr, 10));
    setFixedText(job->resultMsg, xmlTag(reply, "msg"));
    job->account.write("a chat upload's answer", [&] {
        if (m_delegate)
            m_delegate->onTalkWebApiUploadFailed(this, fileId);
        return true;
    });
    removeJob(fileId);
}

// A failed move is only logged, and the upload still counts as sent. `label` just tells the two
// moves apart in the log.
void TalkWebApiWrapper::moveFile(const std::string& from, const std::filesystem::path& to, const char* label)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error)
        platform::logDebug("webapi", std::string(label) + " " + error.message());
}

// Stores the reply's code and message in the job, then lets deliverUploadReply decide. The text of
// "retVal" goes along because the number alone cannot tell "0" from a text without digits.
void TalkWebApiWrapper::uploadReply(int32_t fileId, const std::string& reply)
{
    TalkWebApiJob* job = FindJobByFileId(fileId);
    if (!job)
        return;
    std::string ret = xmlTag(reply, "retVal");
    job->resultCode = static_cast<int32_t>(std::strtol(ret.c_str(), nullptr, 10));
    setFixedText(job->resultMsg, xmlTag(reply, "msg"));
    // What the screens keep of it (the message's status, its file under the
    // address) is the account's that sent it.
    job->account.write("a chat upload's answer", [&] {
        deliverUploadReply(*job, ret, reply);
        return true;
    });
    removeJob(fileId);
}

void TalkWebApiWrapper::deliverUploadReply(TalkWebApiJob& job, const std::string& ret, const std::string& reply)
{
    const int32_t fileId = job.fileId;
    // The first of two checks. A "retVal" of "5" fails here; an empty one converts to 0 and
    // passes, but is caught below, where the text itself must be "0".
    if (job.resultCode != 0) {
        if (m_delegate)
            m_delegate->onTalkWebApiUploadFailed(this, fileId);
        return;
    }
    auto& files = TalkWebApiFileManager::shareInstance();
    std::string localPath(fixedText(job.localPath));
    switch (job.mediaType) {
    case 2:
    case 3: {
        if (ret != "0") {
            if (m_delegate)
                m_delegate->onTalkWebApiUploadFailed(this, fileId);
            break;
        }
        // Both moves name their target by this address, exactly as a download of it would, so the
        // sender's copies are found under it without being fetched.
        std::string url = xmlTag(reply, "url");
        // Only pictures have a small copy. It is moved before the delegate is told, the full file
        // after, so during that call the full file is still at its old path.
        if (job.mediaType == 2 && m_smallImagePath)
            moveFile(m_smallImagePath(localPath), files.MakeLocalFilePath_small(url), "small");
        if (m_delegate)
            m_delegate->onTalkWebApiUploadFinished(this, fileId, url);
        // The sender's own copy now sits where the screens look for the
        // address's file.
        moveFile(localPath, files.MakeLocalFilePath(url), "big ");
        break;
    }
    // Messages and gifts have no address to report, so the delegate gets the reply's "msg" in its
    // place, and no file is moved.
    case 1:
    case 5:
        if (ret != "0") {
            if (m_delegate)
                m_delegate->onTalkWebApiUploadFailed(this, fileId);
        } else if (m_delegate) {
            m_delegate->onTalkWebApiUploadFinished(this, fileId, std::string(fixedText(job.resultMsg)));
        }
        break;
    default:
        break;
    }
}

}
