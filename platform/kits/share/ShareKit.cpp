// The sharing kit's stand-in: records instead of a vendor service.
#include "platform/kits/share/ShareKit.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <mutex>

namespace murrex::platform {

namespace {

// The names double as keys in accounts.json and in the records: loadAccounts drops any stored name
// not listed here, so renaming a platform loses its bound account.
const SharePlatform kPlatforms[] = {
    { 10, "qzone", "UMS_qzone_icon" },
    { 11, "sina", "UMS_sina_icon" },
    { 12, "tencent", "UMS_tencent_icon" },
    { 15, "wxsession", "UMS_wechat_session_icon" },
    { 16, "wxtimeline", "UMS_wechat_timeline_icon" },
    { 19, "sms", "UMS_sms_icon" },
    { 20, "qq", "UMS_qq_icon" },
};

// An empty callback posts nothing. Callers use this after giving up the kit's mutex, so a callback
// that calls back into the kit can take it.
void answer(std::function<void(int)> done, int code)
{
    if (done)
        runOnMain([done = std::move(done), code] { done(code); });
}

}

// The mutex covers the registrations, the content, the configured answers and the accounts. The
// two paths are set in the constructor and not changed afterwards. The methods here do not lock:
// append and saveAccounts expect the caller to hold the mutex, and loadAccounts runs during
// construction.
struct ShareKit::Impl {
    std::filesystem::path folder;
    std::filesystem::path records;
    mutable std::mutex mutex;
    ShareRegistrations registrations;
    std::string text;
    std::string image;
    int shareResponse { kResponseSuccess };
    bool signInGranted { true };
    std::string signInName { "Murrex用户" };
    std::map<std::string, std::string> accounts;

    void append(nlohmann::json record)
    {
        record["time"] = unixMillis();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Opened anew for each record and closed on return, so the line is handed to the system
        // before the caller releases the mutex.
        std::ofstream out(records, std::ios::app | std::ios::binary);
        out << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        // A failed open also leaves the stream in a failed state, so this one check covers opening
        // as well as writing.
        if (!out)
            logWarning("share", "cannot write " + records.string());
    }
    void loadAccounts()
    {
        // No file yet simply means that no account is bound.
        auto text = readFile(folder / "accounts.json");
        if (!text)
            return;
        // Parsed without exceptions: a damaged file leaves the accounts empty instead of making
        // the constructor throw.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (!json.is_object())
            return;
        // Entries that are not strings or name an unknown platform are skipped:
        // {"sina":"A","other":"B"} loads only sina.
        for (auto& [name, user] : json.items())
            if (user.is_string() && platformForName(name))
                accounts[name] = user.get<std::string>();
    }
    // Writes the whole map each time, so removals are kept as well; after the last one the file
    // holds an empty object.
    void saveAccounts()
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The file writer writes it on a thread of its own; loadAccounts
        // reads it back as written meanwhile.
        if (ec)
            logWarning("share", "cannot keep the bound accounts");
        else
            writeFileLater(folder / "accounts.json", nlohmann::json(accounts).dump(), 0600);
    }
};

ShareKit::ShareKit(std::filesystem::path folder)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->folder = std::move(folder);
    m_impl->records = m_impl->folder / "shares.jsonl";
    // Needs the folder set above, since it reads accounts.json from there.
    m_impl->loadAccounts();
}

ShareKit::~ShareKit() = default;

ShareKit& ShareKit::shared()
{
    // Never deleted, so it stays usable until the process ends.
    static auto* kit = new ShareKit(defaultFolder(dataRootDir()));
    return *kit;
}

std::filesystem::path ShareKit::defaultFolder(const std::filesystem::path& dataRoot) { return dataRoot / "Library" / "ShareKit"; }

void ShareKit::setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->registrations.wxAppId = appId;
    // Only whether a secret was given is kept: it is never written out.
    m_impl->registrations.wxAppSecretDigest = appSecret.empty() ? "" : std::to_string(std::hash<std::string> {}(appSecret));
    m_impl->registrations.wxUrl = url;
}

