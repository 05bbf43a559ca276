// The web API and the distributor over HTTP: routing by path, the request
// signatures, tagged-text replies, and the sign-up state (verification
// codes, numbers proven by a code) that spans several requests.
#pragma once

#include "testing/service/HttpServer.h"
#include "testing/service/WebComplaint.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class Friendships;
class Albums;
class Clusters;
class WebApiCatalogue;
class WalletPages;
class SmsGateway;
class AccountEndpoints;
class CallbackEndpoints;
class AddressBookBackups;
class Directory;
class DiscoveryEndpoints;
class SettingsEndpoints;
class TrueHeartEndpoints;
class PayEndpoints;
class HeadImageEndpoints;
class RootEndpoints;
class ContactUploads;
class ProfileEndpoints;
class WebPageEndpoints;

// Where the distributor points the clients.
struct AdvertisedPorts {
    std::string host { "127.0.0.1" };
    uint16_t http { 0 };
    uint16_t imTcp { 0 };
    uint16_t imUdp { 0 };
    uint16_t voipTcp { 0 };
};

class WebApi {
public:
    using Clock = std::function<int64_t()>; // Unix seconds

    WebApi(AccountStore& store, Clock clock);
    ~WebApi();

    void setAdvertisedPorts(const AdvertisedPorts& ports) { m_ports = ports; }
    HttpResponse handle(const HttpRequest& request);
    // The web requests handled lately, oldest first: each one's path and
    // the account it names as its sender ("username"; "" for none), as an
    // access log keeps them (the last kRequestsKept).
    struct SeenRequest {
        std::string path;
        std::string account;
    };
    static constexpr size_t kRequestsKept = 4096;
    const std::deque<SeenRequest>& requestsSeen() const { return m_seen; }

    // Test control: the code last sent to a number ("sms" and "audio"
    // requests, password recovery), and an SMS arriving at the service's
    // sign-up number (the one-key sign-up sends its code that way).
    std::optional<std::string> lastCodeFor(const std::string& number) const;
    // Takes the code last sent to a number when it matches (a code works
    // once).
    bool takeCode(const std::string& number, const std::string& code);
    // Every code sent is reported here, as an SMS gateway's log would show
    // it; a fixed code (scripted runs) replaces the random ones.
    using CodeListener = std::function<void(const std::string& number, const std::string& code)>;
    void setCodeListener(CodeListener listener) { m_codeListener = std::move(listener); }
    void setFixedCode(std::string code) { m_fixedCode = std::move(code); }
    // The newer client the distributor offers; both empty: none.
    void setUpdateOffer(std::string url, std::string message)
    {
        m_updateUrl = std::move(url);
        m_updateMessage = std::move(message);
    }
    // The configuration's show-me flag ("showme" 1 or 0).
    void setShowMe(bool showMe) { m_showMe = showMe; }
    // Told of every account registered through user/register.php.
    void setRegistrationListener(std::function<void(const std::string& number)> listener) { m_registered = std::move(listener); }
    bool receiveSms(const std::string& fromNumber, const std::string& body);
    // The folder of texts sent to the service's numbers (see SmsInbox.h);
    // read whenever a sign-up asks whether its text has come.
    void setSmsInbox(std::filesystem::path folder) { m_smsInbox = std::move(folder); }
    // Told of the phone token ("token") each accepted HTTP login gives.
    void setPushTokenListener(std::function<void(const std::string& account, const std::string& token)> listener)
    {
        m_pushToken = std::move(listener);
    }
    static const char* signUpNumber();
    // The friendships behind the friend endpoints.
    Friendships& friendships();
    // The photo albums behind the album endpoints.
    Albums& albums();
    // The complaints taken, oldest first.
    std::vector<WebComplaint> complaints() const;
    SmsGateway& smsGateway();
    // The groups behind the group endpoint.
    Clusters& clusters();
    void addReceivedGift(const std::string& sender, const std::string& recipient, int64_t giftId);
    // The gift catalogue's endpoints: where accepted gifts go, what was taken.
    WebApiCatalogue& catalogue();
    // The callback page (test control).
    CallbackEndpoints& callbacks() { return *m_callbacks; }
    // The address-book backups.
    AddressBookBackups& backups();
    // Head images and the profile details accounts set.
    HeadImageEndpoints& headImages() { return *m_heads; }
    // The rankings, scenes and generated people of discovery.
    DiscoveryEndpoints& discovery();
    // The settings screens' endpoints (feedback, gallery purchases).
    SettingsEndpoints& settings();
    // The TrueHeart queue, matches, balances and ratings.
    TrueHeartEndpoints& trueHeart();
    // Recharge, payments and the store stand-in (over TLS).
    PayEndpoints& pay();
    AccountEndpoints& accountEndpoints() { return *m_account; }
    ProfileEndpoints& profiles() { return *m_profiles; }
    // The service pages the in-app page with header fields shows.
    WebPageEndpoints& webPages() { return *m_webPages; }
    WalletPages& walletPages() { return *m_walletPages; }
    // The phone binding and the log upload.
    RootEndpoints& rootEndpoints();
    // The uploaded address books.
    ContactUploads& contactUploads() { return *m_contactUploads; }
    // Paths served, for the listing in --help and the tests.
    static std::vector<std::string> paths();

private:
    using Params = std::map<std::string, std::string>;
    HttpResponse login(const Params& p);
    HttpResponse sendRegistrationCode(const Params& p);
    HttpResponse verifyRegistrationCode(const Params& p);
    HttpResponse registerAccount(const Params& p);
    HttpResponse sendLoginCode(const Params& p);
    HttpResponse verifySms(const Params& p);
    HttpResponse distributor(const HttpRequest& request);
    HttpResponse imServerList(const Params& p);

    std::string newCode();
    // Sends a new code to a number: remembers and reports it.
    std::string issueCode(const std::string& number);

    AccountStore& m_store;
    Clock m_clock;
    AdvertisedPorts m_ports;
    std::map<std::string, std::string> m_codes;       // number -> last code sent
    std::set<std::string> m_provenNumbers;            // numbers that passed a code check
    std::map<std::string, std::string> m_randCodes;   // one-key code -> number ("" until its SMS came)
    std::unique_ptr<WebApiCatalogue> m_catalogue;
    std::unique_ptr<AccountEndpoints> m_account;
    std::unique_ptr<CallbackEndpoints> m_callbacks;
    std::unique_ptr<AddressBookBackups> m_backups;
    std::unique_ptr<Directory> m_directory;
    std::unique_ptr<HeadImageEndpoints> m_heads;
    std::unique_ptr<RootEndpoints> m_rootEndpoints;
    std::unique_ptr<ContactUploads> m_contactUploads;
    std::unique_ptr<DiscoveryEndpoints> m_discovery;
    std::unique_ptr<SettingsEndpoints> m_settings;
    std::unique_ptr<TrueHeartEndpoints> m_trueHeart;
    std::unique_ptr<PayEndpoints> m_pay;
    std::unique_ptr<ProfileEndpoints> m_profiles;
    std::unique_ptr<WebPageEndpoints> m_webPages;
    std::unique_ptr<WalletPages> m_walletPages;
    CodeListener m_codeListener;
    std::string m_fixedCode;
    std::string m_updateUrl;
    std::string m_updateMessage;
    bool m_showMe { true };
    std::filesystem::path m_smsInbox;
    std::function<void(const std::string&, const std::string&)> m_pushToken;
    std::function<void(const std::string&)> m_registered;
    std::deque<SeenRequest> m_seen;
};

}
