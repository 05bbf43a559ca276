// The address-book backup of the stand-in service (contacts/bookaddress.php):
// one backup per account, replaced by each upload and answered to each
// download.
#pragma once

#include "testing/service/AccountStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

struct HttpResponse;

class AddressBookBackups {
public:
    using Params = std::map<std::string, std::string>;

    explicit AddressBookBackups(AccountStore& store);

    static std::vector<std::string> paths();
    std::optional<HttpResponse> handle(const std::string& path, const Params& p);

    // The contacts kept for an account: (name, numbers), as uploaded.
    struct Contact {
        std::string name;   // as escaped in the document
        std::vector<std::string> numbers;
    };
    std::vector<Contact> backupOf(const std::string& account) const;

private:
    AccountStore& m_store;
    mutable std::mutex m_lock;
    std::map<std::string, std::vector<Contact>> m_backups;
};

}
