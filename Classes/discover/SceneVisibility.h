// The own visibility in scenes (online or invisible): the stored choice and
// its change on the service, shared by the ranking pager's and the scene
// list's settings sheets.
#pragma once

#include "Classes/webapi/ChangeLog.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace murrex {

// The switch's entry in the account's log of unanswered changes
// (ChangeLog.h): kind and subject, argument "hidden" ("1" or "0").
inline constexpr const char* kSceneVisibilityChange = "scene-visibility";

struct SceneVisibility {
    // sns/set_status.php (blocking; hidden: ask to be hidden): the result
    // code and message; nothing when the service did not answer.
    std::function<std::optional<std::pair<int, std::string>>(bool hidden)> request;
    // The account's state: the switch waiting in its log, else the stored
    // choice.
    std::function<bool()> hidden;
    // Stores the choice as ACCOUNT's, the one that asked the service; false
    // when it was not stored (another account is in use).
    std::function<bool(const platform::UserHandle& account, bool hidden)> save;

    // The run's: the settings record and the web-API request.
    static SceneVisibility standard();

    bool isHidden() const { return hidden && hidden(); }
    // Switches to the other state: the switch is written into the account's
    // log, and "正在设置..." waits over `over` while the change queue asks
    // the service; a refusal shows the service's message, a success stores
    // the choice for the account that asked and runs `done`; with no answer
    // the switch stays waiting in the log (sent again at the next sign-in),
    // the screen says so and shows it as asked (`done`). Main thread; the
    // screen hears nothing once `alive` has gone or another account signed
    // in: the answer is then kept for its account and told to nobody.
    void toggle(platform::ui::View& over, std::weak_ptr<bool> alive, std::function<void(bool hiddenNow)> done) const;
    // Sends a switch of ACCOUNT's log again (its sign-in).
    void resend(const platform::UserHandle& account, const LoggedChange& entry) const;
};

}
