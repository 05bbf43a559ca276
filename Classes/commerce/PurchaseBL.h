// The purchase data layer: the service's whole product list and the detail
// of one product (PurchaseDAO reads them and keeps the last good list in the
// Documents file "purchaseObj"), and PurchaseBL, which runs that work off the
// main thread and answers its caller on the main thread.
//
// Every answer carries a PurchaseError: the reply's retVal and msg, or the
// local failure (-10000, "网络异常，请检查网络！") when nothing usable came.
#pragma once

#include "Classes/commerce/PurchaseEntity.h"

#include "platform/foundation/UserHandle.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

struct PurchaseError {
    static constexpr int kLocalFailure = -10000;
    static constexpr const char* kLocalFailureText = "网络异常，请检查网络！";

    int code { kLocalFailure };
    std::string description { kLocalFailureText };

    static PurchaseError localFailure() { return {}; }
    bool ok() const { return code == 0; }
};

struct PurchaseListAnswer {
    PurchaseError error;
    // Absent for a local failure; a reply with retVal other than 0 still
    // hands over the products it holds.
    std::optional<std::vector<PurchaseEntity>> products;
};

struct PurchaseDetailAnswer {
    PurchaseError error;
    std::string detail;
    std::vector<std::string> couponLogos; // non-empty logo addresses, in order
    std::string price;                    // what the user pays, yuan as text
};

class PurchaseDAO {
public:
    // The replies' readers (a body that is no document gives the local
    // failure).
    static PurchaseListAnswer readProductList(const std::string& body);
    static PurchaseDetailAnswer readProductDetail(const std::string& body);

    static std::filesystem::path purchaseCachePath();
    // The cached products, or nullopt when there is no readable cache.
    static std::optional<std::vector<PurchaseEntity>> getLocalCachePurchaseData();
    // Into ACCOUNT's folder (the one that asked for the list).
    static bool savePurchaseData2Local(const std::vector<PurchaseEntity>& products,
        const platform::UserHandle& account);

    // Blocking fetches (worker threads): the web API by default.
    std::function<std::optional<std::string>()> fetchAllProducts;
    std::function<std::optional<std::string>(const std::string& productId)> fetchProductDetail;

    PurchaseDAO();
    PurchaseListAnswer getNetworkPurchaseData() const;
    PurchaseDetailAnswer getNetworkPurchaseDetail(const std::string& productId) const;
};

class PurchaseBL {
public:
    using ListBlock = std::function<void(const PurchaseListAnswer& answer)>;
    using DetailBlock = std::function<void(const PurchaseDetailAnswer& answer)>;

    PurchaseBL();
    explicit PurchaseBL(PurchaseDAO dao);
    ~PurchaseBL();

    std::optional<std::vector<PurchaseEntity>> getLocalCachePurchaseData() const { return PurchaseDAO::getLocalCachePurchaseData(); }
    // Both fetch on a worker and answer on the main thread; a good list
    // (retVal 0) replaces the product cache first. The block is not called
    // once this object has gone.
    void getNetworkPurchaseData(ListBlock block);
    void getNetworkPurchaseDetail(const std::string& productId, DetailBlock block);

private:
    std::shared_ptr<PurchaseDAO> m_dao;
    std::shared_ptr<bool> m_alive;
};

}
