/*
 * Answers the signed requests of the TrueHeart game and keeps its state in memory: the waiting
 * queue, the matches made, balances, ratings and counters. A request enters through handle, which
 * asks the Adventure endpoints first and then picks a handler by path. The game handlers check the
 * signature before they touch any state. A start drops stale waits, queues the player, builds the
 * reply and then looks for a partner, so pairing happens as part of a start and not on a timer.
 * The gold application and rules pages are plain HTML and stand apart from the queue.
 */
#include "testing/service/TrueHeartEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TinyPng.h"

#include <algorithm>
#include <iterator>

namespace murrex::testing {

using namespace web;

namespace {

// The match message's network code of a player: 1 "3g", 2 "wifi", 3 "2g";
// empty for an unknown kind (the three-field form).
std::string networkCode(const std::string& network)
{
    // The code becomes the last field of the match command, and an empty result makes tryMatch
    // leave that field out. tryMatch also reads empty as "kind not known" when it decides whether
    // the second player is told.
    if (network == "wifi")
        return "2";
    if (network == "3g")
        return "1";
    if (network == "2g")
        return "3";
    return "";
}

// Tests one direction only: whether the place the seeker asks for covers where the other says they
// are. tryMatch calls it twice with the arguments swapped, since both players have to be content.
// A seeker with city "全国" (the whole country) or no city accepts anyone; otherwise the two strings
// must be equal.
bool placeFits(const TrueHeartEndpoints::Waiting& seeker, const TrueHeartEndpoints::Waiting& other)
{
    return seeker.city == "全国" || seeker.city.empty() || seeker.city == other.usercity;
}

}

// The store is held by reference and shared with the Adventure endpoints, so it has to outlive
// this object.
TrueHeartEndpoints::TrueHeartEndpoints(AccountStore& store, Clock clock)
    : m_store(store)
    , m_clock(std::move(clock))
    , m_adventure(store)
{
}

// The paths handle answers, with those of the Adventure game added at the end. A path added to
// handle belongs here too, so that the list and the dispatch agree.
std::vector<std::string> TrueHeartEndpoints::paths()
{
    std::vector<std::string> list { "sincerev3/start.php", "sincerev3/gold_start.php", "sincerev3/init.php", "sincerev3/end.php", "sincerev3/appraise.php",
        "sincerev3/gold_appraise.php", "sincerev2/upzorbit.php", "sincerev3/gold_init.php", "sincerev3/gold_head.php", "wgift/goldcheck.php",
        "index.php/directions/rule" };
    for (auto& path : AdventureEndpoints::paths())
        list.push_back(path);
    return list;
}

std::optional<HttpResponse> TrueHeartEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    // The Adventure game gets the first look at every request; an empty answer from it means the
    // path is not one of its own and the search goes on below.
    if (auto answer = m_adventure.handle(request, p, baseAddress))
        return answer;
    if (path == "sincerev3/start.php")
        return start(p, false, baseAddress);
    if (path == "sincerev3/gold_start.php")
        return start(p, true, baseAddress);
    if (path == "sincerev3/init.php")
        return init(p);
    if (path == "sincerev3/end.php")
        return end(p);
    if (path == "sincerev3/appraise.php")
        return appraise(p, false);
    if (path == "sincerev3/gold_appraise.php")
        return appraise(p, true);
    if (path == "sincerev2/upzorbit.php")
        return payVideo(p);
    if (path == "sincerev3/gold_init.php")
        return goldInit(p, baseAddress);
    if (path == "sincerev3/gold_head.php")
        return goldHead(p);
    if (path == "wgift/goldcheck.php")
        return goldApplyPage(request, p, baseAddress);
    if (path == "index.php/directions/rule")
        return goldRulesPage();
    // An empty result tells the caller that the path belongs to somebody else; it is not an error
    // reply.
    return std::nullopt;
}

// An account gets its starting balance the first time anyone asks for it, and the entry is stored
// then. That is why m_balances is mutable although this method is const. A balance set earlier
// through setBalance is found and kept, even when it is zero.
int TrueHeartEndpoints::balance(const std::string& account) const
{
    auto it = m_balances.find(account);
    if (it == m_balances.end())
        it = m_balances.emplace(account, kStartBalance).first;
    return it->second;
}

int TrueHeartEndpoints::videoFeesCharged(const std::string& account) const
{
    auto it = m_videoFees.find(account);
    return it == m_videoFees.end() ? 0 : it->second;
}

