// The SMS sending choice.
#include "Classes/chat/screens/MurrexSystemSmsOperate.h"

#include "Classes/chat/screens/SMSSending.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"

#include "platform/foundation/Log.h"

namespace murrex {

using namespace platform::ui;

MurrexSystemSmsOperate& MurrexSystemSmsOperate::sharedInstance()
{
    // Made once, under the initialisation lock of a local static.
    static MurrexSystemSmsOperate instance;
    return instance;
}

void MurrexSystemSmsOperate::ChooseSmsMode(const std::string& numbers)
{
    // The answer comes after this method has returned, so the numbers are kept for it. A later
    // call replaces them.
    _sendNum = numbers;
    m_sheet = make<ActionSheet>("选择短信方式", nullptr, "取消", "", std::vector<std::string> { "Murrex发送(需Zorbit)", "手机发送" });
    ActionSheet* sheet = m_sheet.get();
    // The plain pointer keeps the sheet from owning itself through its own callback. Cancel is
    // turned into -1, which matches neither choice.
    m_sheet->onClick = [this, sheet](int index) { actionSheetDidDismissWithButtonIndex(index == sheet->cancelButtonIndex() ? -1 : index); };
    m_sheet->show();
}

// The indexes follow the order of the button titles given to the sheet. Choice 0 passes the number
// text on whole as one argument, while choice 1 splits it into separate recipients.
void MurrexSystemSmsOperate::actionSheetDidDismissWithButtonIndex(int index)
{
    if (index == 0) {
        if (m_router)
            m_router->show("ShowMurrexSMSView:", { _sendNum });
    } else if (index == 1) {
        showSystemSMSUI(SMSSending::peerNumbers(_sendNum));
    }
}

void MurrexSystemSmsOperate::showSystemSMSUI(const std::vector<std::string>& numbers)
{
    auto& composer = platform::SmsComposer::shared();
    // On a device that cannot text, the request ends here with a log line.
    if (!composer.canSendText()) {
        platform::logInfo("sms", "该设备不支持短信功能.");
        return;
    }
    platform::SmsMessage message;
    message.recipients = numbers;
    composer.present(std::move(message), [this](platform::SmsResult result) { messageComposeViewControllerDidFinishWithResult(result); });
}

void MurrexSystemSmsOperate::messageComposeViewControllerDidFinishWithResult(platform::SmsResult result)
{
    // The outcome is only logged; _sendNum stays as it was.
    switch (result) {
    case platform::SmsResult::Cancelled: platform::logInfo("sms", "Result: canceled"); break;
    case platform::SmsResult::Sent: platform::logInfo("sms", "Result: Sent"); break;
    case platform::SmsResult::Failed: platform::logInfo("sms", "Result: Failed"); break;
    }
}

}
