// The signed-in account as the request builders and the account-keyed
// cipher read it: the account and password texts of the global settings
// record at the moment of the call.
//
// The shell installs the source once at start-up; until then (and in tests
// that install their own) the credentials are empty.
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
// default (empty credentials). Thread-safe.
void setCredentialsSource(CredentialsSource source);
AccountCredentials currentCredentials();

}
