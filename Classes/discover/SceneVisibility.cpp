// The own visibility in scenes.
#include "Classes/discover/SceneVisibility.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace murrex {

namespace {

using VisibilityAnswer = std::optional<std::pair<int, std::string>>;

ChangeOutcome visibilityOutcome(const VisibilityAnswer& answer)
{
    if (!answer)
        return ChangeOutcome::Unknown;
    return answer->first == 0 ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// A switch left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in, with no screen to tell.
const bool g_sceneVisibilitySender = [] {
    registerLoggedChangeKind(kSceneVisibilityChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        SceneVisibility::standard().resend(account, entry);
    });
    return true;
}();

}

SceneVisibility SceneVisibility::standard()
{
    (void)g_sceneVisibilitySender;
    SceneVisibility visibility;
    visibility.request = [](bool hidden) -> VisibilityAnswer {
        return_val reply;
        if (!setSceneVisibility(hidden, reply))
            return std::nullopt;
        return std::pair<int, std::string> { reply.ret, reply.msg };
    };
    visibility.hidden = [] {
        if (auto waiting = waitingChange(platform::UserHandle::current(), kSceneVisibilityChange))
            return waiting->arguments["hidden"] == "1";
        std::lock_guard lock(globalSettingsMutex());
        return g_settings.sceneHidden != 0;
    };
    visibility.save = [](const platform::UserHandle& account, bool hidden) {
        return keepAnswerInSettings(account, "the own visibility in scenes",
            [hidden](GlobalSettingsRecord& record) { record.sceneHidden = hidden ? 1 : 0; });
    };
    return visibility;
}

void SceneVisibility::toggle(platform::ui::View& over, std::weak_ptr<bool> alive, std::function<void(bool hiddenNow)> done) const
{
    QHProgressHUD::shareInstance().showWating(over, "正在设置...");
    bool hideNow = !isHidden();
    auto ask = request;
    auto store = save;
    // The switch is the asking account's: it waits in that account's log
    // until the service answers, its answer is kept through that account's
    // handle whoever is signed in when it comes, and whether or not the
    // screen that switched it is still there; only that screen's redraw
    // goes with it.
    runLoggedChange(
        kSceneVisibilityChange, kSceneVisibilityChange, { { "hidden", hideNow ? "1" : "0" } },
        [ask, hideNow] { return ask ? ask(hideNow) : VisibilityAnswer {}; }, visibilityOutcome,
        [alive, store, hideNow, done](const VisibilityAnswer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            const bool kept = outcome == ChangeOutcome::Taken && (!store || store(account, hideNow));
            auto live = alive.lock();
            if (!live || !*live || !account.inUse())
                return;
            if (outcome == ChangeOutcome::Unknown) {
                // Not refused: the switch stays as asked while it waits.
                QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
                if (done)
                    done(hideNow);
                return;
            }
            if (outcome == ChangeOutcome::Refused) {
                QHProgressHUD::shareInstance().showFailWithMessage(answer->second);
                return;
            }
            QHProgressHUD::shareInstance().hideProgress();
            if (kept && done)
                done(hideNow);
        });
}

void SceneVisibility::resend(const platform::UserHandle& account, const LoggedChange& entry) const
{
    const bool hideNow = entry.arguments.contains("hidden") && entry.arguments.at("hidden") == "1";
    auto ask = request;
    auto store = save;
    sendLoggedChange(
        account, entry, [ask, hideNow] { return ask ? ask(hideNow) : VisibilityAnswer {}; }, visibilityOutcome,
        [store, hideNow](const VisibilityAnswer&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken && store)
                store(account, hideNow);
        });
}

}
