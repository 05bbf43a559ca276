// The free-SMS gateway: balances, charges and delivery to accounts.
#include "testing/service/SmsGateway.h"

namespace murrex::testing {

int64_t SmsGateway::balance(const std::string& account) const
{
    // Looking does not create an entry: an account counts as having the starting 20 until its
    // first charge or setBalance().
    auto it = m_balance.find(account);
    return it == m_balance.end() ? kStartingBalance : it->second;
}

bool SmsGateway::send(const std::string& from, const std::vector<std::string>& to, const std::string& type, const std::string& text)
{
    int64_t left = balance(from);
    if (left < static_cast<int64_t>(to.size()))
        return false;
    // Charged before delivery, for non-accounts too: 20 with three numbers leaves 17.
    m_balance[from] = left - static_cast<int64_t>(to.size());
    // Keeps the record at 1000 entries by dropping the oldest.
    if (m_sent.size() >= 1000)
        m_sent.erase(m_sent.begin());
    m_sent.push_back({ from, to, type, text });
    for (const auto& number : to) {
        if (m_deliver && m_isAccount && m_isAccount(number))
            m_deliver(from, number, text);
    }
    return true;
}

}
