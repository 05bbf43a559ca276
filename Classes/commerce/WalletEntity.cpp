// The wallet record, its file and its fetch.
#include "Classes/commerce/WalletEntity.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/XMLParser.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <cstdlib>

namespace murrex {

namespace {

// Turns the service's wallet reply into a record, keeps that record as a property list and reads
// it back. Both forms share the shape result, then key, then content, so one builder serves the
// two through different lookups. WalletBL runs the blocking WalletDAO request on a worker queue,
// stores a good record for the account that asked and delivers the answer on the main thread. The
// file name is shared by the read in getWalletEntityLocalPath and the write in WalletBL, which
// must agree.
constexpr const char* kWalletFile = "WalletEntityLocalPath";

// The text at result.<key>.content of the reply's tree.
std::optional<std::string> xmlPath(const XmlDictionary& tree, const char* key)
{
    auto result = tree.child("result");
    if (!result)
        return std::nullopt;
    auto node = result->child(key);
    if (!node || !node->contains("content"))
        return std::nullopt;
    return node->content();
}

const platform::PlistValue::Dictionary* plistChild(const platform::PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.dictionary();
}

// Returns nothing if any level is missing or has the wrong type, so a damaged file reads as no
// record.
std::optional<std::string> plistPath(const platform::PlistValue::Dictionary& d, const char* key)
{
    const auto* result = plistChild(d, "result");
    const auto* node = result ? plistChild(*result, key) : nullptr;
    if (!node)
        return std::nullopt;
    auto it = node->find("content");
    if (it == node->end() || !it->second.string())
        return std::nullopt;
    return *it->second.string();
}

// Both balances are required, and one missing makes the whole record fail. The expiration may be
// absent and is passed on as such.
template<typename Lookup>
std::optional<WalletEntity> build(Lookup lookup)
{
    auto zorbit = lookup("zorbit");
    auto points = lookup("jifen");
    if (!zorbit || !points)
        return std::nullopt;
    return WalletEntity { *zorbit, *points, lookup("expiration") };
}

}

std::optional<WalletEntity> WalletEntity::fromXmlTree(const XmlDictionary& tree)
{
    return build([&](const char* key) { return xmlPath(tree, key); });
}

std::optional<WalletEntity> WalletEntity::fromDictionary(const platform::PlistValue::Dictionary& dictionary)
{
    return build([&](const char* key) { return plistPath(dictionary, key); });
}

// Writes the shape fromDictionary reads. Balances "120" and "30" become result { zorbit { content
// "120" }, jifen { content "30" } }. An absent expiration is left out, not written empty, so it
// reads back as absent.
platform::PlistValue::Dictionary WalletEntity::toDictionary() const
{
    auto leaf = [](const std::string& text) {
        return platform::PlistValue(platform::PlistValue::Dictionary { { "content", platform::PlistValue(text) } });
    };
    platform::PlistValue::Dictionary result { { "zorbit", leaf(zorBitNumber) }, { "jifen", leaf(integration) } };
    if (expiration)
        result["expiration"] = leaf(*expiration);
    return { { "result", platform::PlistValue(std::move(result)) } };
}

std::filesystem::path WalletDAO::getWalletEntityLocalPath() const
{
    return platform::documentsDir() / kWalletFile;
}

std::optional<WalletEntity> WalletDAO::getLocalWalletEntity() const
{
    auto value = platform::readPropertyListFile(getWalletEntityLocalPath());
    if (!value || !value->dictionary() || value->dictionary()->empty())
        return std::nullopt;
    return WalletEntity::fromDictionary(*value->dictionary());
}

void WalletDAO::callWalletEntityFailedBlock(const WalletBlock& block) const
{
    if (block)
        block(std::nullopt, WalletError { kNetworkErrorCode, kNetworkErrorText });
}

// A tree that yields a record wins, with code 0; only otherwise are the error elements looked at.
std::pair<std::optional<WalletEntity>, WalletError> WalletDAO::answerOfTree(const XmlDictionary& tree)
{
    if (auto entity = WalletEntity::fromXmlTree(tree))
        return { entity, WalletError { 0, "succes" } };
    // retVal and msg count only as the document's root element.
    WalletError error;
    // strtol gives 0 for text without leading digits, so code 0 can come with no record. Callers
    // must test the record as well as the code.
    if (auto retVal = tree.child("retVal"))
        error.code = int(std::strtol(retVal->content().c_str(), nullptr, 10));
    if (auto msg = tree.child("msg"))
        error.localizedDescription = msg->content();
    return { std::nullopt, error };
}

std::pair<std::optional<WalletEntity>, WalletError> WalletDAO::readReply(std::string_view body)
{
    auto tree = XMLParser::parseDocument(body);
    if (!tree)
        return { std::nullopt, WalletError { kNetworkErrorCode, kNetworkErrorText } };
    return answerOfTree(*tree);
}

// Blocks while the request runs, so it belongs on a worker. The fetch hook, when set, replaces the
// network request. A missing or empty body, a parse error and an empty tree all end in the same
// network error.
void WalletDAO::getWalletEntityWithBlock(WalletBlock block)
{
    std::optional<std::string> body;
    if (fetch) {
        body = fetch();
    } else {
        const AccountCredentials credentials = currentCredentials();
        RequestUrl url(HostKind::Application, "user/mycredits.php");
        url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::Count, credentials));
        body = httpGetSync(url.str());
    }
    if (!body || body->empty()) {
        callWalletEntityFailedBlock(block);
        return;
    }
    auto parser = XMLParser::create();
    parser->parseData(*body,
        [block](XmlDictionaryPtr tree) {
            if (!tree) {
                // The callbacks capture only the block, not this object, so a fresh WalletDAO
                // reports the failure.
                WalletDAO().callWalletEntityFailedBlock(block);
                return;
            }
            auto [entity, error] = answerOfTree(*tree);
            if (block)
                block(entity, error);
        },
        [block](const XmlParseError&) { WalletDAO().callWalletEntityFailedBlock(block); });
}

WalletBL::WalletBL() = default;

void WalletBL::getWalletEntityWithBlock(WalletBlock block)
{
    // The fetch outlives the screen that asked: it still keeps a good
    // record. The fetch's own copy of the data layer keeps its test hook.
    // A balance that arrives after another account signed in is dropped.
    WalletDAO dao = _walletDAO;
    // Account and credentials are taken here, on the caller's thread, before any switch of account
    // can happen in between. The lambda is mutable because the request method is not const.
    platform::DispatchQueue::global().async([dao, block, account = platform::UserHandle::current(), credentials = currentCredentials()]() mutable {
        CarriedCredentials carried(credentials);
        dao.getWalletEntityWithBlock([dao, block, account](std::optional<WalletEntity> entity, WalletError error) {
            // Only a complete record with code 0 replaces the stored one, so a failed fetch leaves
            // the last balance readable. The result of the write is ignored: the answer is
            // delivered even if storing fails.
            if (entity && error.code == 0)
                (void)account.writePropertyList(kWalletFile, platform::PlistValue(entity->toDictionary()));
            // Applies to errors too: once the account is no longer in use, the block is not called
            // at all.
            if (!account.inUse())
                return;
            if (block)
                platform::runOnMain([block, entity, error] { block(entity, error); });
        });
    });
}

}
