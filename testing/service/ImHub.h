// The IM server's protocol logic, apart from sockets: logins and sessions,
// chat relay with the server's and the peer's acknowledgements, offline
// storage and delivery, keep-alive, sleep and wake-up, call signalling
// between two logged-in peers, server notices, and the pushes that tests
// ask for. Runs on the service thread only.
#pragma once

#include "testing/service/HeaderMessage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::testing {

class AccountStore;
class ImLink;
class MediaRelayPool;

class ImHub {
public:
    using Clock = std::function<int64_t()>; // Unix seconds

    ImHub(AccountStore& store, MediaRelayPool& media, Clock clock);

    // One received message text (end mark included) from a link.
    void onMessage(ImLink& link, std::string_view text);
    // The link is gone; its session ends, and the messages waiting for its
    // receipt (stored since they were handed on) wait for the next login.
    void onClosed(ImLink& link);
    // Drops every session (the server stops); nothing is sent.
    void reset();

    // Whether friends hear of each other's logins ("ServerMsg" notices).
    void setAnnounceOnlineStatus(bool on) { m_announceOnline = on; }
    void setOfflineWaitSeconds(int seconds) { m_offlineWaitSeconds = seconds; }
    // The members of a group (nullopt: no such group). A group message of a
    // member goes to every other member, online or offline; anything else
    // is answered "ClusterNotExist".
    using GroupMembers = std::function<std::optional<std::vector<std::string>>(const std::string& groupId)>;
    void setGroupMembers(GroupMembers members) { m_groupMembers = std::move(members); }
    // Told of a chat message kept for an account whose phone does not
    // listen (no session, or a sleeping one): recipient, sender, the
    // message as delivered, and how many messages now wait for it.
    using AbsentListener = std::function<void(const std::string& recipient, const std::string& sender, const HeaderMessage& message, int waiting)>;
    void setAbsentListener(AbsentListener listener) { m_absentListener = std::move(listener); }
    // Told of an account that signed out ("LogOut").
    void setSignOutListener(std::function<void(const std::string& account)> listener) { m_signOutListener = std::move(listener); }

    // Control interface. An empty account means every logged-in client.
    // Each returns how many clients the push reached.
    int pushBulletin(const std::string& account, int id, const std::string& content, const std::string& advType);
    int pushServerMessage(const std::string& account, const std::string& buddy, int status);
    int pushPrintLog(const std::string& account, int logType, int logLevel);
    int pushGetLog(const std::string& account);
    // A friend notice "NewFriend:<kind>:<from>:<uid>:<nickname>" about the
    // account `from`, sent by that account, or by the service's assistant
    // for kind 2 (a contact joined); stored offline when the receiver is not
    // online.
    bool pushNewFriendNotice(const std::string& account, int kind, const std::string& from);
    // A free SMS from the number `from` to the account `to`, delivered as
    // an incoming SMS (stored offline when the receiver is not online).
    bool deliverSms(const std::string& from, const std::string& to, const std::string& text);
    // A chat message "text" from the account `from`, as that account's
    // client would send it (traceless for `tracelessSeconds` above 0);
    // stored offline when the receiver is not online.
    bool pushTalkMessage(const std::string& account, const std::string& from, const std::string& text, int tracelessSeconds = 0);
    // A system tip of the service's own account `from` (its assistant or
    // its system sender): a chat message whose command is "Tips:" and the
    // text in Base64, stored offline when the receiver is not online.
    bool pushTip(const std::string& account, const std::string& from, const std::string& text);
    // Whether the account is one the service speaks as itself (the
    // assistant "8001", the system sender), not any user's.
    static bool isServiceOwnAccount(const std::string& account);
    // The session key of the account's session; empty when not online.
    std::string sessionKeyOf(const std::string& account);
    // A command from the account `from` with no chat text (a gift for the
    // call screens: "Media:4:..."); stored offline when not online. A
    // peer's own client sends its commands as chat messages ("Talk").
    bool pushCommand(const std::string& account, const std::string& from, const std::string& command, const char* msgType = "Notice");
    // A service command (the text goes Base64 in "CMD") to every client of
    // the account; returns how many it reached.
    int pushServiceCommand(const std::string& account, const std::string& command);
    // A command message in the name of another account (a game's message
    // that the service passes on from one player to the other).
    int pushPeerCommand(const std::string& account, const std::string& from, const std::string& command);
    bool dropClient(const std::string& account);
    bool isOnline(const std::string& account) const;
    // Whether the link's session said it sleeps (a phone in the background
    // sends nothing until it wakes).
    bool isAsleep(ImLink& link);
    // Whether the account's session said it sleeps; false when not online.
    bool isAsleep(const std::string& account);
    // The messages handed to the account's session whose receipt has not
    // come yet.
    size_t awaitingReceipt(const std::string& account);
    // Whether a session is signed in on the link: only its traffic keeps a
    // link alive.
    bool isSignedIn(ImLink& link) const { return m_sessions.contains(&link); }
    std::vector<std::string> onlineAccounts() const;
    // Acknowledgements and answers the clients sent to the server's own
    // messages (bulletins, status notices, log commands), oldest first.
    const std::vector<HeaderMessage>& answers() const { return m_answers; }
    // Free SMS the clients sent, as (from, to, Base64 text).
    const std::vector<HeaderMessage>& smsOutbox() const { return m_smsOutbox; }

private:
    // A message handed to an online client, waiting for its receipt. It is
    // in the store from the start (storedId; 0 when the write failed), so
    // that a service that stops meanwhile hands it on after its restart.
    struct Pending {
        std::string sender;
        std::string msgId;
        std::string msgType;
        HeaderMessage delivered;
        int64_t storedId { 0 };
    };
    struct Session {
        ImLink* link { nullptr };
        std::string account;
        std::string sessionKey;
        int64_t userId { 0 };
        bool asleep { false };
        std::map<std::string, Pending> awaitingReceipt; // by the Sequence the server used
        // Stored copies: those the last Login or WakeUp answer listed, and
        // the one each fetch was answered with (by the fetch's Sequence,
        // which its receipt carries). A sender's resend can leave two
        // copies of one message; a receipt removes the copy it answers.
        std::set<int64_t> offlineListed;
        std::map<std::string, int64_t> offlineAnswered;
    };

