// The own visibility in scenes (online or invisible): the stored choice and
// its change on the service, shared by the ranking pager's and the scene
// list's settings sheets.
#pragma once

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace murrex {

struct SceneVisibility {
    // sns/set_status.php (blocking; hidden: ask to be hidden): the result
    // code and message.
    std::function<std::pair<int, std::string>(bool hidden)> request;
    std::function<bool()> hidden;
    // Stores the choice as ACCOUNT's, the one that asked the service; false
    // when it was not stored (another account is in use).
    std::function<bool(const platform::UserHandle& account, bool hidden)> save;

    // The run's: the settings record and the web-API request.
    static SceneVisibility standard();

    bool isHidden() const { return hidden && hidden(); }
    // Switches to the other state: "正在设置..." waits over `over` while a
    // worker asks the service; a refusal shows the service's message, a
    // success stores the choice for the account that asked and runs `done`
    // (main thread; not once `alive` has gone, nor once another account
    // signed in: the answer is then kept and told to nobody).
    void toggle(platform::ui::View& over, std::weak_ptr<bool> alive, std::function<void(bool hiddenNow)> done) const;
};

}
