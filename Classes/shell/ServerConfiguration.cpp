/*
 * Keeps a pointer to the latest UpdateInfo record, taken from a notification, and answers the
 * getters from it or from fixed fallbacks while there is none. The pointer is atomic because the
 * notification and the getters may run on different threads; the record behind it is neither
 * copied nor freed here. The show-me value is also written to the global settings, where GetShowMe
 * finds it when the record has no usable one. The TrueHeart quit request stands apart from this:
 * one function shared by all instances, set and fetched under a mutex.
 */
#include "Classes/shell/ServerConfiguration.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <mutex>

namespace murrex {

namespace {
std::mutex g_quitMutex;
ServerConfiguration::QuitRequest g_trueHeartQuitRequest;
}

ServerConfiguration::ServerConfiguration(platform::NotificationCenter& center)
    : m_center(center)
{
    m_center.addObserver(this, "fjjUpdeae2", [this](const platform::Notification& n) { onUpdateInfo(n); });
}

ServerConfiguration::~ServerConfiguration() { m_center.removeObserver(this); }

std::string ServerConfiguration::siteAddress() { return serviceConfigString("shell.site_url", "http://www.murrex.com/"); }

void ServerConfiguration::onUpdateInfo(const platform::Notification& notification)
{
    // The payload may be posted as a pointer to const or to non-const. If neither type yields a
    // pointer, null is stored and the getters return to their fallback answers.
    const UpdateInfo* info = nullptr;
    if (auto p = notification.objectAs<const UpdateInfo*>())
        info = *p;
    else if (auto q = notification.objectAs<UpdateInfo*>())
        info = *q;
    m_updateInfo = info;
    if (!info)
        return;
    const int32_t showMe = info->showme;
    updateGlobalSettings([&](GlobalSettingsRecord& record) { record.showMe = showMe; });
    if (showMe == 1)
        platform::runOnMain([this] { refreshMoreHomeView(); });
}

void ServerConfiguration::refreshMoreHomeView() { m_center.post(kRefreshShowMeFlagNotification); }

int32_t ServerConfiguration::GetUpdateFlag() const
{
    const UpdateInfo* info = m_updateInfo.load();
    return info ? info->update : 0;
}

int32_t ServerConfiguration::GetShowMe() const
{
    const UpdateInfo* info = m_updateInfo.load();
    // Only 0 and 1 are answered straight from the record; for another value, such as 2, the
    // settings decide, as they do while there is no record.
    if (info && (info->showme == 0 || info->showme == 1))
        return info->showme;
    return g_settings.showMe;
}

std::string ServerConfiguration::GetUpdateUrl() const
{
    const UpdateInfo* info = m_updateInfo.load();
    return info ? fixedString(info->downurl) : siteAddress();
}

std::string ServerConfiguration::GetUpdateMsg() const
{
    const UpdateInfo* info = m_updateInfo.load();
    if (!info)
        return siteAddress();
    std::string text = fixedString(info->desc);
    size_t pos = 0;
    while ((pos = text.find("||", pos)) != std::string::npos) {
        text.replace(pos, 2, "\r\n");
        // Steps over the CR LF just written, so the search goes on behind it. "a|||b" becomes "a",
        // CR LF, "|b": the third bar has no partner left.
        pos += 2;
    }
    return text;
}

int32_t ServerConfiguration::GetMsmCount() const
{
    const UpdateInfo* info = m_updateInfo.load();
    return info ? info->msmCount : 0;
}

std::string ServerConfiguration::GetEveryMsmApi(int32_t index) const
{
    const UpdateInfo* info = m_updateInfo.load();
    // msmCount is a number carried in the record, so the index is checked against the real size of
    // the list as well.
    if (!info || index < 0 || index >= info->msmCount || static_cast<size_t>(index) >= info->msm.size())
        return {};
    return info->msm[static_cast<size_t>(index)];
}

std::string ServerConfiguration::updateNoticeText() const
{
    return "Murrex检测到更新的版本,请去Murrex官网或AppStore安装升级.\n\n" + GetUpdateMsg();
}

void ServerConfiguration::setTrueHeartQuitRequest(QuitRequest prepare)
{
    std::lock_guard lock(g_quitMutex);
    g_trueHeartQuitRequest = std::move(prepare);
}

void ServerConfiguration::StartTrueHeartQuitThread()
{
    // Posted first, so observers are told even when no quit request has been set or prepared.
    m_center.post(kRefreshUserSelectedStatusNotification);
    QuitRequest prepare;
    {
        // The function is copied under the lock and called after it is released, so a slow prepare
        // does not block setTrueHeartQuitRequest, and a prepare that calls it does not deadlock.
        std::lock_guard lock(g_quitMutex);
        prepare = g_trueHeartQuitRequest;
    }
    if (!prepare)
        return;
    // An empty result means there is nothing to send, and no thread is started.
    if (auto request = prepare())
        platform::detachThread("trueheart-quit", std::move(request));
}

}
