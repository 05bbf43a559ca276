/*
 * Runs one composer at a time, from present() to finish(), and keeps a record of each accepted
 * message. While a composer is open, the last history entry is its message, which pending() and
 * finish() rely on. The mutex guards all state; presenter and completion callbacks are posted to
 * the main loop instead of being called under it.
 */
#include "platform/device/SmsComposer.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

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
    std::function<void(const SmsMessage&)> show;
    {
        std::lock_guard lock(m_mutex);
        // Refusing a second composer keeps the last history entry the open one; otherwise finish()
        // would put its result on the wrong message.
        if (!m_canSend || m_presented)
            return false;
        m_presented = true;
        m_completion = std::move(completion);
        m_history.push_back({ message, std::nullopt });
        automatic = m_automatic;
        if (!automatic)
            show = m_presenter.show;
        // Remembers whether a face was really requested, so that finish() does not close a screen
        // for an automatic result or a missing presenter.
        m_shown = bool(show);
    }
    if (automatic)
        finish(*automatic);
    else if (show)
        RunLoop::main().post([show, message = std::move(message)] { show(message); });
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
    std::function<void()> close;
    {
        std::lock_guard lock(m_mutex);
        // Clearing m_presented under the lock lets only the first of several calls through, so a
        // completion is posted at most once.
        if (!m_presented)
            return false;
        m_presented = false;
        m_history.back().result = result;
        completion = std::move(m_completion);
        m_completion = nullptr;
        if (result == SmsResult::Sent)
            deliver(m_history.back().message);
        if (m_shown)
            close = m_presenter.close;
        m_shown = false;
    }
    // The close is posted ahead of the completion.
    if (close)
        RunLoop::main().post(close);
    if (completion)
        RunLoop::main().post([completion, result] { completion(result); });
    return true;
}

void SmsComposer::setAutomaticResult(std::optional<SmsResult> result)
{
    std::lock_guard lock(m_mutex);
    m_automatic = result;
}

void SmsComposer::setPresenter(Presenter presenter)
{
    std::lock_guard lock(m_mutex);
    m_presenter = std::move(presenter);
}

std::vector<SmsComposer::Record> SmsComposer::history() const
{
    std::lock_guard lock(m_mutex);
    return m_history;
}

void SmsComposer::setCarrier(std::filesystem::path folder)
{
    std::lock_guard lock(m_mutex);
    m_carrier = std::move(folder);
}

std::filesystem::path SmsComposer::carrier() const
{
    std::lock_guard lock(m_mutex);
    return m_carrier;
}

void SmsComposer::setOwnNumber(std::string number)
{
    std::lock_guard lock(m_mutex);
    m_ownNumber = std::move(number);
}

std::string SmsComposer::ownNumber() const
{
    std::lock_guard lock(m_mutex);
    return m_ownNumber;
}

// Under the lock. One file per text, written whole before it appears.
void SmsComposer::deliver(const SmsMessage& message)
{
    if (m_carrier.empty())
        return;
    std::string to;
    for (const auto& recipient : message.recipients)
        to += (to.empty() ? "" : ",") + recipient;
    std::string text = "from: " + m_ownNumber + "\nto: " + to + "\n\n" + message.body;
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The counter separates texts written in the same microsecond: time 1700 with counts 1 and 2
    // gives "1700-1.sms" and "1700-2.sms".
    auto name = std::to_string(now) + "-" + std::to_string(++m_delivered) + ".sms";
    // The network takes it at once; nothing to sync: the stand-in network's
    // folder is no store of the phone's.
    std::error_code ec;
    // An error here is not checked, because the write below then fails and logs the path.
    std::filesystem::create_directories(m_carrier, ec);
    if (!writeCacheFileAtomically(m_carrier / name, text, 0600))
        logWarning("sms", "cannot hand the text to the network: " + (m_carrier / name).string());
}

}
