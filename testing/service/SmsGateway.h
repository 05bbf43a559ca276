// The free-SMS gateway of the stand-in service: every account has a
// balance in Zorbit (each number an SMS goes to costs one), an SMS that the
// balance does not cover is refused with the low-balance text, and an SMS
// to a number that is itself an account is delivered to it over IM as an
// incoming SMS from the sender's number. Runs on the service thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace murrex::testing {

class SmsGateway {
public:
    static constexpr int64_t kStartingBalance = 20;
    static constexpr const char* kLowBalance = "您的Zorbit已不多，请充值后再发送";

    // Hands one SMS to an account's client (from, to, text).
    using Deliverer = std::function<void(const std::string& from, const std::string& to, const std::string& text)>;
    // Whether a number is an account of the service.
    using AccountCheck = std::function<bool(const std::string& number)>;

    void setDeliverer(Deliverer deliverer) { m_deliver = std::move(deliverer); }
    void setAccountCheck(AccountCheck check) { m_isAccount = std::move(check); }

    int64_t balance(const std::string& account) const;
    void setBalance(const std::string& account, int64_t zorbit) { m_balance[account] = zorbit; }

    struct Sent {
        std::string from;
        std::vector<std::string> to;
        std::string type;
        std::string text;
    };
    // Charges the sender one Zorbit per number and delivers to the numbers
    // that are accounts; false (nothing charged or sent) when the balance
    // does not cover every number.
    bool send(const std::string& from, const std::vector<std::string>& to, const std::string& type, const std::string& text);
    // Every SMS taken, oldest first.
    const std::vector<Sent>& sent() const { return m_sent; }

private:
    std::map<std::string, int64_t> m_balance;
    std::vector<Sent> m_sent;
    Deliverer m_deliver;
    AccountCheck m_isAccount;
};

}
