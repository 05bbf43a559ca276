// The social-sharing kit the phone gets as a vendor SDK, in the shape the
// share screens call: the platforms by share type number, the application's
// registrations with them, a share controller (text and picture) with its
// share action, and account binding (sign-in, stored account names,
// removal).
//
// There is no vendor service on Linux: the kit shares nowhere. Each share
// is recorded as one JSON line in "Library/ShareKit/shares.jsonl" under the
// data root:
//   {"type":"share","time":1700000000123,"platform":"wxsession","shareType":15,"text":"...","image":"..."}
// and sign-ins and removals as {"type":"login"|"unOauth","platform":...}.
// A sign-in is granted at once under the name set with setSignInResult
// ("Murrex用户" unless set); the bound accounts are kept in
// "Library/ShareKit/accounts.json". Answers (the response code 200 for a
// share or a granted sign-in) arrive on the main loop.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace murrex::platform {

struct SharePlatform {
    int shareType { 0 };
    std::string platformName;
    std::string smallImageName;
};

struct ShareRegistrations {
    std::string wxAppId, wxAppSecretDigest, wxUrl; // the secret is kept as a digest only
    std::string qqAppId, qqUrl;
    std::string ssoRedirect;
};

class ShareKit {
public:
    static constexpr int kResponseSuccess = 200;

    explicit ShareKit(std::filesystem::path folder);
    ~ShareKit();
    ShareKit(const ShareKit&) = delete;
    ShareKit& operator=(const ShareKit&) = delete;

    // The kit of the data root.
    static ShareKit& shared();
    static std::filesystem::path defaultFolder(const std::filesystem::path& dataRoot);

    // Registrations: the messaging platform, the QQ platform, the
    // microblog's single sign-on.
    void setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url);
    void setQQAppId(const std::string& appId, const std::string& appKey, const std::string& url);
    void openSSOWithRedirectURL(const std::string& url);
    ShareRegistrations registrations() const;

    // The platform record of a share type (10 qzone, 11 sina, 12 tencent
    // microblog, 15 wechat session, 16 wechat timeline, 19 sms, 20 qq).
    static std::optional<SharePlatform> platformForShareType(int shareType);
    static std::optional<SharePlatform> platformForName(const std::string& platformName);

    // The share controller's content.
    void setShareText(std::string text);
    void setShareImage(std::string image);
    const std::string& shareText() const;
    const std::string& shareImage() const;
    // The platform's share action: records the content and answers.
    void share(int shareType, std::function<void(int responseCode)> done);

    // Account binding.
    bool isAuthorized(const std::string& platformName) const;
    // Stored account names by platform name.
    std::map<std::string, std::string> accountNames() const;
    void login(const std::string& platformName, std::function<void(int responseCode)> done);
    void unOauth(const std::string& platformName, std::function<void(int responseCode)> done);

    // How the stand-in answers.
    void setShareResponse(int responseCode);
    void setSignInResult(bool granted, std::string userName);

    const std::filesystem::path& recordFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
