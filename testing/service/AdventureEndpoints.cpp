/*
 * Answers the requests of a two-player question game and builds its HTML pages. handle() serves
 * the pictures at once, checks the signature of the other requests and passes them on by path.
 * invite() and accept() bring a game in m_games to its accepted state, without which find() does
 * not return it to page(), ask() or answer(). ask() and answer() change the game and then let
 * page() draw the half that belongs to the caller's role. m_games has no lock, so calls must come
 * one at a time, and a relay must be set before a new invitation can succeed.
 */
#include "testing/service/AdventureEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TinyPng.h"

#include "platform/net/UrlEscape.h"

namespace murrex::testing {

using namespace web;

namespace {

constexpr const char* kAdventureHtml = "text/html; charset=utf-8";

const char* kPageStyle = "body{font-family:sans-serif;margin:0;background:#fff4ec;color:#333}"
                         ".card{background:#fff;margin:12px;padding:12px;border-radius:6px}"
                         "p{font-size:15px;line-height:1.5;margin:4px 0}h2{font-size:16px;margin:4px 0;color:#e8643c}"
                         "a{display:block;color:#e8643c;text-decoration:none;font-size:15px;"
                         "border:1px solid #e8643c;border-radius:6px;padding:8px;margin:8px 0 0 0;text-align:center}";

// The page functions the panel calls: a question number from the peer
// shows that question; the wheel's stop shows the questions to pick from.
std::string pageScript()
{
    // The questions go between double quotes as they are, so their text must hold no double quote,
    // backslash or line break, or the script of each page would break. The page function counts
    // from 1, as Game::question does: n = 2 shows questions[1].
    std::string list;
    for (const auto& q : AdventureEndpoints::questions())
        list += (list.empty() ? "\"" : ",\"") + q + "\"";
    return "var questions=[" + list + "];"
           "function getAdvenQuestion(n){var e=document.getElementById('question');"
           "if(e&&n>0&&n<=questions.length){e.innerHTML='对方的问题：'+questions[n-1];"
           "var a=document.getElementById('answers');if(a){a.style.display='block';}}return n;}"
           "function showQuestions(){var e=document.getElementById('pick');if(e){e.innerHTML='转盘停了，请选一个问题：';}return 1;}";
}

// The panel's bar shows what the page tells it: each page names itself as
// it loads, the way the wheel's link renames it.
std::string pageHtml(const std::string& title, const std::string& body, const std::string& barTitle = "真心话大冒险")
{
    // The title is passed through attribute(), but body and barTitle go in as given: body is ready
    // HTML whose pieces the caller has escaped, and barTitle stands in a quoted script string, so
    // it must hold no single quote.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>" + attribute(title) + "</title><style>" + kPageStyle
        + "</style><script>" + pageScript() + "</script></head><body>" + body + "<script>location.href='objc:setTitle:" + barTitle
        + "';</script></body></html>";
}

// Both arguments go through attribute() here, so callers hand them in raw.
std::string link(const std::string& href, const std::string& text) { return "<a href=\"" + attribute(href) + "\">" + attribute(text) + "</a>"; }

// Both players' pages end with the way to the recharge list, which the
// application opens over the call.
std::string rechargeCard() { return "<div class=\"card\"><p>Zorbit不够送礼物了？</p>" + link("murrex://ui_recharge", "充值Zorbit") + "</div>"; }

}

AdventureEndpoints::AdventureEndpoints(AccountStore& store)
    : m_store(store)
{
}

std::vector<std::string> AdventureEndpoints::paths()
{
    // A path added here also needs its branch in handle(), which returns nothing for paths it does
    // not know.
    return { "sincerev3/adventure.php", "sincerev3/adventure_page.php", "sincerev3/adventure_ask.php", "sincerev3/adventure_answer.php",
        "sincerev3/adventure_wheel.png", "sincerev3/adventure_hand.png" };
}

const std::vector<std::string>& AdventureEndpoints::questions()
{
    static const std::vector<std::string> list { "你最难忘的一次旅行是去哪里？", "你做过最勇敢的一件事是什么？", "用三个词形容你自己",
        "你最想和谁共进晚餐？" };
    return list;
}

// baseAddress must end with a slash, as the paths are appended to it directly. The page's tag name
// is the caller's choice; the two pictures keep theirs.
std::vector<std::pair<std::string, std::string>> AdventureEndpoints::addressTags(const std::string& baseAddress, const char* pageTag)
{
    return { { pageTag, baseAddress + "sincerev3/adventure_page.php" }, { "sincere_adven_img", baseAddress + "sincerev3/adventure_wheel.png" },
        { "sincere_adven_hand", baseAddress + "sincerev3/adventure_hand.png" } };
}

std::vector<AdventureEndpoints::Game> AdventureEndpoints::games() const
{
    // A copy, in the order the games were made, since the map is sorted by the growing ids.
    std::vector<Game> list;
    for (const auto& [id, game] : m_games)
        list.push_back(game);
    return list;
}

std::optional<HttpResponse> AdventureEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    // The pictures come before the signature check, because addressTags() gives out their
    // addresses without any account or signature.
    if (path == "sincerev3/adventure_wheel.png")
        return HttpResponse { 200, "image/png", wheelPng(560, { 0xf4783c, 0xf6c343, 0x6cc66a, 0x4a90e2, 0x9b6ad8, 0xf07aa0, 0x46c2c8, 0xf59d3d }) };
    if (path == "sincerev3/adventure_hand.png")
        return HttpResponse { 200, "image/png", pointerPng(160, 0xd83a2c) };
    // Foreign paths leave here, before the signature check; otherwise they would be answered with
    // a refusal instead of nothing.
    if (path != "sincerev3/adventure.php" && path != "sincerev3/adventure_page.php" && path != "sincerev3/adventure_ask.php"
        && path != "sincerev3/adventure_answer.php")
        return std::nullopt;
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
    if (!account) {
        // The first path answers with tags, the other three are shown as pages, so a failed
        // signature there has to be a readable page with status 200.
        if (path == "sincerev3/adventure.php")
            return refused(100, kBadSignature);
        return HttpResponse { 200, kAdventureHtml, pageHtml("真心话大冒险", "<div class=\"card\"><p>登录已失效，请重新进入游戏。</p></div>") };
    }
    if (path == "sincerev3/adventure.php") {
        const std::string type = param(p, "type");
        if (type == "invite")
            return invite(*account, p, baseAddress);
        if (type == "accept")
            return accept(*account, p, baseAddress);
        return refused(1, "未知的请求");
    }
    if (path == "sincerev3/adventure_page.php")
        return page(*account, p, baseAddress);
    if (path == "sincerev3/adventure_ask.php")
        return ask(*account, p, baseAddress);
    return answer(*account, p, baseAddress);
}

