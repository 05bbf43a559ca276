// The life of received traceless messages on this device: the countdown of
// a message starts when it is first viewed and its end time is kept in a
// small file, so a countdown that was running when the application ended
// resumes with the seconds it had left, and one whose time passed meanwhile
// ends at once. At its end the message is destroyed: the sender gets the
// read receipt, and its media files and stored record are deleted, whether
// or not a chat screen shows it. The file is the signed-in account's,
// written through its handle by the file writer: opening a message never
// waits for the disk, and a countdown of an account that signed out never
// writes into the next one's folder.
#pragma once

#include "Classes/chat/messages/TraceLessObject.h"

#include "platform/foundation/UserHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace murrex {

class DB;

class TracelessMessages : public TraceLessObjectDelegate {
public:
    static TracelessMessages& shared();

    // The store of the run and the account signed in (the receiver of every
    // traceless message), with the handle its countdown ends are kept
    // through (the user whose folder is in use at the sign-in unless told);
    // the receipt sender (to, body, scene id).
    void setStore(DB* store, std::string ownAccount, platform::UserHandle account = platform::UserHandle::current())
    {
        m_store = store;
        m_ownAccount = std::move(ownAccount);
        m_account = std::move(account);
    }
    using SendReceipt = std::function<void(const std::string& to, const std::string& body, int32_t sceneId)>;
    void setSendReceipt(SendReceipt send) { m_sendReceipt = std::move(send); }
    // Told after a message was destroyed (the chat screen redraws its bubble).
    std::function<void(const std::string& sender, uint64_t msgId)> onDestroyed;

    // The running countdown of a message, or a new one of totalSeconds
    // started now; its end is kept. The delegate gets its ticks (this
    // object when null, which destroys the message at the end).
    // A message is known by its sender and id: ids are each sender's own
    // counter and repeat across senders.
    std::shared_ptr<TraceLessObject> startOrResume(const std::string& sender, uint64_t msgId, int32_t totalSeconds, TraceLessObjectDelegate* delegate);
    // Destroys a message whose time ended: that sender's message to this
    // account, never another conversation's message with the same id.
    void wuhenMessageHasRead(const std::string& sender, uint64_t msgId);
    // At start-up: countdowns whose end passed are ended now, the others
    // resume with the seconds left. The count of messages destroyed.
    int resumeAfterRestart();

    // Where the ends of running countdowns are kept: the file's name in the
    // account's folder, and its place in the folder in use now.
    static constexpr const char* kCountdownFileName = "TracelessCountdowns.json";
    static std::filesystem::path countdownFile();
    // Forgets the state of this run (tests, sign-out); the file stays, and
    // nothing is kept until the next setStore.
    void reset();

    void TraceLessObjectEndShowTime(TraceLessObject& object) override;

private:
    // Countdown ends by (sender, id).
    using Key = std::pair<std::string, uint64_t>;
    std::map<Key, int64_t> readEnds() const;
    void writeEnds(const std::map<Key, int64_t>& ends) const;
    void forget(const Key& key) const;

    DB* m_store { nullptr };
    std::string m_ownAccount;
    std::optional<platform::UserHandle> m_account;
    SendReceipt m_sendReceipt;
};

}
