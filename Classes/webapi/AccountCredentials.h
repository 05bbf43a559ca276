// The signed-in account as the request builders and the account-keyed
// cipher read it: the account and password texts of the global settings
// record at the moment of the call.
//
// By default they come from the global settings record; tests install a
// source of their own.
#pragma once

#include <functional>
#include <string>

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

}
