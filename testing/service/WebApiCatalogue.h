// The web API's catalogue endpoints: chat-media upload and download, the
// SMS and gift form posts, user and friend information, friend requests
// and settings (Friendships), complaints, gifts received and scenes.
//
// Every signed request is checked against the account key kept by the
// account store; peers named in requests arrive enciphered under it. The
// friend lists, settings, gifts and scene places live in memory for the
// run; uploaded media too, up to a fixed total.
#pragma once

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Albums.h"
#include "testing/service/Clusters.h"
#include "testing/service/Friendships.h"
#include "testing/service/HttpServer.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/WebComplaint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::testing {

class AccountStore;
struct AdvertisedPorts;

namespace wire {

// The refusal of a gift the sender's Zorbit does not cover (code 208).
inline constexpr const char* kGiftLowBalanceText = "您的Zorbit余额不足，请充值后再赠送礼物";

}

// A gift taken by sns/send_gift_v3.php.
struct WebGift {
    std::string sender;
    std::string recipient;
    int64_t giftId { 0 };
    int64_t sceneId { 0 };
    int64_t time { 0 };
};

class WebApiCatalogue {
public:
    using Params = std::map<std::string, std::string>;
    static constexpr size_t kMediaCapacity = 64 * 1024 * 1024;

    // codeFor: the verification code last sent to a number.
    using CodeSource = std::function<std::optional<std::string>(const std::string& number)>;

    WebApiCatalogue(AccountStore& store, std::function<int64_t()> clock, CodeSource codeFor);

    // nullopt for a path that is none of the catalogue's.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const AdvertisedPorts& ports);
    static std::vector<std::string> paths();

