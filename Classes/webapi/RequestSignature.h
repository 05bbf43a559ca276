// The pwd of a service request in each of its forms (see SigningConstants.h)
// and the URL frame every request follows: base address of the host kind,
// "/", path, "?", the parameters in the endpoint's order.
#pragma once

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/SigningConstants.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace murrex {

// D: md5(md5(A + P) + K).
std::string signDoubleDigest(SignFamily family, const AccountCredentials& credentials);
// S: md5(A + K).
std::string signSingleDigest(SignFamily family, std::string_view account);
// T1: md5(A + T + K).
std::string signStamp(SignFamily family, std::string_view account, std::string_view stamp);
// T2: md5(A + F1 + ... + Fn + T + K).
std::string signStampFields(SignFamily family, std::string_view account, std::initializer_list<std::string_view> fields,
    std::string_view stamp);
// U: md5(userid + T + K).
std::string signUserId(SignFamily family, std::string_view userId, std::string_view stamp);
// O: md5(A + device id + K).
std::string signDevice(SignFamily family, std::string_view account, std::string_view deviceId);
// R: md5(md5(F1 + ... + Fn) + K), the fields before any escaping.
std::string signRegistration(SignFamily family, std::initializer_list<std::string_view> fields);

// The stamp T: the current Unix time in seconds as decimal text.
std::string currentStamp();

// A request address under construction. Every value is escaped with
// escapeUrlComponent, so no outside text can add or change a parameter;
// fixed literals ("op=get") and caller-built tails stand as given.
class RequestUrl {
public:
    RequestUrl(HostKind host, std::string_view path);
    // An absolute base address instead of a host kind (the stand-in service,
    // addresses handed over by other features).
    RequestUrl(std::string_view baseAddress, std::string_view path);

    RequestUrl& param(std::string_view key, std::string_view value);
    RequestUrl& param(std::string_view key, int64_t value);
    RequestUrl& literal(std::string_view keyAndValue);
    // Query text the caller built itself ("&data[x][y]=2..."), appended as is.
    RequestUrl& tail(std::string_view text);

    const std::string& str() const { return m_url; }
    operator const std::string&() const { return m_url; }

private:
    void separator();

    std::string m_url;
    bool m_hasQuery { false };
};

// One item of a query tail "&key[a][b]=value", with a and b escaped.
std::string bracketedTailItem(std::string_view key, std::string_view first, std::string_view second, int64_t value);
std::string bracketedTailItem(std::string_view key, std::string_view first, int64_t value);

}
