// The root's background downloads: the own profile, a user's or a
// stranger's profile, head images (the face address, else the address-book
// photo, redrawn to a 150 x 150 rounded PNG), the phone-binding query and
// the share texts. Each runs on a worker of its own, writes the store and
// the settings record, posts its notifications (the notification centre
// delivers a worker's post on the main thread) and queues screen work on the
// main thread:
//
//   "jeijrUserHead" (user name)  a new head-image file was written
//   "gsjalUserSign" (user name)  a profile was fetched
//   "dkkk647xx"     (user name)  a profile download ended, either way
//
// The roster itself is paged by the friends' roster download (reached
// through RootHooks::refetchRoster, run on a download worker); the root
// adds the head images of each page (downloadRosterHeads, on the worker
// that read the page).
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/root/RootWorkers.h"

#include "platform/foundation/UserHandle.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
struct RootHooks;
struct WebUserExtras;

class RootDownloads {
public:
    struct Env {
        DB* store { nullptr };
        RootHooks* hooks { nullptr };
        // Runs blocking work off the main thread; default a thread each.
        RootWorkers::Runner runInBackground;
        // Queues work on the main thread; default RunLoop::main().post.
        std::function<void(std::function<void()>)> runOnMain;
        // The GET of head images: the body of a 200 reply, else nothing.
        std::function<std::optional<std::string>(const std::string& url)> fetchImage;
        // How often the roster download looks whether the address book
        // has loaded.
        std::chrono::milliseconds addressBookStep { 500 };
    };

    explicit RootDownloads(Env env);
    // Waits for the downloads still running (they write the store).
    ~RootDownloads();
    // Starts no more downloads and waits for those running; called before
    // the store closes, as others may still hold the root.
    void finish();
    void setStore(DB* store) { m_env.store = store; }

    // One user's head image; true when a new file was written.
    bool downLoadHeadImage(const FriendInfo& info);
    // The head images of one roster page, in order.
    void downloadRosterHeads(const std::vector<FriendInfo>& page);

    void ThreadMyHead();
    void ThreadWebUserInfo(FriendInfo record);
    void ThreadWebStrangerInfo(FriendInfo record);
    // 1 bound, 0 not bound, nullopt when the service did not answer.
    static std::optional<bool> queryPhoneBinding();
    void ThreadBind();
    // Main thread: a binding the service confirmed is stored.
    // ACCOUNT is the one whose binding was asked about.
    static void OnBindAck(std::optional<bool> bound, const platform::UserHandle& account);
    void ThreadgetWeixinShareMsg();

    // After sign-in: the own profile and the share texts.
    void startProfileDownloads();
    void RefreshUserHeadAndSign(const FriendInfo& record);
    void RefreshStrangersInfo(const FriendInfo& record);
    // The roster paged again on a download worker.
    void getAllRostersAgainFromServer();
    // The roster download a login starts (the sign-in decides when): a
    // download worker waits until the address book has loaded, then the
    // download itself runs on a download worker. A stop while it waits
    // ends the wait and starts nothing.
    void threadGetAllRosters();
    // Runs blocking work on a download worker, counted (and its transfers
    // cancelled) by finish(); false, and nothing run, once finishing.
    bool background(std::function<void()> work);

private:
    void onMain(std::function<void()> work);
    void storeExtras(uint32_t uid, const WebUserExtras& extras, bool withGrowth);
    void afterProfile(const FriendInfo& record, bool toMain);

    // Waits one address-book step; false once finishing.
    bool waitStep();

    Env m_env;
    RootWorkers m_workers;
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopping { false };
    // Main-thread work queued by a download runs only while the root lives.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
