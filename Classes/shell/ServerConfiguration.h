// The distributor's configuration as the rest of the application asks for
// it: newer version, download address, update message, show-me switch and
// the fast-registration SMS numbers, with fixed answers before the first
// configuration arrives. The root controller owns one; it also keeps the
// new-user flag of the signed-in account.
#pragma once

#include "Classes/common/UpdateInfo.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

inline constexpr const char* kRefreshShowMeFlagNotification = "NF_RefreshShowMeFlag";
inline constexpr const char* kRefreshUserSelectedStatusNotification = "Refresh_user_slected_status";

class ServerConfiguration {
public:
    // Observes the IM client's configuration notification.
    explicit ServerConfiguration(platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~ServerConfiguration();
    ServerConfiguration(const ServerConfiguration&) = delete;
    ServerConfiguration& operator=(const ServerConfiguration&) = delete;

    // Runs on the IM client's server-list thread: keeps the record, stores
    // its show-me value in the settings file, and asks the main thread to
    // refresh the screens that depend on it when it is 1.
    void onUpdateInfo(const platform::Notification& notification);
    // Posts "NF_RefreshShowMeFlag".
    void refreshMoreHomeView();

    int32_t GetUpdateFlag() const;
    int32_t GetShowMe() const;
    std::string GetUpdateUrl() const;
    std::string GetUpdateMsg() const; // "||" becomes CR LF
    int32_t GetMsmCount() const;
    std::string GetEveryMsmApi(int32_t index) const; // "" outside the list

    // The notice shown 3 s after the first IM login of a run when a newer
    // version exists.
    std::string updateNoticeText() const;

    // Tells the service the user leaves the TrueHeart game: posts
    // "Refresh_user_slected_status", prepares the request here (signed for
    // the account signed in now) and sends it on a detached thread (its
    // reply is not read).
    void StartTrueHeartQuitThread();
    using QuitRequest = std::function<std::function<void()>()>;
    static void setTrueHeartQuitRequest(QuitRequest prepare);

    const UpdateInfo* update_info() const { return m_updateInfo.load(); }
    void setUpdate_info(const UpdateInfo* info) { m_updateInfo = info; }
    bool IsNewUser() const { return m_isNewUser; }
    void setIsNewUser(bool isNew) { m_isNewUser = isNew; }

    // The service's web site, answered for the update address and message
    // before any configuration arrived.
    static std::string siteAddress();

private:
    platform::NotificationCenter& m_center;
    std::atomic<const UpdateInfo*> m_updateInfo { nullptr };
    std::atomic<bool> m_isNewUser { false };
};

}
