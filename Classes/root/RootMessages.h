// Incoming messages at the root: the one place where a received chat
// message becomes stored state. For every message, in a fixed order: the
// repeat filter, commands, the store, the conversation row (a sender
// outside the roster becomes a stranger), the read receipt when its chat is
// open (held back while asleep), the sound, the banner, the local
// notification and the events the chat screens, the conversation list and
// the tab badge refresh on. Also the acknowledgements of sent messages,
// group command messages, service bulletins and the held-back receipts.
//
// A message is stored before its receipt goes out, and its receipt goes
// out as soon as it is stored. A message that arrives twice (resent after a
// relogin) is stored once: the repeat filter looks at sender and id.
//
// Events posted (synchronously, main thread): "nfClientMsgfrommain23" with
// the handled TalkMsg by value, then "fjkek5746nnmmm"; "nfRefreshCallRec";
// "clsdismis" and "clskickof" with the group id (uint32_t).
#pragma once

#include "Classes/common/TalkMsg.h"
#include "Classes/im/ImNotificationNames.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class RootImClient;
struct RootHooks;

class RootMessages {
public:
    struct Env {
        DB* store { nullptr };
        RootImClient* im { nullptr };
        RootHooks* hooks { nullptr };
        std::function<uint64_t()> nextMsgId;
        std::function<std::string()> ownAccount;
        // A local notification for a message (name, text, traceless).
        std::function<void(const std::string&, const std::string&, bool)> notify;
        // A line for the app log.
        std::function<void(const std::string&)> log;
    };

    explicit RootMessages(Env env);

    void onClientMsg(const TalkMsg& received);
    void onClusterMsgPop(const TalkMsg& received);
    // The whole handling of one message; changes the record in place as the
    // observers of "nfClientMsgfrommain23" then see it.
    void addTalkMsgToDBAndShow(TalkMsg& message);

    void onReceiveAckOffline(const ImDictionary& ack);
    void onReceiveAck(const std::string& msgId);
    void onMsgRead(const std::string& msgId);
    void onMsgTimeOut(const ImDictionary& info);
    void onBulletin(const std::string& text);

    void onAppActive();
    void onOfflineMsg();
    void autoTrackMessage();
    void sendReadedMsgListTag();
    void clearReadedMsgList() { m_readedMsgList.clear(); }

    void setServices(DB* store, RootImClient* im)
    {
        m_env.store = store;
        m_env.im = im;
    }
    int32_t backgroundMsgCount() const { return m_bakegroundMsgCount; }
    size_t heldReceipts() const { return m_readedMsgList.size(); }

private:
    bool asleep() const;
    void playSound() const;
    void sendReceipt(const TalkMsg& message);
    std::string assistantAccount() const;
    void showGroupTip(TalkMsg& command, const std::string& tip);

    Env m_env;
    std::vector<TalkMsg> m_readedMsgList;
    int32_t m_bakegroundMsgCount { 0 };
};

}
