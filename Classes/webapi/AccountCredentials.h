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
// The signed-in account's credentials, read when a request is made (on the
// main thread, at the user's act): work that ends later carries what it
// read then. Empty while a sign-in has named another account than the one
// whose folder is in use (before the service accepted it and its folder
// came into use): nothing asks as that account before then.
AccountCredentials currentCredentials();
// The credentials work started for ACCOUNT signs its requests with: while
// that account is still the one signed in (its folder in use), those the
// work carries (CarriedCredentials) or else the settings' while they name
// it; nothing once another account has signed in or a sign-in has named
// another one, so that the work sends nothing further instead of acting as
// the next account.
std::optional<AccountCredentials> credentialsOf(const platform::UserHandle& account);

// Work that runs off the main thread carries the credentials read when its
// request was made: while one of these lives, currentCredentials() on its
// thread (and so every request builder and the account-keyed cipher there)
// gives those, whoever has signed in since. Opened at the top of a worker's
// task, with what the main thread read as it started the work.
class CarriedCredentials {
public:
    explicit CarriedCredentials(AccountCredentials credentials);
    ~CarriedCredentials();
    CarriedCredentials(const CarriedCredentials&) = delete;
    CarriedCredentials& operator=(const CarriedCredentials&) = delete;

private:
    const AccountCredentials m_credentials;
    const AccountCredentials* m_outer;
};

}
