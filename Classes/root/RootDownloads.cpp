// The root's background downloads.
#include "Classes/root/RootDownloads.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/FriendInfoExtra.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootNotifications.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpClient.h"

#include <chrono>
#include <optional>
#include <utility>

namespace murrex {

namespace {

// The account the download running on this thread was started for: what
// it keeps goes through that account's handle, so a result that arrives
// after another account signed in is dropped, never written into the new
// account's files. The download carries it (CarriedUserHandle): what it
// starts in turn (the roster's download once the address book is read) is
// that account's too, never the one signed in meanwhile.
platform::UserHandle startedFor() { return platform::UserHandle::current(); }

using root::post;

// The picture as the stored head image, or nothing when it is no picture
// (or redraws to 2 bytes or fewer).
std::optional<std::string> headImagePng(const std::string& bytes)
{
    auto png = roundedImagePngData(bytes, true, 150, 150);
    if (!png || png->size() <= 2)
        return std::nullopt;
    return png;
}

}

RootDownloads::RootDownloads(Env env)
    : m_env(std::move(env))
    , m_workers("murrex.download", m_env.runInBackground)
{
}

RootDownloads::~RootDownloads()
{
    finish();
}

void RootDownloads::finish()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    *m_alive = false;
    m_workers.finish();
}

bool RootDownloads::background(std::function<void()> work)
{
    return m_workers.run([account = platform::UserHandle::current(), credentials = currentCredentials(), work = std::move(work)] {
        CarriedCredentials carried(credentials);
        platform::CarriedUserHandle started(account);
        work();
    });
}

void RootDownloads::onMain(std::function<void()> work)
{
    auto guarded = [alive = m_alive, work = std::move(work)] {
        if (*alive)
            work();
    };
    if (m_env.runOnMain)
        m_env.runOnMain(std::move(guarded));
    else
        platform::RunLoop::main().post(std::move(guarded));
}

bool RootDownloads::downLoadHeadImage(const FriendInfo& info)
{
    const platform::UserHandle account = startedFor();
    bool written = false;
    std::string face = fixedString(info.faceUrl);
    if (!hasHeadImageFile(&info)) {
        if (!face.empty()) {
            auto bytes = m_env.fetchImage ? m_env.fetchImage(face) : fetchServicePicture(face);
            if (bytes)
                if (auto png = headImagePng(*bytes)) {
                    saveHeadImageFile(info, png->data(), int32_t(png->size()), false, account);
                    written = account.inUse();
                }
        }
        if (!written) {
            // The address-book photo of the number stands in.
            if (auto photo = contactPhotoData(fixedText(info.username)))
                if (auto png = headImagePng(*photo)) {
                    saveHeadImageFile(info, png->data(), int32_t(png->size()), false, account);
                    written = account.inUse();
                }
        }
    }
    ImageCache::Update(fixedText(info.username), loadHeadImage(&info));
    if (written) {
        post("jeijrUserHead", fixedString(info.username));
        RootHooks* hooks = m_env.hooks;
        onMain([hooks] {
            if (hooks && hooks->refreshChatHeadImages)
                hooks->refreshChatHeadImages();
        });
    }
    return written;
}

void RootDownloads::downloadRosterHeads(const std::vector<FriendInfo>& page)
{
    for (const FriendInfo& record : page)
        downLoadHeadImage(record);
}

void RootDownloads::storeExtras(uint32_t uid, const WebUserExtras& extras, bool withGrowth)
{
    if (!m_env.store)
        return;
    FriendInfoExtra extra;
    extra.userId = std::to_string(uid);
    if (withGrowth)
        extra.grownNumber = extras.growth;
    extra.charm = extras.charm;
    extra.starts = extras.stars;
    extra.tyrant = extras.tyrant;
    extra.radioChargePrice = extras.audioPrice;
    extra.videoChargePrice = extras.videoPrice;
    m_env.store->insertOrUpdateInfoExtra(extra);
}

