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
#include "testing/service/ServiceOptions.h"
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

// What a running service holds (ServiceState.h).
struct ServiceState;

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
    // Whether the account's client said it sleeps (its messages wait in the
    // store until it wakes); false when it is not online.
    bool isAsleep(const std::string& account);
    // The messages stored for the account: those it was not there for and
    // those handed on whose receipt has not come.
    size_t offlineWaiting(const std::string& account);
    // The messages handed to the account's client whose receipt has not
    // come.
    size_t awaitingReceipt(const std::string& account);
    // What clients answered to the server's own messages, oldest first.
    std::vector<HeaderMessage> clientAnswers();
    std::vector<HeaderMessage> smsOutbox();
    // The app log an account last uploaded ("GetLog").
    std::optional<std::string> uploadedLog(const std::string& account);

    // While paused nothing received is handled; it is handled in order on
    // resume.
    void pause();
    void resume();
    // What was received while paused and waits for the resume, and the
    // paths of the web requests among it (oldest first; other work
    // unnamed).
    size_t heldWork();
    std::vector<std::string> heldRequests();
    // The web requests handled lately, oldest first: the path and the
    // account each named as its sender.
    std::vector<std::pair<std::string, std::string>> requestsSeen();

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
    // The account passes the number display's code check (as
    // --display-verified).
    void verifyNumberDisplay(const std::string& account);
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
    using Impl = ServiceState;
    std::unique_ptr<Impl> m_impl;
};

}
