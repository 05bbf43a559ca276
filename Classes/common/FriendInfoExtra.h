// Extra profile values of a user: growth, stars, charm, spending rank and
// the prices of calls with the user, as the profile replies give them.
#pragma once

#include <string>

namespace murrex {

struct FriendInfoExtra {
    std::string userId;       // the user's numeric id as decimal text
    std::string grownNumber;
    std::string starts;       // stars
    std::string charm;
    std::string tyrant;
    std::string videoChargePrice;
    std::string radioChargePrice; // price of a voice call
};

}
