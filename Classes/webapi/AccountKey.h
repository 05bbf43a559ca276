// Account-keyed parameters: peer numbers travel enciphered with a key made
// from the signed-in account and password, and the HTTP login proves the
// password with a salted digest.
#pragma once

#include "Classes/webapi/AccountCredentials.h"

#include <string>
#include <string_view>

namespace murrex {

// md5HexString(account + password): the cipher key (its first 16 digits
// count) and the inner digest of the double-digest signature.
std::string accountKey(const AccountCredentials& credentials);

// teaEncryptHexString / teaDecryptHexString under the account key; an empty
// text for an empty input.
std::string encryptWithAccountKey(std::string_view text, const AccountCredentials& credentials);
std::string encryptWithAccountKey(std::string_view text);
std::string decryptWithAccountKey(std::string_view hex, const AccountCredentials& credentials);
std::string decryptWithAccountKey(std::string_view hex);

// The pwd of the HTTP login: md5(prefix + account + password + suffix).
std::string loginPasswordDigest(const AccountCredentials& credentials);
std::string loginPasswordDigest();

}