    void onLogin(ImLink& link, const HeaderMessage& m);
    void onLogOut(ImLink& link, const HeaderMessage& m);
    void onKeepAliveSleepWake(ImLink& link, const HeaderMessage& m, const std::string& type);
    void onClientMsg(ImLink& link, const HeaderMessage& m);
    void onReceipt(Session& s, const HeaderMessage& m);
    void onOfflineFetch(ImLink& link, const HeaderMessage& m);
    void onNat(ImLink& link, const HeaderMessage& m);
    void onTransfer(ImLink& link, const HeaderMessage& m);
    void onRoster(ImLink& link, const HeaderMessage& m);

    Session* sessionOf(ImLink& link);
    Session* sessionOf(const std::string& account);
    // The session when the message's "SessionKey" is that of the link's
    // session; null (and logged) otherwise.
    Session* authorised(ImLink& link, const HeaderMessage& m);
    void endSession(ImLink& link, bool announce);
    void announce(const std::string& account, int status);
    // Delivers a chat message or keeps it for the offline fetch.
    void deliverChat(const HeaderMessage& message, const std::string& sender, const std::string& recipient);
    // Returns the stored copy's id, 0 when the write failed.
    int64_t storeOffline(const HeaderMessage& message, const std::string& recipient);
    // The ids of the session's stored messages, remembered as listed.
    std::string listOffline(Session& s);
    // Sends what make builds to the account's session, or to every session
    // for an empty account; returns how many it reached.
    int pushTo(const std::string& account, const std::function<HeaderMessage(const Session&)>& make);
    std::string nextServerSequence();
    std::string newSessionKey();
    static std::string callKey(const std::string& a, const std::string& b, const std::string& channel);

    AccountStore& m_store;
    MediaRelayPool& m_media;
    Clock m_clock;
    bool m_announceOnline { true };
    int m_offlineWaitSeconds { 60 };
    GroupMembers m_groupMembers;
    AbsentListener m_absentListener;
    std::function<void(const std::string&)> m_signOutListener;
    std::map<ImLink*, Session> m_sessions;
    std::map<std::string, ImLink*> m_linkOfAccount;
    // Call requests and answers already passed on, so that a resend is not
    // taken for a second call: (from, Sequence, Command). Forgotten in bulk
    // when it grows large; a resend comes within seconds.
    std::set<std::string> m_forwardedNat;
    std::vector<HeaderMessage> m_answers;
    std::vector<HeaderMessage> m_smsOutbox;
    // The server's own Sequence numbers start far above the clients', so a
    // delivered message never ends an unrelated entry of a client's queue.
    int64_t m_serverSequence { 1000000000 };
    int64_t m_seqServer { 1 };
};

}
