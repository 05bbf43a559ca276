/*
 * Compares an account with both configured values, looked up on each call, the key and default at
 * one index belonging together.
 */
#include "Classes/common/ReviewAccounts.h"

#include "Classes/common/ServiceConfig.h"

namespace murrex {

bool isReviewAccount(std::string_view account)
{
    if (account.empty())
        return false;
    for (size_t i = 0; i < std::size(kReviewAccountKeys); ++i)
        if (account == serviceConfigString(kReviewAccountKeys[i], kReviewAccountDefaults[i]))
            return true;
    return false;
}

}
