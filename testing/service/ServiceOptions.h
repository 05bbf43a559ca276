// What a start of the service is given: the ports to listen on, the data
// folder, what to seed and the folders through which phones and test runs
// reach it (Service.h); and the demo accounts it seeds.
#pragma once

#include "testing/service/TcpListener.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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
    // Accounts that hold the yellow diamond (TrueHeart's monthly queue jump)
    // and wear its badge, and accounts that are VIP members.
    std::vector<std::string> yellowAccounts;
    std::vector<std::string> vipAccounts;
    // Accounts whose switch of the number display to "show" is answered
    // 300: not a right of theirs.
    std::vector<std::string> displayDenied;
    // Accounts that passed the number display's code check already.
    std::vector<std::string> displayVerified;
    // Accounts with a head picture of their own (set on another phone).
    std::vector<std::string> headAccounts;
    // Accounts whose own album holds pictures (added on another phone).
    std::vector<std::string> albumAccounts;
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
    // The distributor's configuration says "showme" 1 (false: 0, the
    // paid rows of the More tab and the About page left out).
    bool showMe { true };
    // The seconds a free call's caller is told to wait for a peer who is
    // offline ("WaitTime" of the "UserOffline" reply; 0: no wait).
    int offlineWaitSeconds { 60 };
    // Each web reply is held a random time up to this long (0: none), the
    // times drawn from replySeed, so that replies come in any order.
    std::chrono::milliseconds replyDelay { 0 };
    uint32_t replySeed { 0 };
    // Paths (without the leading "/") whose GET is answered "302 Found"
    // to the address beside it: a page moved to another host.
    std::vector<std::pair<std::string, std::string>> redirects;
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

}
