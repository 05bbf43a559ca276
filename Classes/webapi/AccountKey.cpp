// Account-keyed cipher and the login digest.
#include "Classes/webapi/AccountKey.h"

#include "Classes/webapi/Digest.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TeaCipher.h"

namespace murrex {

std::string accountKey(const AccountCredentials& credentials)
{
    // The order, account first, is part of the key: swapping it, or changing the password, gives
    // another key, and a text enciphered under the old one no longer deciphers.
    return md5HexString(credentials.account + credentials.password);
}

std::string encryptWithAccountKey(std::string_view text, const AccountCredentials& credentials)
{
    if (text.empty())
        return {};
    return teaEncryptHexString(text, accountKey(credentials));
}

std::string encryptWithAccountKey(std::string_view text)
{
    // The credentials are read at each call, so a text enciphered before a change of account needs
    // the overload that takes the earlier credentials to be read back.
    return encryptWithAccountKey(text, currentCredentials());
}

std::string decryptWithAccountKey(std::string_view hex, const AccountCredentials& credentials)
{
    if (hex.empty())
        return {};
    // The key is derived again from the credentials rather than stored, so they must equal those
    // used to encipher.
    return teaDecryptHexString(hex, accountKey(credentials));
}

std::string decryptWithAccountKey(std::string_view hex)
{
    return decryptWithAccountKey(hex, currentCredentials());
}

std::string loginPasswordDigest(const AccountCredentials& credentials)
{
    return md5HexString(signingSecret(SigningSecret::LoginSaltPrefix) + credentials.account + credentials.password
        + signingSecret(SigningSecret::LoginSaltSuffix));
}

std::string loginPasswordDigest()
{
    return loginPasswordDigest(currentCredentials());
}

}
