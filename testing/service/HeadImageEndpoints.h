// Head images: "user/upload.php" takes an account's picture as the
// multipart part "pic" (a JPEG of at most kMaxBytes, signed with the
// account key), keeps it under a name of its own choosing and answers the
// addresses of its small and large forms, which "user/head.php" serves.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace murrex::testing {

class AccountStore;

class HeadImageEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    static constexpr size_t kMaxBytes = 512 * 1024;
    // Everything kept at most; the oldest pictures go first beyond it.
    static constexpr size_t kMaxStored = 64 * 1024 * 1024;

    explicit HeadImageEndpoints(AccountStore& store);

    // nullopt for a path that is none of these.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();
    // Told of every picture kept: the account, its two addresses, the bytes.
    using UploadListener = std::function<void(const std::string& account, const std::string& small, const std::string& large,
        const std::string& jpeg)>;
    void setUploadListener(UploadListener listener) { m_uploaded = std::move(listener); }
    // The picture an account uploaded last (test control).
    std::optional<std::string> headImageOf(const std::string& account) const;

private:
    HttpResponse upload(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    HttpResponse serve(const Params& p) const;

    AccountStore& m_store;
    std::map<std::string, std::string> m_pictures; // name -> JPEG
    std::map<std::string, std::string> m_latest;   // account -> name
    std::vector<std::string> m_order;              // names, oldest first
    size_t m_bytes { 0 };
    UploadListener m_uploaded;
};

}