// Sends a new invitation, or starts the game when the buddy's own invitation is still open.
// Inviting oneself or an unknown account is refused before any game is touched.
HttpResponse AdventureEndpoints::invite(const std::string& account, const Params& p, const std::string& baseAddress)
{
    const std::string buddy = param(p, "buddy");
    if (buddy == account || !m_store.find(buddy))
        return refused(106, "对方不存在");
    Tags reply;
    // Both invited each other: this side's invitation accepts the other's,
    // and this side answers.
    for (auto& [id, game] : m_games) {
        // The roles stay as the buddy's invitation set them: the buddy asks, this account answers.
        if (game.inviter == buddy && game.invitee == account && !game.accepted) {
            game.accepted = true;
            // The result is not looked at: the game counts as accepted even when the buddy is not
            // online to hear of it.
            if (m_relay)
                m_relay(buddy, account, "Andenture:0:accept:" + std::to_string(id));
            reply = { { "retVal", "100" }, { "msg", "游戏开始" } };
            for (auto& tag : addressTags(baseAddress, "adven_webpage"))
                reply.push_back(tag);
            return tagged(reply);
        }
    }
    const int64_t id = m_nextId++;
    // The game is kept only once the relay has delivered the invitation, so an unreachable buddy
    // leaves no open game behind. The id is used up either way: if 1001 fails, the next try is
    // 1002.
    if (!m_relay || !m_relay(buddy, account, "Andenture:0:invite:" + std::to_string(id)))
        return tagged({ { "retVal", "106" }, { "msg", "对方暂时无法接受邀请，请稍后再试" } });
    m_games[id] = Game { id, account, buddy };
    reply = { { "retVal", "0" }, { "msg", "邀请已发送" } };
    for (auto& tag : addressTags(baseAddress, "adven_webpage"))
        reply.push_back(tag);
    return tagged(reply);
}