int TrueHeartEndpoints::quits(const std::string& account) const
{
    auto it = m_quits.find(account);
    return it == m_quits.end() ? 0 : it->second;
}

// The share of good ratings an account has received, as a whole percentage rounded down: two good
// ones out of three give "66%". An account without ratings gets "0" with no percent sign, which
// also keeps the division away from zero; a rated account with no good rating gets "0%".
std::string TrueHeartEndpoints::goodRate(const std::string& account) const
{
    int good = 0, all = 0;
    for (const auto& rating : m_ratings) {
        if (rating.rated != account)
            continue;
        ++all;
        // "开心" (2) and "超开心" (1) count as good.
        if (rating.score == 1 || rating.score == 2)
            ++good;
    }
    if (all == 0)
        return "0";
    return std::to_string(good * 100 / all) + "%";
}

// Every fifth match raises the level by one, starting from Lv1: 4 games give 1 + 0, Lv1, and 5
// games give 1 + 1, Lv2. The count goes up in tryMatch for both players of a match.
std::string TrueHeartEndpoints::level(const std::string& account) const
{
    auto it = m_games.find(account);
    int games = it == m_games.end() ? 0 : it->second;
    return "等级:Lv" + std::to_string(1 + games / 5);
}

// The tags shared by the start and init replies, so both report the same prices, balance and tip
// texts. Reading the balance here also creates the starting balance of an account not seen before.
std::vector<std::pair<std::string, std::string>> TrueHeartEndpoints::costTags(const std::string& account) const
{
    return { { "timeVal", std::to_string(kQueueJumpSeconds) }, { "zorbitVal", std::to_string(kQueueJumpFee) }, { "yellowVal", m_yellow.count(account) ? "1" : "0" },
        { "userZorbitVal", std::to_string(balance(account)) }, { "SINCERE_TIPS_TEXT1", "非WIFI下匹配成功后采用电话接听，你的手机号对方未知。" },
        { "SINCERE_TIPS_TEXT2", "（需收取通信费10Zorbit/分钟）" }, { "SINCERE_TIPS_TEXT3", "真心话新增“大冒险”，心跳问答，好玩又刺激！" },
        { "SINCERE_TIPS_TEXT4", "真心话资费：WIFI下免费。" } };
}

