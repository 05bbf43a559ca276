#include "platform/device/SmsComposer.h"

#include "platform/foundation/RunLoop.h"

namespace murrex::platform {

SmsComposer& SmsComposer::shared()
{
    static auto* composer = new SmsComposer();
    return *composer;
}

bool SmsComposer::canSendText() const
{
    std::lock_guard lock(m_mutex);
    return m_canSend;
}

void SmsComposer::setCanSendText(bool can)
{
    std::lock_guard lock(m_mutex);
    m_canSend = can;
}

bool SmsComposer::present(SmsMessage message, Completion completion)
{
    std::optional<SmsResult> automatic;
    {
        std::lock_guard lock(m_mutex);
        if (!m_canSend || m_presented)
            return false;
        m_presented = true;
        m_completion = std::move(completion);
        m_history.push_back({ std::move(message), std::nullopt });
        automatic = m_automatic;
    }
    if (automatic)
        finish(*automatic);
    return true;
}

bool SmsComposer::isPresented() const
{
    std::lock_guard lock(m_mutex);
    return m_presented;
}

std::optional<SmsMessage> SmsComposer::pending() const
{
    std::lock_guard lock(m_mutex);
    if (!m_presented)
        return std::nullopt;
    return m_history.back().message;
}

bool SmsComposer::finish(SmsResult result)
{
    Completion completion;
    {
        std::lock_guard lock(m_mutex);
        if (!m_presented)
            return false;
        m_presented = false;
        m_history.back().result = result;
        completion = std::move(m_completion);
        m_completion = nullptr;
    }
    if (completion)
        RunLoop::main().post([completion, result] { completion(result); });
    return true;
}

void SmsComposer::setAutomaticResult(std::optional<SmsResult> result)
{
    std::lock_guard lock(m_mutex);
    m_automatic = result;
}

std::vector<SmsComposer::Record> SmsComposer::history() const
{
    std::lock_guard lock(m_mutex);
    return m_history;
}

}
