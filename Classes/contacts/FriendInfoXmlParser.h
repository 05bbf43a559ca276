// Reader of the user-detection reply: every "buddy" element names one user
// among the uploaded numbers (username in plain or enciphered with the
// account key, name, userid, small head image, sign, status). Buddies
// without a user name, of the own account, or with status 1 are skipped.
// A reply that stops parsing keeps the buddies read before the error.
#pragma once

#include "Classes/common/FriendInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class FriendInfoXmlParser {
public:
    // ownAccount: the signed-in number; decipher: the account-key reader
    // for user names that are not plain mobile numbers.
    FriendInfoXmlParser(std::string ownAccount, std::function<std::string(std::string_view)> decipher);

    void BSInitParser(std::string_view reply);
    const std::vector<std::unique_ptr<FriendInfo>>& getAllServerArray() const { return m_records; }
    void ClearServerArray() { m_records.clear(); }

private:
    std::string m_ownAccount;
    std::function<std::string(std::string_view)> m_decipher;
    std::vector<std::unique_ptr<FriendInfo>> m_records;
};

}