// Queues the player and tries to pair them at once. The two balance refusals come before the queue
// is changed, so a refused start leaves an earlier, unexpired wait of the same account in place.
HttpResponse TrueHeartEndpoints::start(const Params& p, bool gold, const std::string& baseAddress)
{
    // The two kinds of start are signed with different constants, so a signature made for one does
    // not fit the other.
    auto account = signedAccount(m_store, p, signingConstant(gold ? SignFamily::GoldStart : SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    auto info = m_store.find(*account);
    if (!info)
        return refused(1, kNoUser);
    dropExpired();
    Waiting entry;
    entry.account = *account;
    entry.usercity = param(p, "usercity");
    entry.city = param(p, "city");
    // Any number other than zero counts as 1, so that tryMatch can compare the wish directly with
    // the sex stored for the other account. The player's own sex comes from the account and not
    // from the request.
    entry.wantedSex = number(param(p, "sex")) != 0 ? 1 : 0;
    entry.ownSex = info->sex;
    entry.pattern = int(number(param(p, "pattern")));
    entry.network = param(p, "network");
    entry.gold = gold;
    entry.role = param(p, "role");
    entry.since = m_clock();
    const int zorbit = balance(*account);
    Tags reply;
    auto add = [&](const std::vector<std::pair<std::string, std::string>>& tags) { reply.insert(reply.end(), tags.begin(), tags.end()); };
    // A match carried by the telephone network costs by the minute.
    if (entry.network != "wifi" && zorbit < kOffWifiMinute) {
        reply = { { "retVal", "202" }, { "msg", "非WIFI网络下需要Zorbit，您的Zorbit不足" } };
        return tagged(reply);
    }
    // Any pattern other than 0 asks for the queue jump. A balance equal to the fee passes: 10 is
    // enough, 9 is refused with 203.
    if (entry.pattern != 0 && zorbit < kQueueJumpFee) {
        reply = { { "retVal", "203" }, { "msg", "插队模式需要" + std::to_string(kQueueJumpFee) + "Zorbit，您的Zorbit不足" } };
        return tagged(reply);
    }
    // A host's role name outlives her wait: the partner asks for it once
    // the match has taken both out of the queue.
    if (gold && !entry.role.empty())
        m_goldRoles[*account] = entry.role;
    // One wait per account: a new start replaces the old one.
    std::erase_if(m_queue, [&](const Waiting& w) { return w.account == *account; });
    // The entry has to go to the back, because tryMatch takes the last one as the player who has
    // just arrived.
    m_queue.push_back(entry);
    reply.push_back({ "retVal", "0" });
    add(costTags(*account));
    add({ { "mfriendTimeVal", std::to_string(kAddFriendSeconds) }, { "mfriendZorbitVal", std::to_string(kAddFriendPrice) },
        { "vedioZorbitVal", std::to_string(kVideoPrice) }, { "sc_username", goodRate(*account) }, { "lv_username", level(*account) } });
    add(AdventureEndpoints::addressTags(baseAddress, "sincere_adven_webpage"));
    // The reply is finished before tryMatch runs, so the level in it does not yet count a match
    // made by this very start.
    HttpResponse response = tagged(reply);
    tryMatch();
    return response;
}

// A wait of exactly kWaitSeconds is still kept; one second more removes it. This runs at the
// beginning of a start, so stale entries can remain visible in waiting() until the next one.
void TrueHeartEndpoints::dropExpired()
{
    const int64_t now = m_clock();
    std::erase_if(m_queue, [&](const Waiting& w) { return now - w.since > kWaitSeconds; });
}

// Pairs the newest arrival with the first fitting player from the front of the queue, which
// favours whoever has waited longest. At most one match is made per call, and without a fit the
// queue stays as it was.
void TrueHeartEndpoints::tryMatch()
{
    if (m_queue.size() < 2)
        return;
    // Copied rather than referenced, as both entries are erased from the queue further down.
    const Waiting newest = m_queue.back();
    for (size_t i = 0; i + 1 < m_queue.size(); ++i) {
        const Waiting older = m_queue[i];
        // Both must be in the same kind of room and each must want the other's sex. An older
        // player with wantedSex 1 and ownSex 0 fits a newest one with wantedSex 0 and ownSex 1.
        if (older.gold != newest.gold || older.wantedSex != newest.ownSex || newest.wantedSex != older.ownSex)
            continue;
        if (!placeFits(older, newest) || !placeFits(newest, older))
            continue;
        auto olderInfo = m_store.find(older.account), newestInfo = m_store.find(newest.account);
        if (!olderInfo || !newestInfo)
            continue;
        // Describes the peer to the one who receives the command. A peer with user id 1001 on wifi
        // gives "Sencere:<phone>:1001:2"; with an unknown network the text ends after the id.
        auto command = [](const Account& peer, const Waiting& peerWait) {
            std::string text = "Sencere:" + peer.phone + ":" + std::to_string(peer.userId);
            std::string code = networkCode(peerWait.network);
            if (!code.empty())
                text += ":" + code;
            return text;
        };
        // The older waiter calls; when a telephone network carries the
        // match, the other side learns of it too (it is rung).
        const std::string toOlder = command(*newestInfo, newest);
        // Sending comes before any change of state. If no sender is set or the older player cannot
        // be reached, that player stays queued and the next candidate is tried.
        if (!m_sendMatch || !m_sendMatch(older.account, toOlder))
            continue;
        m_matches.push_back({ older.account, newest.account, toOlder });
        const bool bothWifi = older.network == "wifi" && newest.network == "wifi";
        // With one side on "3g" and the other on "wifi" both players get a command; with both on
        // wifi, or an unknown network on either side, the older one alone does. The result of this
        // second send is not looked at, since the match is already recorded.
        if (!bothWifi && !networkCode(older.network).empty() && !networkCode(newest.network).empty())
            m_sendMatch(newest.account, command(*olderInfo, older));
        ++m_games[older.account];
        ++m_games[newest.account];
        // The loop stops before the last entry, so i is never the newest one. Erasing i shifts the
        // rest but leaves the newest at the back, where pop_back removes it.
        m_queue.erase(m_queue.begin() + std::ptrdiff_t(i));
        m_queue.pop_back();
        return;
    }
}

HttpResponse TrueHeartEndpoints::init(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    Tags reply { { "retVal", "0" } };
    for (auto& tag : costTags(*account))
        reply.push_back(tag);
    return tagged(reply);
}

// Takes the player out of the queue if they are in it. The quit is counted either way, so leaving
// after a match counts as well.
HttpResponse TrueHeartEndpoints::end(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    std::erase_if(m_queue, [&](const Waiting& w) { return w.account == *account; });
    ++m_quits[*account];
    return done("已结束");
}

// "set" appends a rating of the buddy and "get" reads. The ordinary "get" returns rate and level
// of both players, while the gold one returns the buddy's role name. The gold flag makes no
// difference to "set".
HttpResponse TrueHeartEndpoints::appraise(const Params& p, bool gold)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    const std::string buddy = param(p, "buddy");
    if (!m_store.find(buddy))
        return refused(1, kNoUser);
    const std::string action = param(p, "action");
    if (action == "set") {
        int score = int(number(param(p, "score")));
        if (score < 1 || score > 3)
            return refused(2, "评分错误");
        // Ratings are appended and not replaced, so rating the same buddy twice counts twice in
        // goodRate.
        m_ratings.push_back({ *account, buddy, score });
        return done("评价成功");
    }
    if (action != "get")
        return refused(2, "参数错误");
    // The name comes from m_goldRoles and not from the queue, because a matched host is no longer
    // queued. A buddy who has not given a role name yields an empty role.
    if (gold) {
        // The host's role name of the match.
        auto role = m_goldRoles.find(buddy);
        return tagged({ { "retVal", "0" }, { "role", role == m_goldRoles.end() ? std::string() : role->second } });
    }
    return tagged({ { "retVal", "0" }, { "sc_username", goodRate(*account) }, { "lv_username", level(*account) },
        { "sc_buddy", goodRate(buddy) }, { "lv_buddy", level(buddy) } });
}

// Charges the asking player alone; the buddy merely has to exist. The balance is compared before
// it is reduced, so this charge cannot take it below zero: 10 becomes 0, while 9 is refused and
// nothing is counted.
HttpResponse TrueHeartEndpoints::payVideo(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    if (!m_store.find(param(p, "buddy")))
        return refused(1, kNoUser);
    const int zorbit = balance(*account);
    if (zorbit < kVideoPrice)
        return refused(2, "Zorbit余额不足");
    m_balances[*account] = zorbit - kVideoPrice;
    ++m_videoFees[*account];
    return done("扣费成功");
}

// The default queue of the gold room: five hosts (the phone shows four).
namespace {

// A default host's name with the two 0xRRGGBB colours between which goldHead blends the picture.
struct GoldHost {
    const char* name;
    uint32_t from, to;
};
// A host's position gives its picture id, starting at 1. Reordering the table therefore changes
// which picture an address already handed out shows.
constexpr GoldHost kGoldHosts[] = {
    { "晴岚星", 0xf6a04d, 0xe8504f },
    { "小鹿", 0xf2a0c4, 0xd8507e },
    { "橙子", 0xf7d36b, 0xf08a3c },
    { "月牙儿", 0xc38ef0, 0x6a5ad8 },
    { "糖糖", 0x5ec2f2, 0x3a6fd8 },
};

constexpr const char* kHtml = "text/html; charset=utf-8";

const char* kGoldPageStyle = "body{font-family:sans-serif;margin:0;background:#fbf6ec;color:#333}"
                             "h1{background:#c8902c;color:#fff;font-size:19px;margin:0;padding:12px 16px}"
                             ".card{background:#fff;margin:12px;padding:12px;border-radius:6px}"
                             "p,li{font-size:14px;line-height:1.5;margin:4px 0}label{font-size:14px}"
                             ".row{margin:6px 0}label{display:inline-block;width:80px}input{font-size:14px;width:150px}"
                             "a{display:block;color:#c8902c;text-align:center;text-decoration:none;font-size:15px;"
                             "border:1px solid #c8902c;border-radius:6px;padding:8px;margin:10px 0 0 0}"
                             "button{font-size:15px;margin:8px 0 0 0}";

// The title is escaped here but the body is inserted as markup, so callers have to escape any
// request value they put into it.
std::string goldPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>" + attribute(title) + "</title><style>" + kGoldPageStyle
        + "</style></head><body><h1>" + attribute(title) + "</h1>" + body + "</body></html>";
}

}

