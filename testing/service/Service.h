// The local stand-in for the service's back end: distributor and web API
// over HTTP, the IM server over TCP and UDP, the VoIP relay with its ping
// echo and media ports, and media relays for calls between two clients.
//
// One object runs everything on one thread of its own. Tests start it
// in-process (start, ports, control calls, stop); the murrex-service
// executable wraps the same object. Every control call may be made from
// any thread except the service's own.
#pragma once

#include "testing/service/AccountEndpoints.h"
#include "testing/service/ProfileEndpoints.h"
#include "testing/service/AccountStore.h"
#include "testing/service/CallbackEndpoints.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/PayEndpoints.h"
#include "testing/service/ServiceSays.h"
#include "testing/service/TcpListener.h"
#include "testing/service/TrueHeartEndpoints.h"
#include "testing/service/WebComplaint.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::testing {

struct ServicePorts {
    uint16_t http { 0 };    // web API and distributor
    uint16_t imTcp { 0 };
    uint16_t imUdp { 0 };
    uint16_t voipTcp { 0 }; // relay signalling
    uint16_t voipUdp { 0 }; // relay ping echo: always voipTcp + 1
    uint16_t mediaPing { 0 }; // media servers' quality pings, echoed on mediaPing + 1
    uint16_t https { 0 };   // the payment and store endpoints, over TLS
};

struct ServiceOptions {
    ServicePorts ports;                                   // 0: a port the system picks
    std::vector<std::string> hosts { "127.0.0.1", "::1" }; // the first must bind
    std::filesystem::path dataDir;                         // empty: accounts in memory
    bool seedDemo { false };
    bool announceOnlineStatus { true };
    // A call's media relay echoes a sender whose peer has not sent yet.
    bool echoLoneMedia { false };
    // Every verification code the service sends, as an SMS gateway's log
    // would show it (runs on the service thread).
    std::function<void(const std::string& number, const std::string& code)> onCodeSent;
    // Non-empty: every code sent is this one (scripted runs).
    std::string fixedCode;
    // Accounts that hold the gold game's host right from the start, and
    // accounts that are men (sex 1) from the start (scripted runs).
    std::vector<std::string> goldHosts;
    std::vector<std::string> maleAccounts;
    // Accounts with a head picture of their own (set on another phone).
    std::vector<std::string> headAccounts;
    // The call games' Zorbit balance of accounts from the start (scripted
    // runs; others start with the usual balance).
    std::vector<std::pair<std::string, int>> gameBalances;
    // A connection (IM, relay signalling without a call, web) that sends
    // nothing for this long is closed; a sleeping IM session is left open.
    std::chrono::milliseconds idleTimeout { kIdleConnectionTimeout };
    // An IM link that has not signed in, or a relay link that has placed no
    // call, this long after it opened is closed, whatever it sends (never
    // later than the idle time-out).
    std::chrono::milliseconds signInTimeout { kSignInTimeout };
    // The folder through which phones' texts reach the service (SmsInbox.h);
    // empty: dataDir/"sms-inbox" when there is a data folder, else none.
    std::filesystem::path smsInbox;
    // The folder standing in for the platform's push service (PushOutbox.h);
    // empty: dataDir/"push-outbox" when there is a data folder, else none.
    std::filesystem::path pushOutbox;
    // The folder through which a test run asks the service to say
    // something while it runs (ServiceSays.h); empty: dataDir/"control"
    // when there is a data folder, else none.
    std::filesystem::path controlFolder;
    // Where the test authority's certificate is written (the file a client
    // trusts); empty: dataDir/"test-ca.pem", or a file in the temporary
    // folder without a data folder.
    std::filesystem::path caFile;
    // Non-empty: the distributor's configuration offers a newer client,
    // downloaded from updateUrl; its message's lines are parted by "||".
    // Both are sent as they are (no "<" or "&").
    std::string updateUrl;
    std::string updateMessage;
};

struct DemoAccount {
    const char* phone;
    const char* password;
    const char* nickname;
};
inline constexpr DemoAccount kDemoAccounts[] = {
    { "13800000001", "123456", "小明" },
    { "13800000002", "123456", "小红" },
    { "13800000003", "123456", "小刚" },
};

class Service {
public:
    static constexpr const char* kAccountsFileName = "accounts.sqlite3";
    // In the data folder: the ports of the last start (as the ports file
    // names them), taken again by the next start where they are free.
    static constexpr const char* kPortsFileName = "ports.json";

    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool start(const ServiceOptions& options, std::string* error = nullptr);
    void stop();
    // Stops and starts again on the same ports with the same accounts and
    // stored messages; every connection is dropped.
    bool restart(std::string* error = nullptr);
    bool running() const;
    ServicePorts ports() const;
    // {"distributor", "http", "im_tcp", "im_udp", "voip_tcp", "voip_udp",
    // "https", "ca_file", "host"}, "sms_inbox" when texts can reach the
    // service, "push_outbox" when pushes can reach phones and "control"
    // when a test run can ask it to say something
    std::string portsJson() const;
    // The ports a ports file's text names that a start listens on (the
    // relay's UDP port and the media pings' echo follow theirs); 0 for each
    // it does not name, all 0 for text that is no JSON object.
    static ServicePorts portsFromJson(std::string_view text);
    // The test authority's certificate file of this service (kept across
    // restarts).
    std::filesystem::path caFile() const;
    bool writePortFile(const std::filesystem::path& file) const;

