/*
 * Sends the switch of the number display as a logged change and reads back the one still waiting.
 * The user's switch and a resend at sign-in share the same request, the same sorting of the answer
 * and the same notification; only the user's switch also runs a callback. The value travels in the
 * entry's "show" argument as "1" or "0", so the code that writes it and the code that reads it
 * must agree on that spelling.
 */
#include "Classes/calls/dial/NumberDisplayChange.h"

#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/foundation/NotificationCenter.h"

#include <utility>

namespace murrex {

namespace {

struct DisplayAnswer {
    return_val reply;
    bool answered { false };
};

DisplayAnswer askDisplay(bool show)
{
    DisplayAnswer answer;
    answer.answered = setNumberDisplay(show, answer.reply);
    return answer;
}

// No answer leaves the outcome open. An answer settles it: ret 0 is Taken, anything else, such as
// 300, is Refused.
ChangeOutcome displayOutcome(const DisplayAnswer& answer)
{
    if (!answer.answered)
        return ChangeOutcome::Unknown;
    return answer.reply.ret == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// The service keeps the number display; the phone only tells the dial
// page of the account in use.
void keepDisplay(bool show, ChangeOutcome outcome, const platform::UserHandle& account)
{
    // inUse() is asked when the answer comes, not when the request goes out: another account may
    // have signed in meanwhile, and its dial page must not take over this value.
    if (outcome == ChangeOutcome::Taken && account.inUse())
        platform::NotificationCenter::defaultCenter().post(kDialChangeShowNumStatus, show);
}

bool showArgument(const LoggedChange& entry)
{
    // A missing argument reads as false, just like "0".
    auto it = entry.arguments.find("show");
    return it != entry.arguments.end() && it->second == "1";
}

// A switch left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in, with no screen to tell.
const bool g_numberDisplaySender = [] {
    registerLoggedChangeKind(kNumberDisplayChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        const bool show = showArgument(entry);
        sendLoggedChange(account, entry, [show] { return askDisplay(show); }, displayOutcome,
            [show](const DisplayAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) { keepDisplay(show, outcome, account); });
    });
    return true;
}();

}

void switchNumberDisplay(bool show,
    std::function<void(const return_val& reply, ChangeOutcome outcome, const platform::UserHandle& account)> answered)
{
    (void)g_numberDisplaySender;
    runLoggedChange(kNumberDisplayChange, kNumberDisplayChange, { { "show", show ? "1" : "0" } }, [show] { return askDisplay(show); },
        displayOutcome,
        [show, answered = std::move(answered)](const DisplayAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            keepDisplay(show, outcome, account);
            if (answered)
                answered(answer.reply, outcome, account);
        });
}

std::optional<bool> waitingNumberDisplay()
{
    if (auto waiting = waitingChange(platform::UserHandle::current(), kNumberDisplayChange))
        return showArgument(*waiting);
    return std::nullopt;
}

std::optional<bool> shownNumberDisplay(const std::optional<std::string>& status)
{
    // The waiting switch goes first: with status "0" and a waiting "1" the result is true.
    if (auto waiting = waitingNumberDisplay())
        return waiting;
    // An empty optional equals neither literal, so the dereference is reached only with a value.
    if (status == "1" || status == "0")
        return *status == "1";
    return std::nullopt;
}

}
