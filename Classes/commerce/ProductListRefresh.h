// One refresh of a product list kept as an attribute array: on a worker,
// ask the service with the stored time stamp, read the reply with a
// PaymentResourceManager into the list's array file, and report on the main
// thread (whether a reply came; the list was stored anew; the more-ways
// switch and button). Reports stop once the owner's token has gone.
#pragma once

#include "Classes/webapi/HttpSync.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

struct ProductListRefresh {
    std::string parserKey { "product" };
    std::string timeKey;
    std::string arrayFile;
    // Blocking: the list asked with the stored stamp.
    std::function<std::optional<ConditionalReply>(const std::string& stamp)> fetch;

    std::function<void(bool replied)> replied;
    std::function<void()> stored;
    std::function<void()> showMoreButton;
    std::function<void(const std::string& title, const std::string& link)> newButton;

    // Runs it; the reports are dropped once owner has expired.
    void start(std::weak_ptr<bool> owner) const;
};

}