HttpResponse AdventureEndpoints::accept(const std::string& account, const Params& p, const std::string& baseAddress)
{
    const std::string buddy = param(p, "buddy");
    // Goes from the highest id down, so the buddy's latest open invitation is the one accepted.
    // With 1001 and 1004 both open, 1004 starts and 1001 stays open.
    for (auto it = m_games.rbegin(); it != m_games.rend(); ++it) {
        Game& game = it->second;
        if (game.inviter != buddy || game.invitee != account || game.accepted)
            continue;
        game.accepted = true;
        if (m_relay)
            m_relay(buddy, account, "Andenture:0:accept:" + std::to_string(game.id));
        Tags reply { { "retVal", "0" }, { "msg", "游戏开始" } };
        for (auto& tag : addressTags(baseAddress, "adven_webpage"))
            reply.push_back(tag);
        return tagged(reply);
    }
    return tagged({ { "retVal", "1" }, { "msg", "邀请已失效" } });
}

// Finds the accepted game named by "matched_id" if the account plays in it. An unknown id, an open
// invitation and other people's games all give null, so callers cannot tell them apart. The
// pointer goes into m_games, whose entries stay in place when others are added.
AdventureEndpoints::Game* AdventureEndpoints::find(const std::string& account, const Params& p)
{
    auto it = m_games.find(number(param(p, "matched_id")));
    if (it == m_games.end() || !it->second.accepted || (it->second.inviter != account && it->second.invitee != account))
        return nullptr;
    return &it->second;
}

HttpResponse AdventureEndpoints::page(const std::string& account, const Params& p, const std::string& baseAddress)
{
    Game* game = find(account, p);
    if (!game)
        return { 200, kAdventureHtml, pageHtml("真心话大冒险", "<div class=\"card\"><p>这局大冒险已经结束了。</p></div>") };
    // The reload link repeats this request's "pwd" and "action", because handle() checks the
    // signature again on each load.
    const std::string self = baseAddress + "sincerev3/adventure_page.php?"
        + platform::buildQuery({ { "username", account }, { "pwd", param(p, "pwd") }, { "action", param(p, "action") }, { "platform", "ios" },
            { "buddy", param(p, "buddy") }, { "matched_id", std::to_string(game->id) } });
    // Builds the link for one move: the same account, "pwd" and game, plus the one value the move
    // needs, "q" for ask() or "answer" for answer(). "action" is left out, as both set it
    // themselves.
    auto action = [&](const char* path, const std::string& key, const std::string& value) {
        return baseAddress + path + "?"
            + platform::buildQuery({ { "username", account }, { "pwd", param(p, "pwd") }, { "buddy", param(p, "buddy") },
                { "matched_id", std::to_string(game->id) }, { key, value } });
    };
    std::string body;
    if (game->inviter == account) {
        // The asker: the last question and its answer on top, then the
        // wheel, then the questions.
        if (game->question > 0) {
            // question counts from 1 and 0 means none yet, hence the test above and the minus one:
            // question 3 is questions()[2].
            body += "<div class=\"card\"><p>你的问题：" + attribute(questions()[size_t(game->question - 1)]) + "</p><p>"
                + (game->answer.empty() ? std::string("等待对方回答……") : "对方的回答：" + attribute(game->answer)) + "</p>"
                + link(self, "查看回答") + "</div>";
        }
        // Where the wheel stops follows the two who play (an eighth of a
        // turn for each step of their numbers' digits), so the same two
        // players' wheels stop alike, whichever game of theirs it is.
        int steps = 0;
        for (const std::string* who : { &game->inviter, &game->invitee })
            for (char c : *who)
                steps += c >= '0' && c <= '9' ? c - '0' : 0;
        // Accounts "10001" and "10002" have digit sums 2 and 3, so 5 steps and 225 degrees; a sum
        // of 13 also leaves 5 and stops at the same place. Swapping the roles does not change the
        // sum.
        const int angle = (steps % 8) * 45;
        body += "<div class=\"card\"><h2>你是提问方</h2><p>先转一次转盘，再选一个问题问对方。</p>"
            + link("objc:setTitle:提问时间||objc:startQuestion:" + std::to_string(angle), "转动转盘") + "</div>";
        body += "<div class=\"card\"><p id=\"pick\">选一个问题：</p>";
        // The link carries i + 1, as ask() takes numbers from 1 up to the size of the list.
        for (size_t i = 0; i < questions().size(); ++i)
            body += link(action("sincerev3/adventure_ask.php", "q", std::to_string(i + 1)), std::to_string(i + 1) + ". " + questions()[i]);
        body += "</div>" + rechargeCard();
        // Leaves here for the asker; since find() admits just the two players, everything below is
        // for the answerer.
        return { 200, kAdventureHtml, pageHtml("真心话大冒险", body, "提问时间") };
    }
    // The answerer: the question the asker picked, and the two answers.
    body += "<div class=\"card\"><h2>你是回答方</h2><p id=\"question\">"
        + (game->question > 0 ? "对方的问题：" + attribute(questions()[size_t(game->question - 1)]) : std::string("等待对方提问……")) + "</p>";
    // The block is written even while hidden, since the page function can only show what is
    // already there. Once answered it is gone: a later question then changes the text at once, but
    // the two choices return with the next load.
    if (game->answer.empty()) {
        // Shown once a question came (by the page function, or by the next
        // load of the page).
        body += std::string("<div id=\"answers\"") + (game->question > 0 ? "" : " style=\"display:none\"") + ">"
            + link(action("sincerev3/adventure_answer.php", "answer", "truth"), "真心话：如实回答")
            + link(action("sincerev3/adventure_answer.php", "answer", "dare"), "大冒险：接受挑战") + "</div>";
    } else {
        body += "<p>你的回答：" + attribute(game->answer) + "</p>";
    }
    body += link(self, "刷新问题") + "</div>" + rechargeCard();
    return { 200, kAdventureHtml, pageHtml("真心话大冒险", body, "回答时间") };
}