HttpResponse TrueHeartEndpoints::goldInit(const Params& p, const std::string& baseAddress)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::GoldInit));
    if (!account)
        return refused(100, kBadSignature);
    auto right = m_goldRight.find(*account);
    std::string text = "<SINCERE_TIPS_TEXT1>真心话金币专区，提供高质量的聊天服务</SINCERE_TIPS_TEXT1>"
                       "<SINCERE_TIPS_TEXT2>1分钟10金币</SINCERE_TIPS_TEXT2><TIMEOUT>60</TIMEOUT><right>"
        + (right == m_goldRight.end() ? std::string("0") : right->second) + "</right>";
    std::vector<std::pair<std::string, std::string>> hosts = m_goldHosts;
    // The built-in hosts stand in when setGoldHosts has given none; a list that was set replaces
    // them entirely. Index 0 gets the address with id=1, which goldHead turns back into index 0.
    if (hosts.empty())
        for (size_t i = 0; i < std::size(kGoldHosts); ++i)
            hosts.push_back({ kGoldHosts[i].name, baseAddress + "sincerev3/gold_head.php?id=" + std::to_string(i + 1) });
    for (const auto& [name, picture] : hosts)
        text += "<user name=\"" + attribute(name) + "\" imageurl=\"" + attribute(picture) + "\"></user>";
    return { 200, kXml, "<?xml version=\"1.0\" encoding=\"utf-8\"?><result>" + text + "</result>" };
}

