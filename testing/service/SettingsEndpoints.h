// The settings screens' side of the web API: the help questions
// ("mini/help.php"), the about facts ("mini/about.php"), feedback
// ("user/feedback.php", kept per account), the ad-message switch
// ("user/setreceive.php"), the chat-background gallery
// ("settings/background.php", one line of XML) with its full-image request
// and purchase ("settings/get_bg.php", which takes the price from the
// account's Zorbit balance), the gallery's generated pictures
// ("bg/thumb_<id>.jpg", "bg/large_<id>.jpg"), and the account records,
// daily sign-in and feedback history pages ("call.php", "signin.php",
// "feedback.php").
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class SmsGateway;

class SettingsEndpoints {
public:
    using Params = std::map<std::string, std::string>;

    struct GalleryImage {
        int id { 0 };
        int price { 0 }; // Zorbit; 0 is free
    };

    SettingsEndpoints(AccountStore& store, SmsGateway& balances);

    // nullopt for a path that is none of these.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    static const std::vector<GalleryImage>& gallery();
    // What the service received (test control).
    const std::vector<std::pair<std::string, Params>>& feedback() const { return m_feedback; }
    // The ad-message flag an account set last (1 receive, 0 not).
    std::optional<int> receiveFlag(const std::string& account) const;
    bool bought(const std::string& account, int imageId) const { return m_bought.contains({ account, imageId }); }

private:
    std::optional<std::string> existingAccount(const Params& p);
    HttpResponse help(const Params& p);
    HttpResponse about(const Params& p);
    HttpResponse takeFeedback(const Params& p);
    HttpResponse setReceive(const Params& p);
    HttpResponse backgrounds(const Params& p, const std::string& base);
    HttpResponse largeImage(const Params& p, const std::string& base);
    HttpResponse picture(const std::string& path) const;
    HttpResponse recordsPage(const std::string& path, const Params& p);

    AccountStore& m_store;
    SmsGateway& m_balances;
    std::vector<std::pair<std::string, Params>> m_feedback;
    std::map<std::string, int> m_receive;
    std::set<std::pair<std::string, int>> m_bought;
};

}
