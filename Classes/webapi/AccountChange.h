// Changes the user asks of the service for the signed-in account: a
// friend's deletion, a group quit or a member's removal, a request's
// acceptance, a block, a remark, an album change, an upload, a switch, a
// purchase.
//
// Such a request runs to its end whoever asked for it. It goes out on a
// queue that no screen owns and nothing cancels, signed with the
// credentials read at the user's act, and its answer comes back to the main
// thread, where the keeping step stores what it changes through the handle
// of the account that asked (taken with the request), whether or not the
// asking screen is still there. Only that screen's redraw may be dropped:
// the keeping step reaches the screen through a weak reference, after the
// answer is kept. A screen's own reads stay on its own queue, which its
// end cancels.
//
// Changes run one at a time in the order they were asked, so that a block
// and then a deletion reach the service in that order.
#pragma once

#include "Classes/webapi/AccountCredentials.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace murrex {

// The queue the account's changes run on: one worker for the whole run.
platform::DispatchQueue& accountChangeQueue();

// Changes asked and not yet answered on the main thread (tests and
// diagnostics).
size_t accountChangesUnderWay();

// A change that runs on a road of its own (the head picture's upload on its
// thread) counts as under way from the user's act (asked) to its answer
// kept on the main thread (answered).
void accountChangeAsked();
void accountChangeAnswered();

// ASK (returning the service's answer) runs on the change queue with the
// credentials read now; KEEP(answer, account) runs on the main thread, with
// the handle of the account signed in now. Call on the main thread, at the
// user's act.
template <class Ask, class Keep>
void runAccountChange(Ask ask, Keep keep)
{
    using Reply = std::decay_t<std::invoke_result_t<Ask&>>;
    accountChangeAsked();
    accountChangeQueue().async([ask = std::move(ask), keep = std::move(keep), account = platform::UserHandle::current(),
                                   credentials = currentCredentials()]() mutable {
        Reply reply = [&] {
            CarriedCredentials carried(credentials);
            return ask();
        }();
        platform::runOnMain([keep = std::move(keep), reply = std::move(reply), account]() mutable {
            keep(static_cast<const Reply&>(reply), static_cast<const platform::UserHandle&>(account));
            accountChangeAnswered();
        });
    });
}

}