void RootDownloads::ThreadMyHead()
{
    const platform::UserHandle handle = startedFor();
    std::string account = currentCredentials().account;
    FriendInfo record {};
    WebUserExtras extras;
    if (account.empty() || !fetchUserInfo(account, record, extras, handle))
        return;
    const bool kept = handle.write("the own profile", [&] {
        storeExtras(record.uid, extras, false);
        std::string large = fixedString(record.largeUrl);
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.blueMark, fixedText(record.memberBlue));
            setFixedText(g_settings.redMark, fixedText(record.memberRed));
            g_settings.yellowMark = record.memberYellow;
            setFixedText(g_settings.largeHeadImage, std::string_view(large).substr(0, utf8PrefixLength(large, 319)));
            setFixedText(g_settings.nickName, fixedText(record.showName));
        }
        if (!large.empty())
            handle.setDefault("userHeadPath", platform::PlistValue(large));
        return true;
    });
    if (!kept)
        return;
    setFixedText(record.username, account);
    post("gsjalUserSign", account);
    // Screens shown before the profile came (the More tab's head row right
    // after a sign-in) show its name and head now.
    onMain([] { post(ShellEvents::OwnNameChanged); });
    if (downLoadHeadImage(record))
        updateGlobalSettings(handle, "the own head's file name",
            [&](GlobalSettingsRecord& settings) { setFixedText(settings.headImageName, headImageFileName(&record)); });
}

void RootDownloads::afterProfile(const FriendInfo& record, bool)
{
    std::string userName = fixedString(record.username);
    post("dkkk647xx", userName);
    RootHooks* hooks = m_env.hooks;
    // The conversation rows are the main thread's: it rebuilds them.
    onMain([hooks, userName] {
        if (hooks && hooks->conversationShows && hooks->conversationShows(userName) && hooks->refreshMessageList)
            hooks->refreshMessageList();
    });
    onMain([hooks, record] {
        if (hooks && hooks->refreshFriendRow)
            hooks->refreshFriendRow(record);
    });
}

void RootDownloads::ThreadWebUserInfo(FriendInfo record)
{
    const platform::UserHandle account = startedFor();
    std::string userName = fixedString(record.username);
    WebUserExtras extras;
    bool fetched = fetchUserInfo(userName, record, extras, account);
    // A reply of an account no longer in use is dropped by the writes, and
    // nothing else of it is told.
    if (!fetched && !account.inUse())
        return;
    if (fetched) {
        bool own = false;
        if (!account.write("a friend's profile", [&] {
                storeExtras(record.uid, extras, false);
                own = userName == currentCredentials().account && !isServiceShortNumber(userName);
                if (!own && m_env.store) {
                    record.destroy = record.destroy || m_env.store->findFriendIsTraceless(userName);
                    if (record.states != 1)
                        m_env.store->AddFriendRecord(record);
                }
                return true;
            })
            || own)
            return;
        if (m_env.hooks && m_env.hooks->putFriend)
            onMain([hooks = m_env.hooks, record, account] {
                account.write("a friend's profile", [&] {
                    hooks->putFriend(record);
                    return true;
                });
            });
        downLoadHeadImage(record);
        post("gsjalUserSign", userName);
    }
    afterProfile(record, true);
}

