// The wallet figures of user/mycredits.php: the Zorbit balance, the points
// and an optional expiry, and the three layers that fetch and keep them.
//
// WalletEntity is built through key paths from the tree the XML reader
// makes of the reply ("result.zorbit.content", ...) or from the kept file,
// which holds the same tree as a property list; the balance and the points
// are required, the expiry is not. WalletDAO fetches, reads and keeps;
// WalletBL runs fetches off the main thread, keeps a good record in the
// file "WalletEntityLocalPath" and answers on the main thread.
#pragma once

#include "Classes/webapi/XmlDictionary.h"

#include "platform/foundation/PlistValue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace murrex {

struct WalletEntity {
    std::string zorBitNumber;
    std::string integration; // the points
    std::optional<std::string> expiration;

    // Only "expiration" may be missing.
    static bool propertyIsOptional(const std::string& property) { return property == "expiration"; }
    static std::optional<WalletEntity> fromXmlTree(const XmlDictionary& tree);
    static std::optional<WalletEntity> fromDictionary(const platform::PlistValue::Dictionary& dictionary);
    // The same key paths as the reply: result -> zorbit/jifen/expiration -> content.
    platform::PlistValue::Dictionary toDictionary() const;
};

// The error of a wallet answer (the foundation error's domain is always
// "NSCocoaErrorDomain"): 0 "succes" with a record, -10000 for no or an
// unreadable reply, the reply's own retVal and msg otherwise.
struct WalletError {
    int code { 0 };
    std::string localizedDescription;
};

using WalletBlock = std::function<void(std::optional<WalletEntity> entity, WalletError error)>;

class WalletDAO {
public:
    static constexpr int kNetworkErrorCode = -10000;
    static constexpr const char* kNetworkErrorText = "网络异常，请检查网络！";

    std::filesystem::path getWalletEntityLocalPath() const;
    // None when the file is missing, not a dictionary or an empty one.
    std::optional<WalletEntity> getLocalWalletEntity() const;
    // Fetches on the calling thread; the reply is parsed off it and block
    // runs on the main thread (after a network failure: on this thread).
    void getWalletEntityWithBlock(WalletBlock block);
    void callWalletEntityFailedBlock(const WalletBlock& block) const;
    // The answer of a reply body (what the fetch hands its block).
    static std::pair<std::optional<WalletEntity>, WalletError> readReply(std::string_view body);
    static std::pair<std::optional<WalletEntity>, WalletError> answerOfTree(const XmlDictionary& tree);

    // The fetch (tests answer it themselves); unset: GET of the signed
    // user/mycredits.php address.
    std::function<std::optional<std::string>()> fetch;
};

class WalletBL {
public:
    WalletBL();
    std::filesystem::path getWalletEntityLocalPath() const { return _walletDAO.getWalletEntityLocalPath(); }
    std::optional<WalletEntity> getLocalWalletEntity() const { return _walletDAO.getLocalWalletEntity(); }
    // Fetches in the background, keeps a good record, calls block on the
    // main thread.
    void getWalletEntityWithBlock(WalletBlock block);

    WalletDAO& dao() { return _walletDAO; }

private:
    WalletDAO _walletDAO;
};

}
