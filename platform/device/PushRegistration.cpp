#include "platform/device/PushRegistration.h"

#include "platform/device/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <random>

namespace murrex::platform {

namespace {
constexpr const char* kTokenKey = "com.murrex.push.deviceToken";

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
    if (const char* env = std::getenv("MURREX_PUSH_TOKEN"))
        m_token = fromHex(env);
}

std::string PushRegistration::hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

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
    registerForRemoteNotifications();
}

void PushRegistration::registerForRemoteNotifications()
{
    std::optional<std::string> failure;
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
        if (!failure) {
            token = tokenLocked();
            m_registered = true;
        }
    }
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

}