// Stores the asker's choice, tells the answerer and draws the asker's page again. The range check
// keeps the number a valid index for page().
HttpResponse AdventureEndpoints::ask(const std::string& account, const Params& p, const std::string& baseAddress)
{
    Game* game = find(account, p);
    const int64_t q = number(param(p, "q"));
    if (!game || game->inviter != account || q < 1 || q > int64_t(questions().size()))
        return { 200, kAdventureHtml, pageHtml("真心话大冒险", "<div class=\"card\"><p>这个问题发不出去了。</p></div>") };
    game->question = int(q);
    // The old answer belonged to the previous question; left in place, it would appear under the
    // new one and page() would offer no choices.
    game->answer.clear();
    // Sent after the game is changed, so an answerer who reloads on this command finds the new
    // question. If it does not arrive, the question still waits for the next load.
    if (m_relay)
        m_relay(game->invitee, account, "Andenture:0:question:" + std::to_string(q));
    Params back = p;
    back["action"] = "question";
    return page(account, back, baseAddress);
}

// Takes the answerer's choice once a question is there. No command goes to the asker, who sees the
// answer on the next load of the page; answering again before a new question replaces the earlier
// choice.
HttpResponse AdventureEndpoints::answer(const std::string& account, const Params& p, const std::string& baseAddress)
{
    Game* game = find(account, p);
    const std::string choice = param(p, "answer");
    if (!game || game->invitee != account || game->question == 0 || (choice != "truth" && choice != "dare"))
        return { 200, kAdventureHtml, pageHtml("真心话大冒险", "<div class=\"card\"><p>现在还不能回答。</p></div>") };
    // One of two fixed texts is stored, not the request's own.
    game->answer = choice == "truth" ? "真心话" : "大冒险";
    Params back = p;
    // Makes the reload link on the returned page name this step instead of repeating whatever the
    // request held.
    back["action"] = "answer";
    return page(account, back, baseAddress);
}

}
