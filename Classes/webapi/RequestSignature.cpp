// Request signatures and URLs.
#include "Classes/webapi/RequestSignature.h"

#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"

#include "platform/foundation/Clock.h"

namespace murrex {

// The inner digest enters the outer one as text, with the signing constant appended after it and
// no separator.
std::string signDoubleDigest(SignFamily family, const AccountCredentials& credentials)
{
    return md5HexString(md5HexString(credentials.account + credentials.password) + signingConstant(family));
}

std::string signSingleDigest(SignFamily family, std::string_view account)
{
    return md5HexString(std::string(account) + signingConstant(family));
}

// The stamp is handed in rather than read from the clock here, so a caller can put the same text
// into the request it signs.
std::string signStamp(SignFamily family, std::string_view account, std::string_view stamp)
{
    return md5HexString(std::string(account) + std::string(stamp) + signingConstant(family));
}

// Fields are joined in list order with nothing between them, so changing their order changes the
// signature.
std::string signStampFields(SignFamily family, std::string_view account, std::initializer_list<std::string_view> fields,
    std::string_view stamp)
{
    std::string text(account);
    for (auto field : fields)
        text += field;
    text += stamp;
    return md5HexString(text + signingConstant(family));
}

std::string signUserId(SignFamily family, std::string_view userId, std::string_view stamp)
{
    return md5HexString(std::string(userId) + std::string(stamp) + signingConstant(family));
}

std::string signDevice(SignFamily family, std::string_view account, std::string_view deviceId)
{
    return md5HexString(std::string(account) + std::string(deviceId) + signingConstant(family));
}

// Unlike signStampFields, this digests the joined fields on their own first and takes neither an
// account nor a stamp.
std::string signRegistration(SignFamily family, std::initializer_list<std::string_view> fields)
{
    std::string text;
    for (auto field : fields)
        text += field;
    return md5HexString(md5HexString(text) + signingConstant(family));
}

// Each call reads the clock anew. Take the stamp once per request and use it for both signature
// and parameter, as two calls may fall in different seconds.
std::string currentStamp()
{
    return std::to_string(platform::unixSeconds());
}

RequestUrl::RequestUrl(HostKind host, std::string_view path)
    : RequestUrl(hostBaseAddress(host), path)
{
}

RequestUrl::RequestUrl(std::string_view baseAddress, std::string_view path)
    : m_url(baseAddress)
{
    while (!m_url.empty() && m_url.back() == '/')
        m_url.pop_back();
    m_url += '/';
    m_url += path;
    // A path such as "a.php?op=get" already opens the query, so the first parameter then follows
    // with "&".
    m_hasQuery = path.find('?') != std::string_view::npos;
}

void RequestUrl::separator()
{
    m_url += m_hasQuery ? '&' : '?';
    m_hasQuery = true;
}

// Only the value is escaped; the key goes in as given.
RequestUrl& RequestUrl::param(std::string_view key, std::string_view value)
{
    separator();
    m_url += key;
    m_url += '=';
    m_url += escapeUrlComponent(value);
    return *this;
}

RequestUrl& RequestUrl::param(std::string_view key, int64_t value)
{
    separator();
    m_url += key;
    m_url += '=';
    m_url += std::to_string(value);
    return *this;
}

// The separator is added here, so the text must come without a leading "&" or "?".
RequestUrl& RequestUrl::literal(std::string_view keyAndValue)
{
    separator();
    m_url += keyAndValue;
    return *this;
}

RequestUrl& RequestUrl::tail(std::string_view text)
{
    // An empty tail must not mark the query as open, or the next parameter would follow "&" with
    // no "?" before it.
    if (text.empty())
        return *this;
    // As the first query text, "&data[x]=2" becomes "?data[x]=2"; after other parameters its "&"
    // stays. A tail without a leading "&" is joined with nothing in between.
    if (!m_hasQuery && text.front() == '&') {
        m_url += '?';
        text.remove_prefix(1);
    }
    m_url += text;
    m_hasQuery = true;
    return *this;
}

// The leading "&" suits RequestUrl::tail, and items can be strung together: "data", "x", "y", 2
// gives "&data[x][y]=2". The brackets themselves are not escaped.
std::string bracketedTailItem(std::string_view key, std::string_view first, std::string_view second, int64_t value)
{
    return "&" + std::string(key) + "[" + escapeUrlComponent(first) + "][" + escapeUrlComponent(second)
        + "]=" + std::to_string(value);
}

std::string bracketedTailItem(std::string_view key, std::string_view first, int64_t value)
{
    return "&" + std::string(key) + "[" + escapeUrlComponent(first) + "]=" + std::to_string(value);
}

}
