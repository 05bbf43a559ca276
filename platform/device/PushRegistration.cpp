/*
 * Registers the device for pushes and carries push files from the carrier folder to the
 * application. Registration finds or makes a token and posts the answer to the main loop; that
 * token, in hex, also names the folder takeArrived() reads. A repeating timer drives
 * deliverArrived(), which gives a push to an active application or puts it in the shown list,
 * where openShownPush() picks it up. One mutex guards the registration state, the carrier path and
 * the shown list, and it is released before the application is called.
 */
#include "platform/device/PushRegistration.h"

#include "platform/device/Application.h"
#include "platform/device/Keychain.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace murrex::platform {

namespace {
// The token is stored under this key as hex text. With another key the stored token would not be
// found, and the next registration would make a new one.
constexpr const char* kTokenKey = "com.murrex.push.deviceToken";
// The platform's push service carries payloads of at most a few kilobytes.
constexpr uintmax_t kMaxPushBytes = 4096;

// The carrier is this machine's user's own: a push is a file of that user's
// (the service of a test run runs as the same user), never a link to
// something else nor a file another user put there, which could otherwise
// open pages and links as if the service had sent them.
bool isOwnFolder(const std::filesystem::path& folder)
{
    struct stat st { };
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A push file's bytes: a regular file of this user's, read without
// following a link, at most kMaxPushBytes long; nullopt otherwise (`why`
// says why).
std::optional<std::string> readOwnPushFile(const std::filesystem::path& file, std::string& why)
{
    // O_NOFOLLOW makes the open fail with ELOOP when the last path part is a link, and O_NONBLOCK
    // keeps a named pipe from blocking the main loop. The checks below use fstat on the open
    // descriptor, so they describe the very file that is read, even if the name is replaced
    // meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link" : "unreadable";
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "not a file";
    else if (st.st_uid != ::geteuid())
        why = "written by another user (uid " + std::to_string(st.st_uid) + ")";
    else if (static_cast<uintmax_t>(st.st_size) > kMaxPushBytes)
        why = "too large";
    else {
        std::string data(static_cast<size_t>(st.st_size), '\0');
        ssize_t got = ::read(fd, data.data(), data.size());
        // A short read, as when the file shrinks after fstat, counts as unreadable, so a partial
        // payload is not parsed.
        if (got == st.st_size)
            bytes = std::move(data);
        else
            why = "unreadable";
    }
    ::close(fd);
    return bytes;
}

// Decodes two digits per byte in either case: "a7" gives 10 * 16 + 7 = 167. Empty text, an odd
// length or a foreign character gives nullopt, so an empty setting counts as no token.
std::optional<std::string> fromHex(const std::string& text)
{
    if (text.size() % 2 || text.empty())
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}
}

PushRegistration& PushRegistration::shared()
{
    static auto* push = new PushRegistration(Keychain::shared());
    return *push;
}

PushRegistration::PushRegistration(Keychain& keychain)
    : m_keychain(keychain)
{
    // Read only at construction. A setting that does not decode leaves m_token empty, and
    // tokenLocked() then turns to the keychain.
    if (const char* env = std::getenv("MURREX_PUSH_TOKEN"))
        m_token = fromHex(env);
}

std::string PushRegistration::hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned char so that the shift yields an index from 0 to 15; a
    // negative char would index outside the table. 0xA7 gives "a7", and 0x0A keeps its leading
    // zero.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The caller holds m_mutex. The order is the token in memory, then the stored one, then a new
// random one. A stored value that does not decode to exactly 32 bytes is replaced. Whatever is
// found is cached in m_token, so later calls skip the keychain.
std::string PushRegistration::tokenLocked()
{
    if (m_token)
        return *m_token;
    if (auto stored = m_keychain.get(kTokenKey))
        if (auto bytes = fromHex(*stored); bytes && bytes->size() == 32)
            return *(m_token = bytes);
    std::random_device random;
    std::string bytes(32, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    m_keychain.set(kTokenKey, hex(bytes));
    return *(m_token = bytes);
}

void PushRegistration::registerUserNotificationSettings(uint8_t types)
{
    uint8_t allowed;
    {
        std::lock_guard lock(m_mutex);
        m_requested = types;
        // The answer is the overlap of wanted and allowed bits: asking for 7 (badge, sound, alert)
        // with 5 allowed reports 5. With no restriction set, the request comes back whole.
        allowed = m_allowed ? (*m_allowed & types) : types;
    }
    RunLoop::main().post([allowed] { NotificationCenter::defaultCenter().post(kPushDidRegisterSettings, allowed); });
}

void PushRegistration::registerForRemoteNotifications(uint8_t types)
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = types;
    }
    // The overload locks the mutex itself, so the block above must have released it.
    registerForRemoteNotifications();
}

void PushRegistration::registerForRemoteNotifications()
{
    std::optional<std::string> failure;
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        // A set failure stays until setFailure(nullopt) clears it. While it stands, no token is
        // made and m_registered keeps its earlier value.
        failure = m_failure;
        if (!failure) {
            token = tokenLocked();
            m_registered = true;
        }
    }
    // The outcome is captured by value, so a later change of the token or failure does not alter
    // an answer already queued.
    RunLoop::main().post([failure, token] {
        if (failure)
            NotificationCenter::defaultCenter().post(kPushDidFailToRegister, *failure);
        else
            NotificationCenter::defaultCenter().post(kPushDidRegister, token);
    });
}

void PushRegistration::unregister()
{
    std::lock_guard lock(m_mutex);
    // The token stays in memory and in the keychain, so registering again yields the same one;
    // deviceToken() merely hides it until then.
    m_registered = false;
}

