// Where a request to text one or more numbers goes: a sheet asks whether
// the service sends it as free SMS (paid in Zorbit, in the free-SMS
// screen, the numbers as one conversation) or the phone's own composer
// does (the numbers as its recipients). One object for the process.
#pragma once

#include "platform/device/SmsComposer.h"
#include "platform/ui/ActionSheet.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace murrex {

class ScreenRouter;

class MurrexSystemSmsOperate {
public:
    static MurrexSystemSmsOperate& sharedInstance();

    // Where the free-SMS screen opens (the root). The sheet needs no host
    // view: an action sheet always shows over the whole window.
    void setRouter(ScreenRouter* router) { m_router = router; }

    // Keeps the number text and asks how to send it.
    void ChooseSmsMode(const std::string& numbers);
    void actionSheetDidDismissWithButtonIndex(int index);
    // Opens the phone's composer on the numbers (a log line when it cannot).
    void showSystemSMSUI(const std::vector<std::string>& numbers);
    void messageComposeViewControllerDidFinishWithResult(platform::SmsResult result);

    const std::string& sendNum() const { return _sendNum; }
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }

private:
    MurrexSystemSmsOperate() = default;

    std::string _sendNum;
    ScreenRouter* m_router { nullptr };
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
};

}
