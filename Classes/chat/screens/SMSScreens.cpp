// The SMS and composing screens under the root's Show names.
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/SMSDetailView.h"

namespace murrex {

using platform::ui::make;

void registerSMSScreens(ScreenRegistry& registry)
{
    registry.add("ShowMurrexSMSView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<SMSDetailView>(context); },
        .afterPush = [](ViewController& screen, const ScreenArgs& args) {
            auto& sms = static_cast<SMSDetailView&>(screen);
            sms.InitUI();
            sms.SetPeerInfo(args.text(0));
        },
    });
}

}
