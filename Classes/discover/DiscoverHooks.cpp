// Discovery's hooks and shared entries.
#include "Classes/discover/DiscoverHooks.h"

#include "Classes/shell/Preferences.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/AlertView.h"

namespace murrex {

using namespace platform::ui;

// Holds the two prompts that stand in front of discovery's features and the hook table other
// modules fill in. The notice goes through the installed tip hook or, without one, through a plain
// alert, and the mark stored after it is what the read check compares. The profile prompt works as
// a gate: true lets the caller go on, false means a prompt is up and its callback takes over.
const char* const kTrueHeartNotice = "欢迎使用真心话,请阅读以下注意事项：\r\n"
                                     "1、真心话属于实时语音交流，但对方看不到您的任何资料，您可以畅所欲言；\r\n"
                                     "2、禁止传播非法、虚假、诈骗等信息，请大家注意甄别并积极举报；\r\n"
                                     "3、请文明聊天、尊重他人。";

// Built on the first call and handed out by reference, so a hook assigned through it is seen by
// later callers.
DiscoverHooks& discoverHooks()
{
    static DiscoverHooks hooks;
    return hooks;
}

// Each account on the phone reads the notice once: it is kept in the
// account's own defaults.
bool trueHeartNoticeRead()
{
    return platform::UserDefaults::account().string(kTrueHeartReadKey) == kTrueHeartReadValue;
}

void showTrueHeartNotice(std::function<void()> closed)
{
    if (const auto& tip = discoverHooks().showTrueHeartTip) {
        tip(kTrueHeartNotice, "确定", std::move(closed));
    } else {
        auto notice = make<AlertView>("", kTrueHeartNotice, nullptr, "确定");
        notice->onClick = [closed = std::move(closed)](int) {
            if (closed)
                closed();
        };
        notice->show();
    }
    platform::UserHandle::current().setDefault(kTrueHeartReadKey, platform::PlistValue(std::string(kTrueHeartReadValue)));
}

bool requireCompleteProfile(std::function<void()> complete)
{
    auto profile = currentUserProfile();
    auto it = profile.find("verified");
    // A missing entry, or one without a text form, counts as incomplete.
    if (it != profile.end() && it->second.toString().value_or("") == "1")
        return true;
    auto prompt = make<AlertView>("Murrex提示", "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧", nullptr, "确定");
    prompt->setAccessibilityLabel("填写资料");
    prompt->onClick = [complete = std::move(complete)](int) {
        if (complete)
            complete();
    };
    prompt->show();
    return false;
}

}
