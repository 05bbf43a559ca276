// The purchase data layer.
#include "Classes/commerce/PurchaseBL.h"

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XMLParser.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace murrex {

namespace {

// retVal as an integer; none when it is missing or no whole number: such a
// reply does not say it succeeded.
std::optional<int> retValOf(const XmlDictionary& result)
{
    auto node = result.child("retVal");
    if (!node)
        return std::nullopt;
    std::string text = node->content();
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty text, an overflowing number and trailing characters count as none: "0" gives 0,
    // while "0 " stops one character short of the end and is refused. from_chars skips no leading
    // blanks either, so " 0" fails too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A missing child and an empty one both come back as "", so callers need only one test.
std::string contentOf(const XmlDictionary& node, std::string_view key)
{
    auto child = node.child(key);
    return child ? child->content() : std::string();
}

// An element's attributes (its texts other than "content").
std::map<std::string, std::string> attributesOf(const XmlDictionary& node)
{
    std::map<std::string, std::string> attributes;
    for (const auto& [key, value] : node.entries)
        if (key != "content")
            if (const auto* text = std::get_if<std::string>(&value))
                attributes.emplace(key, *text);
    return attributes;
}

}

// Without a "result" element the answer keeps its defaults, the local failure and absent products.
// Past that point products is set whatever retVal says.
PurchaseListAnswer PurchaseDAO::readProductList(const std::string& body)
{
    PurchaseListAnswer answer;
    if (body.empty())
        return answer;
    auto tree = XMLParser::parseDocument(body);
    auto result = tree ? tree->child("result") : nullptr;
    if (!result)
        return answer;
    // An unreadable retVal becomes -10000, so ok() is false and PurchaseBL will not cache the
    // list.
    answer.error.code = retValOf(*result).value_or(PurchaseError::kLocalFailure);
    answer.error.description = contentOf(*result, "msg");
    // The assignment above has already replaced the default text, so a failure without "msg" gets
    // it back here. A success without "msg" keeps an empty description.
    if (answer.error.description.empty() && !answer.error.ok())
        answer.error.description = PurchaseError::kLocalFailureText;
    std::vector<PurchaseEntity> products;
    if (auto list = result->child("productlist")) {
        // The array is tried first and a lone "product" child only when the array is empty;
        // without that second branch a list of one product held that way would come out empty.
        auto many = list->list("productsArray");
        if (!many.empty()) {
            for (const auto& product : many)
                if (product)
                    products.push_back(PurchaseEntity::initWithDic(attributesOf(*product)));
        } else if (auto one = list->child("product")) {
            products.push_back(PurchaseEntity::initWithDic(attributesOf(*one)));
        }
    }
    // Set even when empty: an empty vector means an answer without products, an absent one a local
    // failure.
    answer.products = std::move(products);
    return answer;
}

// Stricter than readProductList: the fields are filled only for retVal 0, and other replies give
// the default answer with -10000.
PurchaseDetailAnswer PurchaseDAO::readProductDetail(const std::string& body)
{
    PurchaseDetailAnswer answer;
    if (body.empty())
        return answer;
    auto tree = XMLParser::parseDocument(body);
    auto result = tree ? tree->child("result") : nullptr;
    // A missing retVal leaves here as well, because an empty optional compares unequal to 0.
    if (!result || retValOf(*result) != 0)
        return answer;
    answer.error.code = 0;
    answer.error.description = contentOf(*result, "msg");
    answer.detail = contentOf(*result, "detail");
    answer.price = contentOf(*result, "price");
    if (auto coupons = result->child("coupons")) {
        auto many = coupons->list("couponsArray");
        // A lone "coupon" joins the same vector, so the loop below serves both shapes.
        if (many.empty())
            if (auto one = coupons->child("coupon"))
                many.push_back(one);
        for (const auto& coupon : many) {
            std::string logo = coupon ? contentOf(*coupon, "logo_url") : std::string();
            if (!logo.empty())
                answer.couponLogos.push_back(logo);
        }
    }
    return answer;
}

std::filesystem::path PurchaseDAO::purchaseCachePath()
{
    return platform::documentsDir() / "purchaseObj";
}

// Entries that do not decode are dropped and the rest kept, so an empty vector is possible and
// differs from nullopt.
std::optional<std::vector<PurchaseEntity>> PurchaseDAO::getLocalCachePurchaseData()
{
    if (!platform::fileExists(purchaseCachePath()))
        return std::nullopt;
    auto value = platform::readPropertyListFile(purchaseCachePath());
    if (!value || !value->array())
        return std::nullopt;
    std::vector<PurchaseEntity> products;
    for (const auto& item : *value->array())
        if (auto entity = PurchaseEntity::decode(item))
            products.push_back(std::move(*entity));
    return products;
}

// Only the file name of the cache path is used; the folder comes from the account handle, since
// another account may be in use by the time the reply arrives.
bool PurchaseDAO::savePurchaseData2Local(const std::vector<PurchaseEntity>& products, const platform::UserHandle& account)
{
    platform::PlistValue::Array array;
    for (const auto& product : products)
        array.push_back(product.encode());
    return account.writePropertyList(purchaseCachePath().filename(), array);
}

// The murrex:: prefix selects the free functions; inside the class the bare names would find the
// members being initialized.
PurchaseDAO::PurchaseDAO()
    : fetchAllProducts([] { return murrex::fetchAllProducts(); })
    , fetchProductDetail([](const std::string& id) { return murrex::fetchProductDetail(id); })
{
}

// An unset fetch, no body and an empty body all end in the same default answer, the local failure.
PurchaseListAnswer PurchaseDAO::getNetworkPurchaseData() const
{
    auto body = fetchAllProducts ? fetchAllProducts() : std::nullopt;
    if (!body || body->empty())
        return {};
    return readProductList(*body);
}

PurchaseDetailAnswer PurchaseDAO::getNetworkPurchaseDetail(const std::string& productId) const
{
    auto body = fetchProductDetail ? fetchProductDetail(productId) : std::nullopt;
    if (!body || body->empty())
        return {};
    return readProductDetail(*body);
}

PurchaseBL::PurchaseBL()
    : PurchaseBL(PurchaseDAO())
{
}

// The DAO is shared so that a worker still fetching keeps it after this object has gone.
PurchaseBL::PurchaseBL(PurchaseDAO dao)
    : m_dao(std::make_shared<PurchaseDAO>(std::move(dao)))
    , m_alive(std::make_shared<bool>(true))
{
}

// Answers still queued for the main thread check this flag and then skip their block.
PurchaseBL::~PurchaseBL()
{
    *m_alive = false;
}

void PurchaseBL::getNetworkPurchaseData(ListBlock block)
{
    // The captures are evaluated on the calling thread, so account and credentials are those of
    // the moment of asking, not of the moment the worker starts.
    platform::DispatchQueue::global().async([dao = m_dao, alive = std::weak_ptr<bool>(m_alive), block = std::move(block),
                                                account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        PurchaseListAnswer answer = dao->getNetworkPurchaseData();
        platform::runOnMain([answer = std::move(answer), alive, block, account] {
            // Only a list the service says it answered, and one that holds
            // products, replaces the cached one; a list asked for by the
            // account before another signed in is that account's no more.
            if (answer.error.ok() && answer.products && !answer.products->empty())
                PurchaseDAO::savePurchaseData2Local(*answer.products, account);
            // This stands after the save on purpose: a late list still reaches its own account's
            // folder, but the block, which would show it, is not called.
            if (!account.inUse())
                return;
            auto living = alive.lock();
            if (living && *living && block)
                block(answer);
        });
    });
}

// Works like the list fetch, except that the detail goes only to the block and nothing is written
// to disk.
void PurchaseBL::getNetworkPurchaseDetail(const std::string& productId, DetailBlock block)
{
    platform::DispatchQueue::global().async([dao = m_dao, productId, alive = std::weak_ptr<bool>(m_alive), block = std::move(block),
                                             credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        PurchaseDetailAnswer answer = dao->getNetworkPurchaseDetail(productId);
        platform::runOnMain([answer = std::move(answer), alive, block] {
            auto living = alive.lock();
            if (living && *living && block)
                block(answer);
        });
    });
}

}
