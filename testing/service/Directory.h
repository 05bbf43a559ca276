// The business numbers directory of the stand-in service: featured
// businesses and categories of a few cities (merchant/get_businesses.php),
// the keyword search with paging (merchant/businesses_search.php) and the
// hot cities (merchant/hot_city.php), signed md5(account + constant); and
// the pictures of businesses and categories (merchant/picture.php).
#pragma once

#include "testing/service/AccountStore.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

struct HttpRequest;
struct HttpResponse;

class Directory {
public:
    using Params = std::map<std::string, std::string>;

    explicit Directory(AccountStore& store);

    static std::vector<std::string> paths();
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p);

private:
    bool signedRequest(const Params& p) const;

    AccountStore& m_store;
};

}
