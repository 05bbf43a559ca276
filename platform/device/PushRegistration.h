// Registration with the push service: the kinds of alert the user allows
// (badge, sound, alert) and the device token the service addresses pushes
// to.
//
// The token is 32 random bytes made once and kept in the keychain, unless a
// setting gives one (MURREX_PUSH_TOKEN, 64 hex digits) or a test sets it.
// The answer to a registration arrives as a notification on the main run
// loop, as the phone delivers it: kPushDidRegister with the token bytes
// (std::string) or kPushDidFailToRegister with an error text.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace murrex::platform {

inline constexpr const char* kPushDidRegister = "murrex.push.didRegister";
inline constexpr const char* kPushDidFailToRegister = "murrex.push.didFailToRegister";
// Object: the allowed PushAlertType bits (uint8_t).
inline constexpr const char* kPushDidRegisterSettings = "murrex.push.didRegisterSettings";

enum PushAlertType : uint8_t { PushNone = 0, PushBadge = 1, PushSound = 2, PushAlert = 4 };

class Keychain;

class PushRegistration {
public:
    static PushRegistration& shared();
    explicit PushRegistration(Keychain& keychain);

    // Asks the user for the alert kinds (the newer systems' way); the
    // allowed kinds come back as kPushDidRegisterSettings on the main loop.
    void registerUserNotificationSettings(uint8_t types);
    // Asks for a token; the answer comes later on the main loop. Without
    // types, the kinds of the settings registered before are kept.
    void registerForRemoteNotifications(uint8_t types);
    void registerForRemoteNotifications();
    void unregister();

    // The kinds the user allows (what was asked for, unless a setting or a
    // test said otherwise).
    uint8_t enabledTypes() const;
    void setUserAllowedTypes(std::optional<uint8_t> allowed);
    bool isRegistered() const;

    // The token (raw bytes), once registered.
    std::optional<std::string> deviceToken() const;
    // Tests: a fixed token, or a failure for the next registrations.
    void setDeviceToken(std::string bytes);
    void setFailure(std::optional<std::string> error);

    // Lower-case hex of bytes (how the service receives the token).
    static std::string hex(const std::string& bytes);

private:
    std::string tokenLocked();

    Keychain& m_keychain;
    mutable std::mutex m_mutex;
    uint8_t m_requested { PushNone };
    std::optional<uint8_t> m_allowed;
    bool m_registered { false };
    std::optional<std::string> m_token;
    std::optional<std::string> m_failure;
};

}
