// The reply of the count query (user/getcount_api.php): the Zorbit balance
// as money, the account state, the validity date, the points and the
// privileges. The dial pad's balance button, the wallet and the More tab
// read it.
//
// The single values are found anywhere in the body by their marks, so their
// order and nesting do not matter and a missing one reads as "". The
// privilege list needs a well-formed document; what was read before an
// error stands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// The privileges the service names: red, blue and yellow diamond, VIP
// membership and "touchuan" (the true number shown to callees).
inline constexpr std::array<std::string_view, 5> kPrivilegeNames { "red", "blue", "yellow", "vip", "touchuan" };
bool isPrivilegeName(std::string_view name);

struct CountQueryReply {
    struct Service {
        std::string name;        // a privilege name, or anything the service sends
        std::string expire_date;
        std::string expired;     // "0": still active
    };

    std::string retVal;
    std::string msg;          // the balance in money; one unit is 10 Zorbit
    std::string user_status;  // "0" (or missing): barred
    std::string user_expire;
    std::string steering;     // not 0: steer to free Zorbit
    std::string jifen;        // points
    std::string gold;
    std::string growup;
    std::string receive;
    std::vector<Service> servicelist;
    // The list was read to its closing mark ("servicelist" ended).
    bool servicelistEnded { false };

    static CountQueryReply read(std::string_view body);

    // A reply carrying figures: "retVal" present and 0. A body without
    // "retVal" (a proxy's error page, say) is not taken for a zero balance.
    bool succeeded() const;
    // msg as single precision times ten, "%.2f" ("123.40"); a msg that is
    // not a number counts as 0.
    std::string storedZorbitText() const;
};

// The dial pad's label text of a stored balance text: "123.40" gives
// "123个", "123456.00" gives "123456" (no counter word, to fit), a text
// without exactly one "." gives the text and "个".
std::string checkOutZorbitValue(std::string_view stored);

}
