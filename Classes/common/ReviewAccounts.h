// The two store-review accounts: signed in with one of them, calls take the
// ask-each-time mode, an unanswered free call offers a direct call instead
// of falling back to the relay, paid features and the address-book upload
// are left out. Service configuration "review.account1" and
// "review.account2" ("service-config.json"), each with its default here;
// every subsystem asks this one helper.
#pragma once

#include <string_view>

namespace murrex {

inline constexpr const char* kReviewAccountKeys[] = { "review.account1", "review.account2" };
inline constexpr const char* kReviewAccountDefaults[] = { "17720193456", "19031245770" };

// Whether the account (a user name) is one of the two; never the empty one.
bool isReviewAccount(std::string_view account);

}
