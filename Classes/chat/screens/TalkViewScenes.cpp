// Scenes in the chat screen: which scene a peer's messages carry, the
// chat's background (the user's own picture, else the scene's, else the
// built-in one), the download of a scene's background and tips from the
// service, and the one-time scene-start tip.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/shell/Preferences.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace murrex {

using platform::UserDefaults;
using platform::ui::Image;

namespace {
constexpr const char* kSceneKey = "SceneID";
constexpr const char* kNewFriendKey = "TalkView_InNewFriendView";
constexpr const char* kSceneStartPrefix = "+SceneStartTip+";

int32_t inRange(int32_t s)
{
    return s >= 1 && s <= 100 ? s : 0;
}
}

void TalkView::setSceneID(int32_t id)
{
    UserDefaults::account().set(kSceneKey, platform::PlistValue(int64_t(id)));
    UserDefaults::account().synchronize();
}

int32_t TalkView::getSceneID()
{
    return int32_t(UserDefaults::account().integer(kSceneKey));
}

void TalkView::setInNewFriendView(bool on)
{
    // Every showing of a tab sets it: the file is written only when it
    // changes.
    if (isInNewFriendView() == on)
        return;
    UserDefaults::account().set(kNewFriendKey, platform::PlistValue(on));
    UserDefaults::account().synchronize();
}

bool TalkView::isInNewFriendView()
{
    return UserDefaults::account().boolean(kNewFriendKey);
}

void TalkView::setSceneID_forUserName(int32_t id, const std::string& userName)
{
    UserDefaults::account().set(md5HexString(userName), platform::PlistValue(std::to_string(id)));
    UserDefaults::account().synchronize();
}

std::optional<std::string> TalkView::getSceneIDByPerFriendUserName(const std::string& userName)
{
    auto& defaults = UserDefaults::account();
    std::string key = md5HexString(userName);
    if (!defaults.contains(key))
        return std::nullopt;
    return defaults.string(key);
}

int32_t TalkView::getSceneIDByUserName(const std::optional<std::string>& userName, DB* store)
{
    int32_t s = isInNewFriendView() ? getSceneID() : 0;
    if (!userName)
        return s;
    if (s == 0)
        return store ? inRange(store->getSceneIdByBuddyName(*userName)) : 0;
    if (auto stored = getSceneIDByPerFriendUserName(*userName))
        return int32_t(ChatBodyFormats::integerValue(*stored));
    return s;
}

int32_t TalkView::initSceneIDWithUserName(const std::string& userName)
{
    if (userName.empty())
        return 0;
    DB* store = m_context.store;
    int32_t s = 0;
    if (store && store->GetUnReadOfTalkMsgByName(userName) >= 1) {
        s = store->getSceneIdByBuddyName(userName);
    } else {
        s = isInNewFriendView() ? getSceneID() : 0;
        if (s == 0 && store)
            s = inRange(store->getSceneIdByBuddyName(userName));
    }
    if (getSceneIDByPerFriendUserName(userName))
        setSceneID_forUserName(s, userName);
    return s;
}

Image TalkView::getImageByNormalScene()
{
    return Image::named("MurrexChatBg_907@2x.jpg");
}

Image TalkView::getSceneImageSceneID(int32_t sceneId, bool serviceAccount)
{
    if (sceneId == 0 || serviceAccount)
        return getImageByNormalScene();
    std::string k = std::to_string(sceneId);
    std::string address = talkBackgroundImage(k);
    if (!address.empty()) {
        Image image = loadCachedImageFile(address, k);
        if (!image.isNull())
            return image;
    }
    threadSceneXmAndTipslAndTalkBg(k);
    return getImageByNormalScene();
}

void TalkView::setBKGImageView(int32_t sceneId)
{
    Image image;
    if (talkViewHooks().customBackgroundPath) {
        std::string path = talkViewHooks().customBackgroundPath(fixedString(_buddyInfo.username));
        if (!path.empty())
            image = Image::fromFile(path);
    }
    if (image.isNull())
        image = getSceneImageSceneID(sceneId, _bIsMiShu);
    if (!image.isNull() && m_background)
        m_background->setImage(image);
}