void ShareKit::setQQAppId(const std::string& appId, const std::string& appKey, const std::string& url)
{
    std::lock_guard lock(m_impl->mutex);
    (void)appKey;
    m_impl->registrations.qqAppId = appId;
    m_impl->registrations.qqUrl = url;
}

void ShareKit::openSSOWithRedirectURL(const std::string& url)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->registrations.ssoRedirect = url;
}

ShareRegistrations ShareKit::registrations() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy made under the lock, which later registrations do not change.
    return m_impl->registrations;
}

std::optional<SharePlatform> ShareKit::platformForShareType(int shareType)
{
    for (auto& p : kPlatforms)
        if (p.shareType == shareType)
            return p;
    return std::nullopt;
}

std::optional<SharePlatform> ShareKit::platformForName(const std::string& platformName)
{
    for (auto& p : kPlatforms)
        if (p.platformName == platformName)
            return p;
    return std::nullopt;
}

void ShareKit::setShareText(std::string text)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->text = std::move(text);
}

void ShareKit::setShareImage(std::string image)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->image = std::move(image);
}

const std::string& ShareKit::shareText() const { return m_impl->text; }

const std::string& ShareKit::shareImage() const { return m_impl->image; }

void ShareKit::share(int shareType, std::function<void(int)> done)
{
    int code;
    {
        std::lock_guard lock(m_impl->mutex);
        auto platform = platformForShareType(shareType);
        if (!platform) {
            // An unknown type, such as 13, is answered with 500 and leaves no record.
            code = 500;
        } else {
            // The record is written whatever answer is configured, so a share set to fail still
            // shows up in the file. Type 15, for example, is recorded as "wxsession" with the
            // current text and image.
            m_impl->append({ { "type", "share" }, { "platform", platform->platformName }, { "shareType", shareType },
                { "text", m_impl->text }, { "image", m_impl->image } });
            code = m_impl->shareResponse;
        }
    }
    answer(std::move(done), code);
}

bool ShareKit::isAuthorized(const std::string& platformName) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->accounts.count(platformName) > 0;
}

std::map<std::string, std::string> ShareKit::accountNames() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->accounts;
}

void ShareKit::login(const std::string& platformName, std::function<void(int)> done)
{
    // Stays 500 for an unknown platform or a refused sign-in.
    int code = 500;
    {
        std::lock_guard lock(m_impl->mutex);
        // Together with the same filter in loadAccounts this keeps the accounts to platforms in
        // the table. A refusal leaves an account that is already bound in place.
        if (platformForName(platformName) && m_impl->signInGranted) {
            m_impl->accounts[platformName] = m_impl->signInName;
            m_impl->saveAccounts();
            code = kResponseSuccess;
        }
        // Refused attempts are recorded too, with their code.
        m_impl->append({ { "type", "login" }, { "platform", platformName }, { "code", code } });
    }
    answer(std::move(done), code);
}

void ShareKit::unOauth(const std::string& platformName, std::function<void(int)> done)
{
    {
        std::lock_guard lock(m_impl->mutex);
        // erase returns the number of entries removed, so the file is rewritten only if something
        // was bound. The record and the success answer follow either way, which makes a repeated
        // removal harmless.
        if (m_impl->accounts.erase(platformName))
            m_impl->saveAccounts();
        m_impl->append({ { "type", "unOauth" }, { "platform", platformName } });
    }
    answer(std::move(done), kResponseSuccess);
}

void ShareKit::setShareResponse(int responseCode)
{
    std::lock_guard lock(m_impl->mutex);
    // Applies to later shares of known platforms; sign-ins do not look at it.
    m_impl->shareResponse = responseCode;
}

void ShareKit::setSignInResult(bool granted, std::string userName)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->signInGranted = granted;
    // Used by later sign-ins; accounts already bound keep the name they were given.
    m_impl->signInName = std::move(userName);
}

// Needs no lock because the path is fixed at construction. The file itself appears with the first
// record.
const std::filesystem::path& ShareKit::recordFile() const { return m_impl->records; }

}
