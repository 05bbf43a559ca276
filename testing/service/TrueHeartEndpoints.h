// The TrueHeart game's service side: the start of a match
// ("sincerev3/start.php", "sincerev3/gold_start.php") puts the player in a
// waiting queue and matches two waiting players whose wanted sexes, cities
// and kinds (normal or gold) fit; the match goes over IM to the player who
// waited longer ("Sencere:<number>:<user id>[:<network>]" in a command
// message), whose phone then calls the other. It also serves the costs and
// balance ("sincerev3/init.php"), the quit ("sincerev3/end.php"), levels and
// good rates ("sincerev3/appraise.php", "sincerev3/gold_appraise.php"), the
// video fee ("sincerev2/upzorbit.php"), the gold room's queue and host
// right ("sincerev3/gold_init.php", with generated head pictures on
// "sincerev3/gold_head.php"), the gold game's pages (the host-right
// application "wgift/goldcheck.php", unsigned as the phone opens it, and the
// rules "index.php/directions/rule"), the Adventure game (AdventureEndpoints),
// and keeps every account's balance,
// level and ratings.
#pragma once

#include "testing/service/AdventureEndpoints.h"
#include "testing/service/HttpServer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;

class TrueHeartEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    using Clock = std::function<int64_t()>; // Unix seconds
    // Sends the match command to an account over IM; false when it is not
    // online.
    using MatchSender = std::function<bool(const std::string& account, const std::string& command)>;

    // The prices a match reply carries.
    static constexpr int kQueueJumpFee = 10;   // "zorbitVal", after "timeVal" seconds
    static constexpr int kQueueJumpSeconds = 60;
    static constexpr int kAddFriendPrice = 5;  // "mfriendZorbitVal"
    static constexpr int kAddFriendSeconds = 60;
    static constexpr int kVideoPrice = 10;     // "vedioZorbitVal"
    static constexpr int kOffWifiMinute = 10;  // a telephone-carried match costs this much a minute
    static constexpr int kStartBalance = 100;
    // How long a waiting player stays in the queue (the phone waits 120 s).
    static constexpr int64_t kWaitSeconds = 125;

    TrueHeartEndpoints(AccountStore& store, Clock clock);

    void setMatchSender(MatchSender sender) { m_sendMatch = std::move(sender); }
    // The Adventure game played in TrueHeart and free calls.
    AdventureEndpoints& adventure() { return m_adventure; }
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    // Test control and inspection.
    struct Waiting {
        std::string account;
        std::string usercity;
        std::string city;
        int wantedSex { 0 };
        int ownSex { 0 };
        int pattern { 0 };
        std::string network;
        bool gold { false };
        std::string role;
        int64_t since { 0 };
    };
    std::vector<Waiting> waiting() const { return { m_queue.begin(), m_queue.end() }; }
    struct Match {
        std::string caller; // got the command and places the call
        std::string called;
        std::string command;
    };
    const std::vector<Match>& matches() const { return m_matches; }
    int balance(const std::string& account) const;
    void setBalance(const std::string& account, int zorbit) { m_balances[account] = zorbit; }
    int videoFeesCharged(const std::string& account) const;
    // (rater, rated, score) in arrival order.
    struct Rating {
        std::string rater, rated;
        int score { 0 };
    };
    const std::vector<Rating>& ratings() const { return m_ratings; }
    int quits(const std::string& account) const;
    // The gold room's queue heads (name, picture address; by default five
    // hosts with pictures of this service) and the host right of an
    // account ("0" until granted).
    void setGoldHosts(std::vector<std::pair<std::string, std::string>> nameAndPicture) { m_goldHosts = std::move(nameAndPicture); }
    void setGoldRight(const std::string& account, std::string right) { m_goldRight[account] = std::move(right); }
    // The account holds the yellow diamond: its TrueHeart prices say so
    // ("yellowVal" 1), which gives it the monthly queue jump.
    void setYellow(const std::string& account) { m_yellow[account] = true; }
    // The applications for the host right sent from the apply page (the
    // page names the account unsigned, so an application grants nothing by
    // itself: the service reviews it).
    struct GoldApplication {
        std::string account, role, reason;
    };
    const std::vector<GoldApplication>& goldApplications() const { return m_goldApplications; }

private:
    HttpResponse start(const Params& p, bool gold, const std::string& baseAddress);
    HttpResponse init(const Params& p);
    HttpResponse end(const Params& p);
    HttpResponse appraise(const Params& p, bool gold);
    HttpResponse payVideo(const Params& p);
    HttpResponse goldInit(const Params& p, const std::string& baseAddress);
    HttpResponse goldHead(const Params& p) const;
    HttpResponse goldApplyPage(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    HttpResponse goldRulesPage() const;
    void dropExpired();
    void tryMatch();
    std::string goodRate(const std::string& account) const;
    std::string level(const std::string& account) const;
    std::vector<std::pair<std::string, std::string>> costTags(const std::string& account) const;

    AccountStore& m_store;
    Clock m_clock;
    MatchSender m_sendMatch;
    AdventureEndpoints m_adventure;
    std::deque<Waiting> m_queue;
    std::vector<Match> m_matches;
    mutable std::map<std::string, int> m_balances;
    std::map<std::string, int> m_videoFees;
    std::map<std::string, int> m_games;
    std::map<std::string, int> m_quits;
    std::vector<Rating> m_ratings;
    std::vector<std::pair<std::string, std::string>> m_goldHosts;
    std::map<std::string, std::string> m_goldRight;
    std::map<std::string, bool> m_yellow;
    std::vector<GoldApplication> m_goldApplications;
    std::map<std::string, std::string> m_goldRoles; // the last role name of each host
};

}