uint8_t PushRegistration::enabledTypes() const
{
    std::lock_guard lock(m_mutex);
    if (!m_registered)
        return PushNone;
    return m_allowed ? (*m_allowed & m_requested) : m_requested;
}

void PushRegistration::setUserAllowedTypes(std::optional<uint8_t> allowed)
{
    std::lock_guard lock(m_mutex);
    m_allowed = allowed;
}

bool PushRegistration::isRegistered() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

std::optional<std::string> PushRegistration::deviceToken() const
{
    std::lock_guard lock(m_mutex);
    return m_registered ? m_token : std::nullopt;
}

void PushRegistration::setDeviceToken(std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_token = std::move(bytes);
}

void PushRegistration::setFailure(std::optional<std::string> error)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

// Accepts up to and including 4096 bytes. A returned payload is sure to hold an "aps" dictionary,
// and deliverArrived() relies on this when it dereferences the result of find().
std::optional<PlistValue> PushRegistration::parsePush(std::string_view bytes)
{
    if (bytes.size() > kMaxPushBytes)
        return std::nullopt;
    auto payload = parsePropertyList(bytes);
    if (!payload || !payload->dictionary())
        return std::nullopt;
    const PlistValue* aps = payload->find("aps");
    if (!aps || !aps->dictionary())
        return std::nullopt;
    return payload;
}

std::string PushRegistration::alertOf(const PlistValue& payload)
{
    const PlistValue* aps = payload.find("aps");
    const PlistValue* alert = aps ? aps->find("alert") : nullptr;
    // An "alert" that is not a string, such as a dictionary, gives empty text just as a missing
    // one does.
    const std::string* text = alert ? alert->string() : nullptr;
    return text ? *text : std::string();
}

void PushRegistration::setCarrier(std::filesystem::path folder)
{
    {
        std::lock_guard lock(m_mutex);
        m_carrier = std::move(folder);
    }
    // carrier() takes the mutex, so this must stay outside the locked block.
    if (carrier().empty())
        m_carrierTimer.invalidate();
    else
        m_carrierTimer = RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [this] { deliverArrived(); });
}

std::filesystem::path PushRegistration::carrier() const
{
    std::lock_guard lock(m_mutex);
    return m_carrier;
}

std::vector<PlistValue> PushRegistration::takeArrived()
{
    std::filesystem::path folder;
    {
        std::lock_guard lock(m_mutex);
        // A phone that never registered has no token the service could
        // know, and nothing arrives for it.
        std::optional<std::string> token = m_token;
        // The stored token is only looked up here, not created, so polling does not give a token
        // to a device without one.
        if (!token)
            if (auto stored = m_keychain.get(kTokenKey); stored && fromHex(*stored))
                token = fromHex(*stored);
        if (m_carrier.empty() || !token || token->empty())
            return {};
        folder = m_carrier / hex(*token);
    }
    std::error_code error;
    // symlink_status looks at the entry itself, so even a dangling link counts as existing and
    // goes on to the ownership check. A missing folder is normal and returns quietly, without a
    // warning every second.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
        return {};
    if (!isOwnFolder(folder)) {
        logWarning("push", "the device's push folder is not this user's own folder; nothing taken from it");
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".push")
            files.push_back(entry.path());
    // Directory order is unspecified, so the files are sorted by name. Arrival order therefore
    // depends on names that sort by time: "10.push" comes before "9.push".
    std::sort(files.begin(), files.end());
    std::vector<PlistValue> pushes;
    for (const auto& file : files) {
        std::string why = "no push";
        std::optional<PlistValue> payload;
        if (auto bytes = readOwnPushFile(file, why))
            payload = parsePush(*bytes);
        if (payload)
            pushes.push_back(std::move(*payload));
        else
            logWarning("push", "not a push (" + why + "), removed unread: " + file.filename().string());
        // Removed whether accepted or not, so the next look neither delivers a push twice nor
        // warns again about the same file.
        std::filesystem::remove(file, error);
    }
    return pushes;
}

void PushRegistration::deliverArrived() { deliverArrived(Application::shared()); }

void PushRegistration::deliverArrived(Application& app)
{
    for (auto& payload : takeArrived()) {
        // The state is asked anew for each push, since handling one may change it for the next.
        if (app.state() == ApplicationState::Active) {
            app.receiveRemoteNotification(payload);
            continue;
        }
        const PlistValue* badge = payload.find("aps")->find("badge");
        // A missing, negative or non-numeric badge leaves the application's number as it is. The
        // upper bound also keeps the cast to int in range.
        if (auto number = badge ? badge->toInteger() : std::nullopt; number && *number >= 0 && *number < 1000000)
            app.setBadgeNumber(int(*number));
        std::lock_guard lock(m_mutex);
        m_shown.push_back(std::move(payload));
    }
}

std::vector<PlistValue> PushRegistration::shownPushes() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

bool PushRegistration::openShownPush(size_t index) { return openShownPush(index, Application::shared()); }

bool PushRegistration::openShownPush(size_t index, Application& app)
{
    PlistValue payload;
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_shown.size())
            return false;
        // The push leaves the list before the application sees it, so a handler that calls
        // shownPushes() no longer finds it. Later entries move down by one index.
        payload = std::move(m_shown[index]);
        m_shown.erase(m_shown.begin() + std::ptrdiff_t(index));
    }
    switch (app.state()) {
    case ApplicationState::NotRunning:
        // The application starts with the push among its launch options.
        app.launch(LaunchOptions { {}, std::move(payload) });
        break;
    case ApplicationState::Background:
        // The application comes to the front first, so it handles the payload after that switch.
        app.enterForeground();
        app.receiveRemoteNotification(payload);
        break;
    default:
        app.receiveRemoteNotification(payload);
    }
    return true;
}

}
