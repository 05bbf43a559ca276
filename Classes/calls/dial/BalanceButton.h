// The dial tab's balance button as the dial sees it: a button that asks the
// service for the balance on its own and says when a query has ended. The
// recharge side builds the real one (it owns the count query) and hands it
// over through DialHooks::makeBalanceButton; the dial places it in its top
// bar, arms its tap each time a query ends and starts the next query when
// it is tapped.
#pragma once

#include "platform/ui/Button.h"

#include <functional>

namespace murrex {

class BalanceButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;
    // Cancels the query under way, if any, and starts a new one.
    virtual void startRequestCurrrntZorbit() = 0;
    // Runs on the main thread each time a query has finished or failed
    // (never for a query that a newer one cancelled).
    std::function<void()> onQueryEnded;
};

}
