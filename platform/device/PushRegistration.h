// Registration with the push service: the kinds of alert the user allows
// (badge, sound, alert) and the device token the service addresses pushes
// to.
//
// The token is 32 random bytes made once and kept in the keychain, unless a
// setting gives one (MURREX_PUSH_TOKEN, 64 hex digits) or a test sets it.
// The answer to a registration arrives as a notification on the main run
// loop, as the phone delivers it: kPushDidRegister with the token bytes
// (std::string) or kPushDidFailToRegister with an error text.
//
// Pushes reach this phone through a folder on this machine that stands in
// for the platform's push service (the carrier): each device's pushes are
// "*.push" property-list files in the sub-folder named by its token in
// hex. What the phone does with one: with the application in front, the
// application gets it at once (Application::receiveRemoteNotification);
// in the background or before the application runs, it is shown among the
// phone's notifications and the application's badge takes its "badge"
// number; a tap on it brings the application to the front and hands it
// the payload, or starts an application that does not run with the
// payload among its launch options.
#pragma once

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/ScopedTimer.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

inline constexpr const char* kPushDidRegister = "murrex.push.didRegister";
inline constexpr const char* kPushDidFailToRegister = "murrex.push.didFailToRegister";
// Object: the allowed PushAlertType bits (uint8_t).
inline constexpr const char* kPushDidRegisterSettings = "murrex.push.didRegisterSettings";

enum PushAlertType : uint8_t { PushNone = 0, PushBadge = 1, PushSound = 2, PushAlert = 4 };

class Application;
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

    // The folder pushes arrive through; while one is set, the main run
    // loop looks for new pushes every second.
    void setCarrier(std::filesystem::path folder);
    std::filesystem::path carrier() const;
    // The run's end: the carrier is let go and its timer (which hands what
    // arrived to the application on the main loop) stops; the next run's
    // setCarrier looks again.
    void endRun() { setCarrier({}); }
    // Takes the pushes waiting for this device, oldest first. Files that
    // are not a push (too large, unreadable, no "aps" dictionary) are
    // removed unread.
    std::vector<PlistValue> takeArrived();
    // Hands each waiting push on as the phone does (see above). Main
    // thread.
    void deliverArrived(Application& app);
    void deliverArrived();
    // The pushes shown among the phone's notifications, oldest first.
    std::vector<PlistValue> shownPushes() const;
    // The user taps the shown push: it leaves the list, and the
    // application receives it (see above). False for no such push. Main
    // thread.
    bool openShownPush(size_t index, Application& app);
    bool openShownPush(size_t index);

    // One push file's payload, or nullopt when the bytes are not one.
    static std::optional<PlistValue> parsePush(std::string_view bytes);
    // The "aps" "alert" text of a payload as it is carried (percent
    // escapes and XML entities left in); empty without one.
    static std::string alertOf(const PlistValue& payload);

private:
    std::string tokenLocked();

    Keychain& m_keychain;
    mutable std::mutex m_mutex;
    uint8_t m_requested { PushNone };
    std::optional<uint8_t> m_allowed;
    bool m_registered { false };
    std::optional<std::string> m_token;
    std::optional<std::string> m_failure;
    std::filesystem::path m_carrier;
    std::vector<PlistValue> m_shown;
    ScopedTimer m_carrierTimer;
};

}