// On the web queue: learn the scene's background and fetch the picture
// into the image cache; back on the main thread the open chat of that
// scene shows it.
void TalkView::threadSceneXmAndTipslAndTalkBg(const std::string& k)
{
    platform::DispatchQueue* queue = m_context.web;
    if (!queue)
        return;
    std::weak_ptr<bool> alive = m_alive;
    queue->async([this, alive, k, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto info = fetchSceneInfo(ChatBodyFormats::integerValue(k));
        if (!info)
            return;
        const std::string& b = info->background;
        // A background is fetched only from the service's own hosts.
        if (b.empty() || hasCachedImageFile(b, k) || !isServiceMediaAddress(b))
            return;
        // Kept through the handle of the account that opened the chat: once
        // that account has signed out, the address and the picture are
        // nobody's, so nothing more is fetched and no chat is redrawn.
        if (!saveTalkBackgroundImage(b, k, account))
            return;
        auto bytes = fetchServicePicture(b);
        if (!bytes || bytes->empty() || Image::fromData(*bytes).isNull())
            return;
        if (!account.writeFile(cacheImageFileName(b, k), *bytes))
            return;
        platform::runOnMain([this, alive, k] {
            if (alive.expired() || _talkMode != ChatScreenModeSingle)
                return;
            if (std::to_string(m_sceneId) != k)
                return;
            setBKGImageView(m_sceneId);
        });
    });
}

void TalkView::showSceneStartTipMessageWithFriendInfo(const FriendInfo& info, int32_t sceneId)
{
    DB* store = m_context.store;
    if (!store)
        return;
    std::string peer = fixedString(info.username);
    std::string own = ownAccount();
    std::string tip;
    if (store->getSceneStartTipMsgIDByFromName(own, peer, &tip, kSceneStartPrefix) != 0)
        return;
    if (store->getTalkMsgCountByFromName_toName(peer, own) < 1)
        return;
    if (!TalkViewWarnMessage::sharedInstance().getTalkViewTipByScene(sceneId).empty()) {
        showSceneStartTip(sceneId);
        return;
    }
    platform::DispatchQueue* queue = m_context.web;
    if (!queue)
        return;
    std::weak_ptr<bool> alive = m_alive;
    queue->async([this, alive, sceneId, peer, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto info = fetchSceneInfo(sceneId);
        if (!info)
            return;
        // The tip goes to the chat it was asked for, on the main thread, and
        // only when no other opening added one meanwhile.
        platform::runOnMain([this, alive, sceneId, peer, tips = info->tips] {
            if (!tips.empty())
                TalkViewWarnMessage::sharedInstance().insertSceneMessagewithSceneID(sceneId, tips);
            if (alive.expired() || !isShowing(peer) || TalkViewWarnMessage::sharedInstance().getTalkViewTipByScene(sceneId).empty())
                return;
            std::string existing;
            if (m_context.store && m_context.store->getSceneStartTipMsgIDByFromName(ownAccount(), peer, &existing, kSceneStartPrefix) != 0)
                return;
            showSceneStartTip(sceneId);
        });
    });
}

// The scene-start tip as an own message to the open peer.
void TalkView::showSceneStartTip(int32_t sceneId)
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    std::string tip = TalkViewWarnMessage::sharedInstance().getTalkViewTipByScene(sceneId);
    if (tip.empty())
        return;
    TalkMsg m {};
    setFixedText(m.from, ownAccount());
    setFixedText(m.to, fixedString(_buddyInfo.username));
    m.msgId = nextMsgId();
    m.tick = platform::unixSeconds();
    m.type = TalkMsgTypeTalk;
    m.status = ChatMessageStatusRead;
    m.sceneId = sceneId;
    setFixedText(m.body, ChatBodyFormats::cmdStringBySceneStartTipType(sceneId, tip));
    if (m_context.store) {
        m_context.store->AddTalkMsg(&m);
        m_context.store->AddRecentTalk(m, 1, false);
    }
    insertTalkMsg(m, true);
    _msgList.push_back(m);
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
}

}
