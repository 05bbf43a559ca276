// Recharge, payments and VIP: the screens (the recharge main list
// "showNewRechargeWay", the recharge explanation "ShowPerchaseExplainView",
// ...) and what start-up installs of this subsystem: the dial pad's and
// the call screen's balance query.
#pragma once

#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PaymentOrders.h"
#include "Classes/shell/ScreenRegistry.h"

#include "platform/foundation/UserHandle.h"

#include <functional>
#include <string>
#include <string_view>

namespace murrex {

void registerCommerceScreens(ScreenRegistry& registry);

// The show-me flag as the commerce screens use it: the stored server value,
// 0 for the review accounts.
int commerceShowMe();

// The call screen's balance refresh after a direct call: the dial pad's
// balance button starts its query (main thread or not), so its label and
// the kept balance change without the dial tab being shown again.
void refreshDialBalance();
// The balance query (blocking, a worker): on a good count reply stores the
// balance in the settings record ("%d" Zorbit) and the user default
// "DialController_ZorbitValue" ("%.2f" of ten times the money). False when
// no good reply came, or when another account signed in meanwhile (nothing
// is stored then).
bool refreshBalanceNow();
// What the query does with a reply body: true and stored for ACCOUNT only
// for a reply whose retVal is 0 and that carries a balance ("msg").
bool storeCountReply(std::string_view body, const platform::UserHandle& account);

// The gift pages' wallet: the wallet service's kept record and fresh reads
// (registerCommerceScreens installs it).
void installGiftWallet();

// What every payment of the running application uses: the root's alerts and
// network flag, the service's receipt upload, the payment kits' orders.
PaymentMethodBundle::Environment paymentEnvironment(ScreenRouter* router);
// The payment kits' orders with the root's alerts.
PaymentOrderServices paymentOrderServices(ScreenRouter* router);

}