HttpResponse TrueHeartEndpoints::goldHead(const Params& p) const
{
    const int64_t id = number(param(p, "id"));
    // The range is checked on the signed number before the cast, since 0 or a negative id would
    // otherwise become a huge index.
    if (id < 1 || id > int64_t(std::size(kGoldHosts)))
        return { 404, "text/plain", "no such host" };
    const GoldHost& host = kGoldHosts[size_t(id - 1)];
    return { 200, "image/png", blendPng(120, 120, host.from, host.to) };
}

// The application form; a sent form is kept for review and the answer
// page closes the phone's screen through its "murrex://closepage" link.
HttpResponse TrueHeartEndpoints::goldApplyPage(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string account = param(p, "username");
    // An unknown account gets an ordinary page with status 200, so that the phone can show the
    // explanation and its link back.
    if (!m_store.find(account))
        return { 200, kHtml, goldPage("申请大咖资格", "<div class=\"card\"><p>账号不存在，请重新登录后再试。</p>"
                                                        "<p><a href=\"murrex://closepage\">返回</a></p></div>") };
    // The form below posts to this same path. A POST with a role name is stored and confirmed, one
    // without it gets a link back to the form, and any other method shows the form.
    if (request.method == "POST") {
        const std::string role = param(p, "role");
        if (role.empty())
            return { 200, kHtml, goldPage("申请大咖资格", "<div class=\"card\"><p>请填写大咖名。</p>"
                                                            "<p><a href=\"" + attribute(baseAddress) + "wgift/goldcheck.php?username=" + attribute(account) + "\">重新填写</a></p></div>") };
        m_goldApplications.push_back({ account, role, param(p, "reason") });
        return { 200, kHtml, goldPage("申请已提交", "<div class=\"card\"><p>大咖名：" + attribute(role) + "</p>"
                                                      "<p>我们将在 24 小时内完成审核，审核通过后即可在大咖秀中开始接听。</p>"
                                                      "<p><a href=\"murrex://closepage\">返回大咖秀</a></p></div>") };
    }
    std::string body = "<div class=\"card\"><p>成为大咖后，男生用户可以通过大咖秀与你通话，通话超过三分钟即可获得金币奖励。</p>"
                       "<ul><li>须为女生用户，资料真实</li><li>声音甜美，乐于聊天</li><li>遵守平台规则，文明通话</li></ul>"
                       "<p><a href=\"" + attribute(baseAddress) + "index.php/directions/rule\">查看大咖秀规则</a></p></div>"
                       "<div class=\"card\"><form method=\"post\" action=\"" + attribute(baseAddress) + "wgift/goldcheck.php\">"
                       "<input type=\"hidden\" name=\"username\" value=\"" + attribute(account) + "\">"
                       "<div class=\"row\"><label>大咖名：</label><input type=\"text\" name=\"role\" value=\"晴岚星\"></div>"
                       "<div class=\"row\"><label>自我介绍：</label><input type=\"text\" name=\"reason\" value=\"爱聊天\"></div>"
                       "<div class=\"row\"><button type=\"submit\">提交申请</button></div></form></div>";
    return { 200, kHtml, goldPage("申请大咖资格", body) };
}

HttpResponse TrueHeartEndpoints::goldRulesPage() const
{
    return { 200, kHtml, goldPage("疯狂大咖秀", "<div class=\"card\"><p>1. 男生点击开始即可与在线大咖通话，1分钟10金币。</p>"
                                                   "<p>2. 大咖通话超过三分钟即可获得金币奖励，获得好评奖励更多。</p>"
                                                   "<p>3. 女生需先申请大咖资格，审核通过后填写大咖名即可开始。</p>"
                                                   "<p>4. 禁止在通话中发布广告或不文明内容，违者取消资格。</p></div>") };
}

}
