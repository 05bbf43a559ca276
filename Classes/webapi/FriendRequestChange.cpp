/*
 * Sends friend requests as logged changes, along two ways that share one call and one reading of
 * its reply. askFriendRequest passes a new request to runLoggedChange with its arguments as text,
 * and the handler registered at load time rebuilds the request from those texts when it is given a
 * logged entry. Both ways run askRequest and then requestOutcome, so a new request and a repeated
 * one are judged alike.
 */
#include "Classes/webapi/FriendRequestChange.h"

#include "Classes/webapi/WebApiSocial.h"

#include <cstdlib>
#include <utility>

namespace murrex {

namespace {

struct RequestAnswer {
    return_val reply;
    bool answered { false };
};

RequestAnswer askRequest(const std::string& peer, const std::string& source, int flag, const platform::UserHandle& account)
{
    RequestAnswer answer;
    answer.answered = sendFriendRequest(peer, source, flag, answer.reply, account);
    return answer;
}

// The answered flag is tested first, because without an answer the ret in the reply means nothing.
ChangeOutcome requestOutcome(const RequestAnswer& answer)
{
    if (!answer.answered)
        return ChangeOutcome::Unknown;
    return answer.reply.ret == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// A missing argument reads as empty text; for "h_mdn" atoi then makes it 0.
std::string argumentOf(const LoggedChange& entry, const char* name)
{
    auto it = entry.arguments.find(name);
    return it == entry.arguments.end() ? std::string() : it->second;
}

// A request left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in, with no screen to tell.
const bool g_friendRequestSender = [] {
    // The argument names read here must match the ones askFriendRequest writes, or an entry
    // already logged loses its values.
    registerLoggedChangeKind(kFriendRequestChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const std::string peer = argumentOf(entry, "peer");
        const std::string source = argumentOf(entry, "src");
        const int flag = std::atoi(argumentOf(entry, "h_mdn").c_str());
        sendLoggedChange(account, entry, [peer, source, flag, account] { return askRequest(peer, source, flag, account); },
            requestOutcome, [](const RequestAnswer&, ChangeOutcome, const platform::UserHandle&) { });
    });
    return true;
}();

}

std::string friendRequestSubject(const std::string& peer)
{
    // The peer "bob" gives "friend-request:bob".
    return std::string(kFriendRequestChange) + ":" + peer;
}

void askFriendRequest(const std::string& peer, const std::string& source, int fromSearchFlag,
    std::function<void(const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account)> answered)
{
    (void)g_friendRequestSender;
    // The account handle is captured as the call is made, so the request stays bound to the
    // account that asked, even if another signs in before it runs.
    runLoggedChange(kFriendRequestChange, friendRequestSubject(peer),
        { { "peer", peer }, { "src", source }, { "h_mdn", std::to_string(fromSearchFlag) } },
        [peer, source, fromSearchFlag, account = platform::UserHandle::current()] { return askRequest(peer, source, fromSearchFlag, account); },
        requestOutcome,
        [answered = std::move(answered)](const RequestAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (answered)
                answered(answer.reply, outcome, account);
        });
}

}