    // Friendships, requests, blacklists, remarks and badges.
    Friendships& friendships() { return *m_friendships; }
    // Balances and delivery of free SMS.
    SmsGateway& smsGateway() { return m_sms; }
    // The paid privileges an account holds, listed in the count reply.
    // The points (jifen) of an account, shown by the count query and the
    // wallet reply; 0 until set.
    void setPoints(const std::string& account, int64_t points) { m_points[account] = points; }
    int64_t points(const std::string& account) const;
    void setPrivilegeSource(std::function<std::vector<std::string>(const std::string& account)> source) { m_privilegeSource = std::move(source); }
    // Whether an account takes ad messages (its setting; yes until it says).
    void setReceiveSource(std::function<bool(const std::string& account)> source) { m_receiveSource = std::move(source); }
    // The account may not show its true number: a switch to "show" is
    // answered 300, not a right of the account.
    void denyNumberDisplay(const std::string& account) { m_displayDenied.insert(account); }
    void verifyNumberDisplay(const std::string& account) { m_displayVerified.insert(account); }
    bool numberShown(const std::string& account) const { return m_displayShown.contains(account); }
    // The address-book upload setting ("1" / "0"), if the account set one.
    std::optional<std::string> uploadSetting(const std::string& account) const
    {
        auto it = m_settings.find(account);
        return it == m_settings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // The game centre names its partner application to the account (none
    // by default: the More tab then keeps its plain free-Zorbit row).
    void namePartnerApp(const std::string& account);
    // Groups and their members.
    Clusters& clusters() { return *m_clusters; }
    Albums& albums() { return *m_albums; }
    // A gift as if sender had sent it (the demo accounts' received gifts).
    void addReceivedGift(const std::string& sender, const std::string& recipient, int64_t giftId)
    {
        m_gifts.push_back({ sender, recipient, giftId, 0, m_clock() });
    }
    const std::vector<WebComplaint>& complaints() const { return m_complaints; }
    // The account asked to be hidden in the scenes.
    bool hiddenInScenes(const std::string& account) const { return m_hiddenInScenes.contains(account); }
    // The last position an account reported: latitude, longitude.
    std::optional<std::pair<double, double>> reportedLocation(const std::string& account) const
    {
        auto it = m_locations.find(account);
        return it == m_locations.end() ? std::nullopt : std::optional(it->second);
    }
    // Hands an accepted gift to its receiver: the chat message's text and
    // the command's text.
    using GiftDeliverer = std::function<void(const std::string& from, const std::string& to, const std::string& chatText,
        const std::string& command)>;
    void setGiftDeliverer(GiftDeliverer deliverer) { m_giftDeliverer = std::move(deliverer); }
    // The gifts taken, oldest first.
    const std::vector<WebGift>& gifts() const { return m_gifts; }

private:
    struct Scene {
        int64_t id;
        const char* name;
        // The chat background's colours, top left to bottom right.
        uint32_t backgroundFrom;
        uint32_t backgroundTo;
        std::vector<const char*> tips;
    };

    // The account of a request whose pwd is md5(accountKey + constant).
    std::optional<std::string> signedAccount(const Params& p, std::string_view constant);
    // The peer named by an enciphered parameter, when it is an account.
    std::optional<std::string> peerOf(const Params& p, const std::string& key, const std::string& account);
    // Both of the above, or the refusal to answer with.
    std::optional<HttpResponse> signedWithPeer(const Params& p, std::string_view constant, const std::string& key,
        std::string& account, std::string& peer);
    std::string sealFor(const std::string& account, const std::string& text);
    // The account of a stamp-signed request: pwd = md5(account + fields +
    // stamp + constant).
    std::optional<std::string> stampSigned(const Params& p, SignFamily family, const std::vector<std::string>& fields);

    HttpResponse upload(const HttpRequest& request, const AdvertisedPorts& ports);
    HttpResponse download(const Params& p);
    HttpResponse sendSms(const Params& p);
    HttpResponse sendGift(const Params& p, const AdvertisedPorts& ports);
    HttpResponse giftList(const Params& p, const AdvertisedPorts& ports);
    HttpResponse giftImage(const Params& p);
    HttpResponse wallet(const Params& p);
    HttpResponse complaint(const Params& p);
    HttpResponse functionCheck(const Params& p);
    HttpResponse userSetting(const Params& p);
    HttpResponse giftsReceived(const Params& p, const AdvertisedPorts& ports);
    HttpResponse scene(const Params& p, const AdvertisedPorts& ports);
    // A scene's chat background, a picture as large as the phone's screen.
    HttpResponse sceneBackground(const Params& p);
    HttpResponse sceneVisibility(const Params& p);
    HttpResponse displayStatus(const Params& p);
    HttpResponse displayVerify(const Params& p);
    HttpResponse displaySet(const Params& p);
    HttpResponse userStatus(const Params& p);
    HttpResponse countQuery(const Params& p);
    HttpResponse deviceRegistration(const Params& p);
    HttpResponse location(const Params& p);
    // md5(account + constant): the directory and the game centre.
    bool accountSigned(const Params& p, SignFamily family);
    HttpResponse gameCentre(const Params& p, const AdvertisedPorts& ports);
    HttpResponse bannerAds(const HttpRequest& request, const Params& p, const AdvertisedPorts& ports);
    HttpResponse shareTexts(const Params& p, const AdvertisedPorts& ports);

    const Scene* findScene(int64_t id) const;

    AccountStore& m_store;
    std::function<int64_t()> m_clock;
    mutable std::mutex m_partnerMutex;
    std::set<std::string> m_partnerAccounts;
    // The date text until which a balance stays valid.
    std::string balanceValidity() const;
    CodeSource m_codeFor;
    std::unique_ptr<Friendships> m_friendships;
    SmsGateway m_sms;
    std::function<std::vector<std::string>(const std::string& account)> m_privilegeSource;
    std::function<bool(const std::string& account)> m_receiveSource;
    std::unique_ptr<Clusters> m_clusters;
    std::unique_ptr<Albums> m_albums;
    std::map<std::string, std::string> m_media; // "<md5>.<ext>" -> file bytes
    size_t m_mediaBytes { 0 };
    std::vector<WebGift> m_gifts;
    GiftDeliverer m_giftDeliverer;
    std::vector<WebComplaint> m_complaints;
    std::map<std::string, std::string> m_settings;          // address-book upload "1" / "0"
    std::map<std::string, int64_t> m_sceneOf;               // account -> scene entered
    std::set<std::string> m_hiddenInScenes;
    std::set<std::string> m_displayVerified;  // passed the number-display code check
    std::set<std::string> m_displayDenied;    // the number display is not theirs to switch on
    std::map<std::string, int64_t> m_points;
    std::set<std::string> m_displayShown;     // callees see the true number
    std::map<std::string, std::pair<double, double>> m_locations; // account -> latitude, longitude
    std::vector<Scene> m_scenes;
    std::string m_adsModified; // HTTP date of the banner list, fixed for the run
};

}