    std::optional<Account> addAccount(const std::string& phone, const std::string& password, const std::string& nickname);
    std::optional<Account> account(const std::string& phone);
    void seedDemoAccounts();

    // Server pushes; an empty account means every logged-in client. Each
    // returns how many clients it reached.
    int pushBulletin(const std::string& account, int id, const std::string& content, const std::string& advType = "0");
    int pushServerMessage(const std::string& account, const std::string& buddy, int status);
    enum class LogCommand { Print, Get };
    int pushLogCommand(const std::string& account, LogCommand command, int logType = 1, int logLevel = 1);
    bool pushNewFriendNotice(const std::string& account, int kind, const std::string& from);
    // A command text from the account `from` with no chat text, as that
    // account's own client could send it (a chat message whatever it
    // claims); stored
    // offline when `account` is not online. False when either is no account.
    bool pushPeerNotice(const std::string& account, const std::string& from, const std::string& command);
    bool pushTalkMessage(const std::string& account, const std::string& from, const std::string& text, int tracelessSeconds = 0);
    // The same, kept until `account` registers when it does not exist yet
    // (a greeting for an account a sign-up is about to make). False when
    // `from` is no account.
    bool pushTalkWhenRegistered(const std::string& account, const std::string& from, const std::string& text,
        int tracelessSeconds = 0);
    // What the service says when a test run asks (ServiceSays.h): an
    // option such as "--bulletin" and its value.
    SaysAnswer says(const std::string& option, const std::string& value);

    // Friendships (kept while the service runs; the demo accounts start as
    // friends of each other).
    void makeFriends(const std::string& a, const std::string& b);
    // The two stop being friends; false when either is no account.
    bool endFriendship(const std::string& a, const std::string& b);
    // A waiting friend request from -> to (they stop being friends); false
    // when either is no account.
    bool requestFriend(const std::string& from, const std::string& to);
    bool areFriends(const std::string& account, const std::string& peer);
    bool hasFriendRequest(const std::string& from, const std::string& to);
    // The source a waiting friend request named ("src"); nullopt for none.
    std::optional<std::string> friendRequestSource(const std::string& from, const std::string& to);
    // The complaints (sns/complain.php) taken, oldest first.
    std::vector<WebComplaint> complaints();
    bool shields(const std::string& account, const std::string& peer);
    bool blocks(const std::string& account, const std::string& peer);
    bool dropClient(const std::string& account);
    bool isOnline(const std::string& account);
    // What clients answered to the server's own messages, oldest first.
    std::vector<HeaderMessage> clientAnswers();
    std::vector<HeaderMessage> smsOutbox();
    // The app log an account last uploaded ("GetLog").
    std::optional<std::string> uploadedLog(const std::string& account);

    // While paused nothing received is handled; it is handled in order on
    // resume.
    void pause();
    void resume();

    std::optional<std::string> lastVerificationCode(const std::string& number);
    bool receiveSms(const std::string& fromNumber, const std::string& body);
    // The head image an account uploaded last, and the profile details it set.
    std::optional<std::string> headImageOf(const std::string& account);
    // An account's head picture set on another phone while the service
    // runs (served as "user/head.php?user=ACCOUNT"), and how often that
    // address was asked for, answered or not.
    void setHeadPicture(const std::string& account, std::string pngBytes);
    int headPictureRequests(const std::string& account);
    std::optional<ProfileDetails> profileDetails(const std::string& account);
    // Puts a picture (JPEG or PNG bytes) at the end of an account's album.
    void addAlbumPicture(const std::string& account, std::string bytes, const std::string& description);
    // Requests of the service's own pages ("web/...") that carried valid
    // header fields.
    int signedWebPageRequests();
    // Addresses the IM server's UDP ports keep an entry for.
    size_t imUdpPeers();
    // Bytes of web replies held until their clients take them, and of
    // request bodies counted on their way in.
    size_t queuedReplyBytes();
    size_t heldBodyBytes();
    // Free SMS: an account's balance in Zorbit (each number costs one).
    int64_t smsBalance(const std::string& account);
    void setSmsBalance(const std::string& account, int64_t zorbit);
    // Payments: the store transactions credited (id, account), oldest
    // first; receipt uploads answering 500 while down; a deferred store
    // purchase approved.
    std::vector<std::pair<std::string, std::string>> storeCredits();
    void setReceiptUploadsDown(bool down);
    // Receipt uploads never answered, before or after their credit.
    void setReceiptSilence(PayEndpoints::ReceiptSilence silence);
    int receiptUploads();
    void approveDeferredPurchases();
    // The address book an account uploaded: number -> name.
    std::map<std::string, std::string> uploadedContacts(const std::string& account);
    // The last position an account reported (sns/location.php).
    std::optional<std::pair<double, double>> reportedLocation(const std::string& account);

    // The TrueHeart queue, matches, balances and ratings, read or changed
    // on the service's thread.
    void withTrueHeart(const std::function<void(TrueHeartEndpoints&)>& work);

    void setRelayAutoAnswer(bool on);
    int answerRelayCalls();
    int clearRelayCalls(const std::string& reason);
    size_t relayCalls();
    // The relay pings echoed (the pre-call network check).
    uint64_t relayPingEchoes();
    std::string relayDtmf();
    size_t callMediaRelays();
    // Callback calls: the next start's answer instead of a started callback
    // (code 0 with a message still starts one), and the sessions started.
    void setCallbackReply(int code, const std::string& message);
    std::vector<CallbackSession> callbackSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
