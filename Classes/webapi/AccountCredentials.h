// The signed-in account as the request builders and the account-keyed
// cipher read it: the account and password texts of the global settings
// record at the moment of the call.
//
// By default they come from the global settings record; tests install a
// source of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace murrex::platform {
class UserHandle;
}

namespace murrex {

struct AccountCredentials {
    std::string account;
    std::string password;
};

using CredentialsSource = std::function<AccountCredentials()>;

// Installs where credentials come from; an empty function restores the
// global settings record. Thread-safe.
void setCredentialsSource(CredentialsSource source);
AccountCredentials currentCredentials();
// The credentials work started for ACCOUNT signs its requests with: those
// of that account while it is still the one signed in (its folder in
// use), nothing once another account has signed in, so that the work sends nothing further instead of acting as the
// next account.
std::optional<AccountCredentials> credentialsOf(const platform::UserHandle& account);

}
