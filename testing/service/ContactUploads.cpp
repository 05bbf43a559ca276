// The contact upload and user-matching endpoints of the stand-in service.
#include "testing/service/ContactUploads.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Friendships.h"
#include "testing/service/HttpServer.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TeaText.h"

namespace murrex::testing {

using namespace web;

namespace {

constexpr size_t kMostNumbers = 20000;

bool isMobile(const std::string& text)
{
    // The length is tested first, so text[0] is not read from an empty text.
    return text.size() == 11 && text[0] == '1' && isPhoneNumber(text);
}

}

ContactUploads::ContactUploads(AccountStore& store, Friendships& friendships)
    : m_store(store)
    , m_friendships(friendships)
{
}

std::vector<std::string> ContactUploads::paths()
{
    // user/list.php is answered by handle too but not listed, because requests for it without
    // "buddy" belong to another endpoint.
    return { "contacts/index.php" };
}

std::optional<HttpResponse> ContactUploads::handle(const HttpRequest& request, const Params& p)
{
    if (request.path == "contacts/index.php")
        return upload(request, p);
    // The raw query is searched, so "buddy%5B%5D" counts as well as "buddy[]".
    if (request.path == "user/list.php" && request.query.find("buddy") != std::string::npos)
        return match(request, p);
    return std::nullopt;
}

std::map<std::string, std::string> ContactUploads::uploadsOf(const std::string& account) const
{
    // The lock covers the copy, so a caller sees an upload whole or not at all. An unknown account
    // gives the same empty map as one without numbers.
    std::lock_guard lock(m_lock);
    auto it = m_uploads.find(account);
    return it == m_uploads.end() ? std::map<std::string, std::string> {} : it->second;
}

HttpResponse ContactUploads::upload(const HttpRequest& request, const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::ContactUpload));
    if (!account)
        return refused(100, kBadSignature);
    if (param(p, "cmd") != "post")
        return refused(1, "参数错误");
    std::lock_guard lock(m_lock);
    // Uploads add up: later ones are merged into the account's earlier numbers, a known number
    // takes the new name and none is removed.
    auto& numbers = m_uploads[*account];
    for (auto& [key, name] : parseQueryPairs(request.body)) {
        // "data[<11 digits>]" = name; anything else is no contact.
        if (key.size() != 17 || !key.starts_with("data[") || key.back() != ']')
            continue;
        // The 17 characters are 5 for "data[", 11 digits and the bracket: "data[13800000000]"
        // gives 13800000000.
        std::string number = key.substr(5, 11);
        // At 20000 numbers new ones are dropped without an error, while the names of stored ones
        // can still change.
        if (isMobile(number) && (numbers.size() < kMostNumbers || numbers.contains(number)))
            numbers[number] = name;
    }
    return done("上传成功");
}

HttpResponse ContactUploads::match(const HttpRequest& request, const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::FriendLookup));
    if (!account)
        return refused(100, kBadSignature);
    auto key = m_store.accountKey(*account);
    std::string inner = "<retVal>0</retVal>";
    // Entries that do not open, are no mobile number or have no user are passed over, so a request
    // without a single match still succeeds with an empty list.
    for (auto& [name, sealed] : parseQueryPairs(request.query)) {
        if (name != "buddy[]")
            continue;
        auto number = teaOpenHex(sealed, *key);
        if (!number || !isMobile(*number))
            continue;
        auto user = m_store.find(*number);
        if (!user)
            continue;
        // The own number is answered too: the client leaves it out. Every
        // other user found in the address book becomes a friend, as the
        // roster pages say from now on.
        if (*number != *account)
            m_friendships.makeFriends(*account, *number);
        inner += element("buddy", { { "username", teaSealHex(*number, *key) }, { "name", user->nickname },
            { "userid", std::to_string(user->userId) }, { "small", "" }, { "sign", user->signature }, { "status", "0" } });
    }
    return { 200, kXml, document(inner) };
}

}
