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

SceneVisibility SceneVisibility::standard()
{
    SceneVisibility visibility;
    visibility.request = [](bool hidden) {
        return_val reply;
        setSceneVisibility(hidden, reply);
        return std::pair<int, std::string> { reply.ret, reply.msg };
    };
    visibility.hidden = [] {
        std::lock_guard lock(globalSettingsMutex());
        return g_settings.sceneHidden != 0;
    };
    visibility.save = [](const platform::UserHandle& account, bool hidden) {
        return updateGlobalSettings(account, "the own visibility in scenes",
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
    // The switch is the asking account's: its answer is kept through that
    // account's handle whoever is signed in when it comes, and whether or
    // not the screen that switched it is still there; only that screen's
    // redraw goes with it.
    runAccountChange(
        [ask, hideNow] { return ask ? ask(hideNow) : std::pair<int, std::string> { -1, "网络连接失败" }; },
        [alive, store, hideNow, done](const std::pair<int, std::string>& answer, const platform::UserHandle& account) {
            const auto& [code, message] = answer;
            const bool kept = code == 0 && (!store || store(account, hideNow));
            auto live = alive.lock();
            if (!live || !*live)
                return;
            if (code != 0) {
                QHProgressHUD::shareInstance().showFailWithMessage(message);
                return;
            }
            QHProgressHUD::shareInstance().hideProgress();
            if (kept && done)
                done(hideNow);
        });
}

}
