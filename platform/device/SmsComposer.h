// The system's SMS composer screen.
//
// Presenting it records the message (recipients and body) as pending; the
// result the user chose (sent, cancelled, failed) is reported to the
// caller's callback on the main run loop once the driver or a test
// finishes the composer, or at once when an automatic result is set.
//
// The phone network stands behind a carrier folder: every text the user
// sends is written there as one file, the way the network hands it to its
// recipient ("from: N", "to: N[,N...]", a blank line, the body), with this
// phone's own number as the sender.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform {

enum class SmsResult { Cancelled, Sent, Failed };

struct SmsMessage {
    std::vector<std::string> recipients;
    std::string body;
};

class SmsComposer {
public:
    using Completion = std::function<void(SmsResult)>;

    static SmsComposer& shared();

    // False where the device cannot send texts (a setting; true by default).
    bool canSendText() const;
    void setCanSendText(bool can);

    // False (nothing recorded) when texts cannot be sent or a composer is
    // already shown.
    bool present(SmsMessage message, Completion completion);
    bool isPresented() const;
    std::optional<SmsMessage> pending() const;
    // Closes the composer with the result; the completion runs on the main
    // loop. False when none is shown.
    bool finish(SmsResult result);
    void setAutomaticResult(std::optional<SmsResult> result);

    // What puts the composer on the screen: show runs on the main loop when
    // a composer opens (not when an automatic result answers it at once),
    // close when it closes. Without one the composer has no face.
    struct Presenter {
        std::function<void(const SmsMessage&)> show;
        std::function<void()> close;
    };
    void setPresenter(Presenter presenter);

    // Every message presented, with its result once known.
    struct Record {
        SmsMessage message;
        std::optional<SmsResult> result;
    };
    std::vector<Record> history() const;

    // Empty folder: sent texts go nowhere (the default).
    void setCarrier(std::filesystem::path folder);
    std::filesystem::path carrier() const;
    // The number of this phone's SIM card; empty when unknown.
    void setOwnNumber(std::string number);
    std::string ownNumber() const;

private:
    void deliver(const SmsMessage& message);

    mutable std::mutex m_mutex;
    bool m_canSend { true };
    bool m_presented { false };
    Completion m_completion;
    std::optional<SmsResult> m_automatic;
    Presenter m_presenter;
    bool m_shown { false };
    std::vector<Record> m_history;
    std::filesystem::path m_carrier;
    std::string m_ownNumber;
    uint64_t m_delivered { 0 };
};

}