void RootDownloads::ThreadWebStrangerInfo(FriendInfo record)
{
    std::string userName = fixedString(record.username);
    RootHooks* hooks = m_env.hooks;
    WebUserExtras extras;
    std::string bookName = hooks && hooks->contactName ? hooks->contactName(userName) : std::string();
    const platform::UserHandle account = startedFor();
    bool fetched = fetchStrangerInfo(userName, record, bookName, extras);
    if (!fetched && !account.inUse())
        return;
    if (fetched) {
        if (!isServiceShortNumber(userName)) {
            // The lookup was asked while the roster did not list the user;
            // a roster page read since makes them a friend, and a stranger's
            // profile (its status says stranger) then changes nothing of
            // theirs, in the store or in the roster, whichever comes first.
            DB* store = m_env.store;
            if (!account.write("a stranger's profile", [&] {
                    if (store) {
                        record.destroy = record.destroy || store->findFriendIsTraceless(userName);
                        if (record.stranger)
                            store->AddStrangerRecord(record);
                        else
                            store->AddFriendRecord(record);
                    }
                    return true;
                }))
                return;
            // The roster's records are the main thread's.
            onMain([hooks, record, account] {
                account.write("a stranger's profile", [&] {
                    if (hooks && hooks->putFriend)
                        hooks->putFriend(record);
                    return true;
                });
            });
        }
        if (!account.write("a stranger's profile", [&] {
                storeExtras(record.uid, extras, true);
                return true;
            }))
            return;
        downLoadHeadImage(record);
        post("gsjalUserSign", userName);
    }
    afterProfile(record, true);
    onMain([hooks, userName] {
        if (hooks && hooks->refreshNewFriendInfo)
            hooks->refreshNewFriendInfo(userName);
    });
}

std::optional<bool> RootDownloads::queryPhoneBinding()
{
    std::string account = currentCredentials().account;
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::SecondApplication, "user/getbinemobile.php");
    url.param("username", account).param("stamp", stamp).param("pwd", signStamp(SignFamily::PhoneBinding, account, stamp));
    platform::HttpClient client;
    platform::HttpRequest request;
    request.url = url.str();
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(20);
    platform::HttpReply reply = client.perform(request);
    // No answer is not a binding: only a reply of the service decides.
    if (!reply.transportOk() || reply.status != 200 || reply.body.empty())
        return std::nullopt;
    std::string ret = xmlTag(reply.body, "retVal");
    return ret.empty() || ret == "0";
}

void RootDownloads::ThreadBind()
{
    // The binding is the asking account's: its handle is taken before the
    // query waits for the service.
    const platform::UserHandle account = startedFor();
    std::optional<bool> bound = queryPhoneBinding();
    platform::RunLoop::main().post([bound, account] { OnBindAck(bound, account); });
}

void RootDownloads::OnBindAck(std::optional<bool> bound, const platform::UserHandle& account)
{
    if (!bound || !*bound)
        return;
    updateGlobalSettings(account, "the phone binding", [](GlobalSettingsRecord& settings) { settings.phoneBound = 1; });
}

void RootDownloads::ThreadgetWeixinShareMsg()
{
    refreshShareTexts(startedFor());
}

void RootDownloads::startProfileDownloads()
{
    background([this] { ThreadMyHead(); });
    background([this] { ThreadgetWeixinShareMsg(); });
}

void RootDownloads::RefreshUserHeadAndSign(const FriendInfo& record)
{
    background([this, record] { ThreadWebUserInfo(record); });
}

void RootDownloads::RefreshStrangersInfo(const FriendInfo& record)
{
    background([this, record] { ThreadWebStrangerInfo(record); });
}

void RootDownloads::getAllRostersAgainFromServer()
{
    RootHooks* hooks = m_env.hooks;
    if (hooks && hooks->refetchRoster)
        background([hooks] { hooks->refetchRoster(startedFor()); });
}

bool RootDownloads::waitStep()
{
    std::unique_lock lock(m_stopMutex);
    return !m_stopped.wait_for(lock, m_env.addressBookStep, [this] { return m_stopping; });
}

void RootDownloads::threadGetAllRosters()
{
    RootHooks* hooks = m_env.hooks;
    if (!hooks || !hooks->startRosterFetch)
        return;
    background([this, hooks] {
        // Friends without a head image of their own take the photo of
        // their number in the address book: it must be read first.
        while (hooks->addressBookLoaded && !hooks->addressBookLoaded())
            if (!waitStep())
                return;
        hooks->startRosterFetch();
    });
}

}
